// The real PC as the system's programs see it: real memory through the FS
// segment register, I/O ports, and holding Ctrl+C around writes. int86 is
// in the start-up code.
#include "pc/pc.h"

#include "dos/dos.h"

extern "C" {
uint32_t rm_old_int23;
volatile uint8_t rm_break_hold;
volatile uint8_t rm_break_pending;
}

namespace {

// Exit code of a program ended by Ctrl+C or Ctrl+Break held over a write.
constexpr int BREAK_EXIT = 3;

}  // namespace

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
        dos_exit(BREAK_EXIT);
    }
}

// No notice ever hides a DOS screen.
void set_notice_leave(void (*)()) {}
