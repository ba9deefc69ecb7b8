// The real PC as the system's programs see it: real memory through the FS
// segment register, I/O ports, and what Ctrl+C and Ctrl+Break do. int86 and
// the interrupt handlers are in the start-up code.
#include "pc/pc.h"

#include "dos/dos.h"

extern "C" {
uint32_t rm_old_int23;
uint32_t rm_old_int24;
volatile uint8_t rm_break_hold;
volatile uint8_t rm_break_pending;
volatile uint8_t rm_break_as_key;
uint8_t rm_screen_used;  // set by int86 at the first video call
[[noreturn]] void rm_break_end();
}

namespace {

// Exit code of a program ended by Ctrl+C or Ctrl+Break.
constexpr int BREAK_EXIT = 3;

void video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(0x10, &r, &r);
}

}  // namespace

// Ends the program for Ctrl+C or Ctrl+Break as a normal end leaves the
// screen: blank, the cursor home and shown. A program that never used the
// screen keeps its lines.
void rm_break_end() {
    if (rm_screen_used) {
        video(0x0200, 0, 0, 0);
        video(0x0920, 0x0007, 2000, 0);
        video(0x0100, 0, 0x0607, 0);
    }
    dos_exit(BREAK_EXIT);
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
    uint8_t v;
    __asm__ volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                     : "=q"(v)
                     : "r"(segment), "b"(uint32_t(offset))
                     : "memory");
    return v;
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    __asm__ volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                     :
                     : "r"(segment), "b"(uint32_t(offset)), "q"(value)
                     : "memory");
}

// A word at offset FFFFh wraps within the segment, as on an 8086.
uint16_t peek(uint16_t segment, uint16_t offset) {
    if (offset == 0xFFFF) return uint16_t(peekb(segment, offset) | (peekb(segment, 0) << 8));
    uint16_t v;
    __asm__ volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                     : "=r"(v)
                     : "r"(segment), "b"(uint32_t(offset))
                     : "memory");
    return v;
}

void poke(uint16_t segment, uint16_t offset, uint16_t value) {
    if (offset == 0xFFFF) {
        pokeb(segment, offset, uint8_t(value));
        pokeb(segment, 0, uint8_t(value >> 8));
        return;
    }
    __asm__ volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                     :
                     : "r"(segment), "b"(uint32_t(offset)), "r"(value)
                     : "memory");
}

uint8_t inportb(uint16_t port) {
    uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "d"(port));
    return v;
}

void outportb(uint16_t port, uint8_t value) {
    __asm__ volatile("outb %0, %1" : : "a"(value), "d"(port));
}

// While held, Ctrl+C and Ctrl+Break wait; on release one that came in the
// meantime ends the program, as it would have then.
void hold_signals(int hold) {
    rm_break_hold = hold ? 1 : 0;
    if (!hold && rm_break_pending) {
        rm_break_pending = 0;
        rm_break_end();
    }
}

// No notice ever hides a DOS screen.
void set_notice_leave(void (*)()) {}

void break_as_key(int on) {
    rm_break_as_key = on ? 1 : 0;
}
