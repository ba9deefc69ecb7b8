// The hosted PC as a DOS program sees it: a register record and software
// interrupts, byte and word access to real-mode memory, and I/O ports.
#pragma once

#include <cstddef>
#include <cstdint>

// Register record of a software-interrupt call.
struct REGS {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t cflag;  // carry flag: nonzero on error
    uint16_t flags;  // flags word: zero flag is bit 6
};

// The real-mode int86 (src/realmode/crt/start.S) reads and writes the record
// at these byte offsets.
static_assert(offsetof(REGS, ax) == 0 && offsetof(REGS, bx) == 2 && offsetof(REGS, cx) == 4 &&
              offsetof(REGS, dx) == 6 && offsetof(REGS, si) == 8 && offsetof(REGS, di) == 10 &&
              offsetof(REGS, cflag) == 12 && offsetof(REGS, flags) == 14 && sizeof(REGS) == 16);

constexpr uint16_t FLAG_ZERO = 0x40;

constexpr uint8_t reg_hi(uint16_t r) {
    return static_cast<uint8_t>(r >> 8);
}
constexpr uint8_t reg_lo(uint16_t r) {
    return static_cast<uint8_t>(r & 0xFF);
}
constexpr uint16_t reg_word(uint8_t hi, uint8_t lo) {
    return static_cast<uint16_t>((hi << 8) | lo);
}

// The software interrupts the system calls, and the mouse driver's
// functions (INT 33h, in AX) it uses. Positions are in text cells x 8.
constexpr int INT_VIDEO = 0x10;
constexpr int INT_KEYBOARD = 0x16;
constexpr int INT_DOS = 0x21;
constexpr int INT_IDLE = 0x28;
constexpr int INT_MOUSE = 0x33;
constexpr uint16_t MOUSE_RESET = 0x0000;  // AX FFFFh when a mouse is there
constexpr uint16_t MOUSE_SHOW = 0x0001;   // the pointer
constexpr uint16_t MOUSE_HIDE = 0x0002;
constexpr uint16_t MOUSE_STATUS = 0x0003;    // BX buttons, CX and DX the position
constexpr uint16_t MOUSE_PRESSES = 0x0005;   // BX the button: count and last place
constexpr uint16_t MOUSE_RELEASES = 0x0006;  // likewise for releases
constexpr uint16_t MOUSE_TEXT_POINTER = 0x000A;

// Issue software interrupt `intno` with registers `in`; results land in `out`
// (which may be the same record). C linkage: the real-mode one is assembly.
extern "C" void int86(int intno, const REGS* in, REGS* out);

uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t peek(uint16_t segment, uint16_t offset);
void poke(uint16_t segment, uint16_t offset, uint16_t value);

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// While held, termination requests (hang-up, terminate, interrupt) wait;
// they take effect when released. Brackets writes that must not be cut.
void hold_signals(int hold);

// Run in place of ending the program when the user leaves from a notice
// that hides the screen (a terminal too small for it); the handler ends the
// program itself. Null: the program ends at once with exit code 0.
void set_notice_leave(void (*handler)());

// While set, a hang-up or a request to terminate does not end the program
// at once: at its next key wait the program's flow calls `save` (never a
// signal handler), and the program then ends as the request would have.
// For screens whose ending would lose the user's work. Null: such requests
// end the program at once again (one that came meanwhile, now).
void set_signal_save(void (*save)());

// While set, Ctrl+C and Ctrl+Break are keys and no request to end the
// program: Ctrl+Break leaves its key word 0000h and nothing else. Calls
// nest (each 1 undone by a 0); the commands the program runs keep the
// usual ends.
void break_as_key(int on);
