// The full build's footer hint; its exit question and F9 live beside it.
#include "menu/menu.h"

const char* menu_update_hint() {
    return "F9- Update Menu                   ";
}
