// quarlbl: prints the slide-in label of a menu configuration file.
#include "cli/cli.h"
#include "dos/dos.h"
#include "report/report.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, CLI_QUARLBL, dos_puts)) dos_exit(0);
    report_main(argc, argv);
}
