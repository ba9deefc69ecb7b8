// QUAREDT: the maintenance screen on the file named by the first argument.
#include "cli/cli.h"
#include "dos/dos.h"
#include "maint/maint.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, CLI_QUAREDT, dos_puts)) dos_exit(0);
    const int end = maintenance(argc > 1 ? argv[1] : nullptr);
    if (end == MAINT_NOT_LOADED) dos_puts(maint_load_failure());
    dos_exit(end == MAINT_DONE ? 0 : 1);
}
