// quarlbl: prints the slide-in label of a menu configuration file.
#include "cli/cli.h"
#include "dos/dos.h"
#include "report/report.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, "quarlbl",
                   "Usage: quarlbl [FILE [OPTION]]\n"
                   "Prints the slide-in label of the menu file FILE on the printer at LPT1.\n"
                   "OPTION is E (Epson or IBM condensed), L (LaserJet pitch) or N (one\n"
                   "column); what the command line leaves out is asked for.\n",
                   dos_puts))
        dos_exit(0);
    // report_main is declared noreturn and ends the process through dos_exit, so the exit code is
    // chosen there (0, 1 or 255) and main needs no return after it.
    report_main(argc, argv);
}
