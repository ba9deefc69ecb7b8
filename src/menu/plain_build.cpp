// The plain build's name, usage and footer: no F9 hint. Its exit question
// and F9 live beside it (plain_exit.cpp, plain_update.cpp), as the full
// build's do (full_exit.cpp, full_update.cpp).
#include "menu/menu.h"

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
