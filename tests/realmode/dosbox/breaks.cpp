// BREAKS: raises INT 23h and INT 24h as DOS would, to show what the
// programs' handlers do with them.
//   BREAKS HOLD   Ctrl+C while held: "held" is printed, the release ends
//                 the program (exit code 3) before "released"
//   BREAKS FREE   Ctrl+C while not held: the program ends at once (exit code 3)
//   BREAKS CRIT   a critical error while reading: prints the handler's answer ("fail 3")
#include <cstring>

#include "dos/dos.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "CRIT") == 0) {
        uint8_t answer;
        // Disk error on drive A: while reading; Fail, Retry and Ignore allowed.
        __asm__ volatile("movw $0x3800, %%ax\n\tint $0x24" : "=a"(answer) : : "memory");
        dos_printf("fail %d\n", answer);
        return 0;
    }
    if (std::strcmp(what, "HOLD") == 0) hold_signals(1);
    __asm__ volatile("int $0x23" : : : "memory");
    dos_puts("held\n");
    hold_signals(0);
    dos_puts("released\n");
    return 0;
}
