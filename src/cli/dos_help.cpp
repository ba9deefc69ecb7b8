// The programs' help texts on DOS: their names as DOS lists them, the help
// switch DOS programs answer.
#include "cli/cli.h"

// Arrays, not literals: each in a section of its own, so that a program
// links only its own texts.
constexpr char QUARLO_NAME[] = "QUARLO";
constexpr char QUARLO_USAGE[] =
    "Usage: QUARLO [file]\n"
    "Shows the menu of the file (QUARLO.CFG in the current directory when none\n"
    "is named): a letter A to P runs its entry, Z reads the file again, F9 opens\n"
    "the maintenance screen on it, Esc asks whether to leave.\n";
extern const CliHelp CLI_QUARLO = {QUARLO_NAME, QUARLO_USAGE};

constexpr char QUARLOP_NAME[] = "QUARLOP";
constexpr char QUARLOP_USAGE[] =
    "Usage: QUARLOP [file]\n"
    "Shows the menu of the file (QUARLO.CFG in the current directory when none\n"
    "is named): a letter A to P runs its entry, Z reads the file again, Esc asks\n"
    "whether to leave.\n";
extern const CliHelp CLI_QUARLOP = {QUARLOP_NAME, QUARLOP_USAGE};

constexpr char QUAREDT_NAME[] = "QUAREDT";
constexpr char QUAREDT_USAGE[] =
    "Usage: QUAREDT file\n"
    "The maintenance screen on the menu file: edit the disk title and the\n"
    "sixteen entries, F2 stores them, Esc writes the file back, F1 shows help.\n";
extern const CliHelp CLI_QUAREDT = {QUAREDT_NAME, QUAREDT_USAGE};

constexpr char QUARLBL_NAME[] = "QUARLBL";
constexpr char QUARLBL_USAGE[] =
    "Usage: QUARLBL [file [option]]\n"
    "Prints the slide-in label of the menu file on PRN (the file QUARLPRN names,\n"
    "when set). The option is E (Epson or IBM condensed), L (LaserJet pitch) or\n"
    "N (one column); what the command line leaves out is asked for.\n";
extern const CliHelp CLI_QUARLBL = {QUARLBL_NAME, QUARLBL_USAGE};

constexpr char PORTSWAP_NAME[] = "PORTSWAP";
constexpr char PORTSWAP_USAGE[] =
    "Usage: PORTSWAP\n"
    "Exchanges the LPT1 and LPT2 port addresses in the BIOS data area; a second\n"
    "run swaps them back.\n";
extern const CliHelp CLI_PORTSWAP = {PORTSWAP_NAME, PORTSWAP_USAGE};

extern const char CLI_SWITCHES[] =
    "\n  /?         show this help\n"
    "  --version  show the name and version\n";
