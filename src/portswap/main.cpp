// portswap: exchanges the LPT1 and LPT2 port addresses in the BIOS data area.
#include "dos/dos.h"
#include "pc/pc.h"

namespace {

constexpr unsigned short BIOS_DATA = 0x0040;
constexpr unsigned short LPT1_WORD = 0x0008;
constexpr unsigned short LPT2_WORD = 0x000A;

}  // namespace

int main() {
    dos_puts("\nPELCOR Printer Port Swap Utility\n");
    dos_puts("\nLPT1 and LPT2 addresses swapped.\n");
    unsigned short lpt1 = peek(BIOS_DATA, LPT1_WORD);
    poke(BIOS_DATA, LPT1_WORD, peek(BIOS_DATA, LPT2_WORD));
    poke(BIOS_DATA, LPT2_WORD, lpt1);
    dos_exit(0);
}
