// The programs' help texts on Linux: their names as installed, the options
// with dashes.
#include "cli/cli.h"

extern const CliHelp CLI_QUARLO = {
    "quarlo",
    "Usage: quarlo [FILE]\n"
    "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
    "named): a letter A to P runs its entry, Z reads the file again, F9 opens\n"
    "the maintenance screen on it, Esc asks whether to leave.\n"};

extern const CliHelp CLI_QUARLOP = {
    "quarlo-plain",
    "Usage: quarlo-plain [FILE]\n"
    "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
    "named): a letter A to P runs its entry, Z reads the file again, Esc asks\n"
    "whether to leave.\n"};

extern const CliHelp CLI_QUAREDT = {
    "quaredt",
    "Usage: quaredt FILE\n"
    "The maintenance screen on the menu file FILE: edit the disk title and the\n"
    "sixteen entries, F2 stores them, Esc writes the file back, F1 shows help.\n"};

extern const CliHelp CLI_QUARLBL = {
    "quarlbl",
    "Usage: quarlbl [FILE [OPTION]]\n"
    "Prints the slide-in label of the menu file FILE on the printer at LPT1.\n"
    "OPTION is E (Epson or IBM condensed), L (LaserJet pitch) or N (one\n"
    "column); what the command line leaves out is asked for.\n"};

extern const CliHelp CLI_PORTSWAP = {
    "portswap",
    "Usage: portswap\n"
    "Exchanges the LPT1 and LPT2 port addresses of the hosted PC; a second run\n"
    "swaps them back.\n"};

extern const char CLI_SWITCHES[] =
    "\n  -h, --help show this help and exit\n"
    "  --version  show the name and version and exit\n";
