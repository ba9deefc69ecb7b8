// The full build's name, usage and footer hint. Its exit question and F9
// live beside it (full_exit.cpp, full_update.cpp), as the plain build's do.
#include "menu/menu.h"

const char* menu_program_name() {
    return "quarlo";
}

const char* menu_usage() {
    return "Usage: quarlo [FILE]\n"
           "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
           "named): a letter A to P runs its entry, Z reads the file again, F9 opens\n"
           "the maintenance screen on it, Esc asks whether to leave.\n";
}

const char* menu_update_hint() {
    return "F9- Update Menu                   ";
}
