// The full build's help text and footer hint. Its exit question and F9
// live beside it (full_exit.cpp, full_update.cpp), as the plain build's do.
#include "cli/cli.h"
#include "menu/menu.h"

const CliHelp* menu_help() {
    return &CLI_QUARLO;
}

const char* menu_update_hint() {
    return "F9- Update Menu                   ";
}
