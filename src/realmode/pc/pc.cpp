// The real PC as the system's programs see it: real memory through the FS
// segment register, I/O ports, and what Ctrl+C and Ctrl+Break do. int86 and
// the interrupt handlers are in the start-up code.
#include "pc/pc.h"

#include "dos/dos.h"
#include "pc/bios_data.h"
#include "realmode/crt/crt.h"

extern "C" {
uint32_t rm_old_int23;
uint32_t rm_old_int24;
volatile uint8_t rm_break_hold;
volatile uint8_t rm_break_pending;
volatile uint8_t rm_break_as_key;
uint32_t rm_old_int1b;
uint8_t rm_int1b_hooked;
void rm_int1b();
volatile uint8_t rm_crit_code;    // DI's low byte at the last critical error
volatile uint8_t rm_crit_seen;    // set by each critical error
volatile uint8_t rm_dos_asked;    // set when DOS put its question on the screen
volatile uint8_t rm_crit_failed;  // the user answered Fail since the last open
uint8_t rm_screen_used;           // set by int86 at the first video call
uint8_t rm_video_since_output;    // and at every one and every key read;
                                  // cleared by standard output
[[noreturn]] void rm_break_end();
void rm_leave_screen();
}

namespace {

// Exit code of a program ended by Ctrl+C or Ctrl+Break.
constexpr int BREAK_EXIT = 3;
constexpr uint16_t NORMAL_CURSOR = 0x0607;
constexpr uint16_t CURSOR_HIDDEN = 0x2000;  // start line bit 5

// Written with interrupts off, so that no interrupt finds half a vector.
void set_vector(uint8_t number, uint32_t far_address) {
    __asm__ volatile("cli");
    poke(0, uint16_t(number * 4), uint16_t(far_address));
    poke(0, uint16_t(number * 4 + 2), uint16_t(far_address >> 16));
    __asm__ volatile("sti");
}

uint32_t own(void (*handler)()) {
    uint16_t seg;
    __asm__ volatile("mov %%cs, %0" : "=r"(seg));
    return (uint32_t(seg) << 16) | uint16_t(reinterpret_cast<uintptr_t>(handler));
}

void video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(INT_VIDEO, &r, &r);
}

}  // namespace

// A program ending with the cursor hidden would leave DOS's prompt without
// one.
void rm_leave_screen() {
    if (rm_screen_used && (peek(BDA_SEGMENT, BDA_CURSOR_SHAPE) & CURSOR_HIDDEN))
        video(0x0100, 0, NORMAL_CURSOR, 0);
}

// Ends the program for Ctrl+C or Ctrl+Break as a normal end leaves the
// screen: blank, the cursor home and shown. A program that never used the
// screen keeps its lines.
void rm_break_end() {
    if (rm_screen_used) {
        video(0x0200, 0, 0, 0);
        video(0x0920, 0x0007, 2000, 0);
        video(0x0100, 0, NORMAL_CURSOR, 0);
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

// Writes to video memory go unwatched, at no cost per cell: the screen's
// paints are seen by the user at a key read, which int86 notes.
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

// DOS has no hang-up and no request to terminate.
void set_signal_save(void (*)()) {}

// DOS learns of Ctrl+Break through the BIOS's INT 1Bh and then acts on it,
// echoing ^C, at its next call. While Ctrl+Break is a key, INT 1Bh is ours
// and tells DOS nothing. DOS does not put this vector back at a program's
// end: every end does (dos_exit, and an Abort answered in rm_int24).
void hook_break(bool on) {
    if (on && !rm_int1b_hooked) {
        rm_old_int1b = interrupt_vector(0x1B);
        set_vector(0x1B, own(rm_int1b));
        rm_int1b_hooked = 1;
    } else if (!on && rm_int1b_hooked) {
        rm_int1b_hooked = 0;
        set_vector(0x1B, rm_old_int1b);
    }
}

// Calls nest: the menu sets it for its whole run, the maintenance screen
// inside it once more.
void break_as_key(int on) {
    const uint8_t depth = rm_break_as_key;
    if (on)
        rm_break_as_key = uint8_t(depth + 1);
    else if (depth > 0)
        rm_break_as_key = uint8_t(depth - 1);
    hook_break(rm_break_as_key != 0);
}

// A child has DOS's own Ctrl+C and Ctrl+Break: INT 1Bh is DOS's while it
// runs (INT 23h passes a child's break on by itself).
void rm_break_for_child(bool child) {
    hook_break(!child && rm_break_as_key != 0);
}

void rm_break_release() {
    rm_break_as_key = 0;
    hook_break(false);
}
