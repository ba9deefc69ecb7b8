#include "cli/cli.h"
#include "menu/menu.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, menu_program_name(), menu_usage(), dos_puts)) dos_exit(0);
    return menu_main(argc, argv);
}
