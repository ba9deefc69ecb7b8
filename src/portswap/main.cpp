// portswap: exchanges the LPT1 and LPT2 port addresses in the BIOS data area.
#include "cli/cli.h"
#include "dos/dos.h"
#include "pc/bios_data.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, CLI_PORTSWAP, dos_puts)) dos_exit(0);
    // Reading the table first reads the machine settings too, so that bad
    // settings end the run before the success message.
    unsigned short lpt1 = peek(BDA_SEGMENT, BDA_LPT1);
    unsigned short lpt2 = peek(BDA_SEGMENT, BDA_LPT2);
    dos_puts("\nPELCOR Printer Port Swap Utility\n");
    dos_puts("\nLPT1 and LPT2 addresses swapped.\n");
    poke(BDA_SEGMENT, BDA_LPT1, lpt2);
    poke(BDA_SEGMENT, BDA_LPT2, lpt1);
    dos_exit(0);
}
