// F9 of the full build: the maintenance screen on the menu's file, then the
// menu's own record is read again from what it wrote.
#include "maint/maint.h"
#include "menu/menu.h"

void menu_update() {
    maintenance(config_file);
    load_config(config_file, &menu_record);
}
