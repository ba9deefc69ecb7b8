// F9 of the plain build: nothing.
#include "menu/menu.h"

void menu_update() {}
