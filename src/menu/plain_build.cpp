// The plain build: the exit question on a cleared screen, F9 does nothing.
#include "menu/menu.h"
#include "screen/screen.h"

const char* menu_program_name() {
    return "quarlo-plain";
}

const char* menu_usage() {
    return "Usage: quarlo-plain [FILE]\n"
           "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
           "named): a letter A to P runs its entry, Z reads the file again, Esc asks\n"
           "whether to leave.\n";
}

const char* menu_update_hint() {
    return "                                  ";
}

void menu_update() {}

void confirm_exit() {
    scr_clear();
    dos_puts("Exit from this menu (Y/N)?");
    if (kbd_yes_no()) running = 0;
}
