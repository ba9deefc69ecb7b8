/*
 * Answers a command-line query and exits 0, or runs the menu.
 */
#include "cli/cli.h"
#include "menu/menu.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, *menu_help(), dos_puts)) dos_exit(0);
    return menu_main(argc, argv);
}
