// The plain build's help text and footer: no F9 hint. Its exit question
// and F9 live beside it (plain_exit.cpp, plain_update.cpp), as the full
// build's do (full_exit.cpp, full_update.cpp).
#include "cli/cli.h"
#include "menu/menu.h"

const CliHelp* menu_help() {
    return &CLI_QUARLOP;
}

const char* menu_update_hint() {
    return "                                  ";
}
