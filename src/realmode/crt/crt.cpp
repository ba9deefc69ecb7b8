// Start-up of the real-mode programs: the command tail into argc/argv, the
// heap between the data and the stack, the Ctrl+Break and critical-error
// handlers, then main.
#include "realmode/crt/crt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "pc/pc.h"

extern "C" {
extern char __bss_end[];
extern char __stack_size[];
void rm_int23();
void rm_int24();
extern uint32_t rm_old_int23;
extern uint32_t rm_old_int24;
void crt_start();
}

// Under -ffreestanding main keeps its C++ name; a program has one of these.
int main_with_args(int argc, char** argv) __asm__("_Z4mainiPPc") __attribute__((weak));
int main_without_args() __asm__("_Z4mainv") __attribute__((weak));

namespace {

constexpr int MAX_ARGS = 16;
char tail[128];
char program_name[80];
char* arg_vector[MAX_ARGS + 1];

constexpr uint8_t STACK_FILL = 0xA5;
uint8_t* stack_bottom;
uint8_t* stack_top;

uint16_t data_segment() {
    uint16_t seg;
    __asm__ volatile("mov %%ds, %0" : "=r"(seg));
    return seg;
}

// The program's own path follows the environment's double NUL (DOS 3+).
void find_program_name() {
    uint16_t env = peek(data_segment(), 0x2C);
    program_name[0] = '\0';
    if (env == 0) return;
    uint16_t off = 0;
    while (off < 0x7FF0 && !(peekb(env, off) == 0 && peekb(env, uint16_t(off + 1)) == 0)) ++off;
    off = uint16_t(off + 2);
    if (peek(env, off) == 0) return;
    off = uint16_t(off + 2);
    size_t n = 0;
    for (uint8_t c; n + 1 < sizeof program_name && (c = peekb(env, off)) != 0; ++off)
        program_name[n++] = char(c);
    program_name[n] = '\0';
}

int split_tail() {
    uint16_t seg = data_segment();
    uint8_t len = peekb(seg, 0x80);
    if (len > 126) len = 126;
    for (uint8_t i = 0; i < len; ++i) tail[i] = char(peekb(seg, uint16_t(0x81 + i)));
    tail[len] = '\0';
    int argc = 0;
    arg_vector[argc++] = program_name;
    char* p = tail;
    while (argc < MAX_ARGS) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0' || *p == '\r') break;
        arg_vector[argc++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
        if (*p == '\0') break;
        *p++ = '\0';
    }
    arg_vector[argc] = nullptr;
    return argc;
}

void set_vector(uint8_t number, void (*handler)()) {
    REGS r{};
    r.ax = reg_word(0x25, number);  // INT 21h 25h: set interrupt vector
    r.dx = uint16_t(reinterpret_cast<uintptr_t>(handler));
    int86(INT_DOS, &r, &r);
}

}  // namespace

void crt_start() {
    uint32_t sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
    const uintptr_t stack_size = reinterpret_cast<uintptr_t>(__stack_size);
    heap_init(__bss_end, reinterpret_cast<char*>(sp - stack_size));
    // The pattern stops short of this frame and the calls below it.
    stack_top = reinterpret_cast<uint8_t*>(sp);
    stack_bottom = reinterpret_cast<uint8_t*>(sp - stack_size);
    memset(stack_bottom, STACK_FILL, stack_size - 256);
    rm_old_int23 = interrupt_vector(0x23);
    rm_old_int24 = interrupt_vector(0x24);
    set_vector(0x23, rm_int23);
    set_vector(0x24, rm_int24);
    find_program_name();
    int argc = split_tail();
    int code = main_with_args ? main_with_args(argc, arg_vector) : main_without_args();
    dos_exit(code);
}

size_t stack_peak() {
    const uint8_t* p = stack_bottom;
    while (p < stack_top && *p == STACK_FILL) ++p;
    return size_t(stack_top - p);
}

void exit(int code) {
    dos_exit(code);
}
