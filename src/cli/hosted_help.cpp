// The programs' help texts on Linux: their names as installed, the options
// with dashes.
#include "cli/cli.h"

// Arrays, not literals: each in a section of its own, so that a program
// links only its own texts.
constexpr char QUARLO_NAME[] = "quarlo";
constexpr char QUARLO_USAGE[] =
    "Usage: quarlo [FILE]\n"
    "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
    "named): a letter A to P runs its entry, Z reads the file again, F9 opens\n"
    "the maintenance screen on it, Esc asks whether to leave.\n";
extern const CliHelp CLI_QUARLO = {QUARLO_NAME, QUARLO_USAGE};

constexpr char QUARLOP_NAME[] = "quarlo-plain";
constexpr char QUARLOP_USAGE[] =
    "Usage: quarlo-plain [FILE]\n"
    "Shows the menu of FILE (QUARLO.CFG in the current directory when none is\n"
    "named): a letter A to P runs its entry, Z reads the file again, Esc asks\n"
    "whether to leave.\n";
extern const CliHelp CLI_QUARLOP = {QUARLOP_NAME, QUARLOP_USAGE};

constexpr char QUAREDT_NAME[] = "quaredt";
constexpr char QUAREDT_USAGE[] =
    "Usage: quaredt FILE\n"
    "The maintenance screen on the menu file FILE: edit the disk title and the\n"
    "sixteen entries, F2 stores them, Esc writes the file back, F1 shows help.\n";
extern const CliHelp CLI_QUAREDT = {QUAREDT_NAME, QUAREDT_USAGE};

constexpr char QUARLBL_NAME[] = "quarlbl";
constexpr char QUARLBL_USAGE[] =
    "Usage: quarlbl [FILE [OPTION]]\n"
    "Prints the slide-in label of the menu file FILE on the printer at LPT1.\n"
    "OPTION is E (Epson or IBM condensed), L (LaserJet pitch) or N (one\n"
    "column); what the command line leaves out is asked for.\n";
extern const CliHelp CLI_QUARLBL = {QUARLBL_NAME, QUARLBL_USAGE};

constexpr char PORTSWAP_NAME[] = "portswap";
constexpr char PORTSWAP_USAGE[] =
    "Usage: portswap\n"
    "Exchanges the LPT1 and LPT2 port addresses of the hosted PC; a second run\n"
    "swaps them back.\n";
extern const CliHelp CLI_PORTSWAP = {PORTSWAP_NAME, PORTSWAP_USAGE};

extern const char CLI_SWITCHES[] =
    "\n  -h, --help show this help and exit\n"
    "  --version  show the name and version and exit\n";
