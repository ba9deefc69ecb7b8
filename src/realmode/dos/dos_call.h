// INT 21h for the real-mode DOS sources: the program's own segment serves
// as DS and ES of every call.
#pragma once

#include "pc/pc.h"

namespace rmdos {

// Issues INT 21h with `r`; true when DOS reported success (carry clear).
inline bool call(REGS& r) {
    int86(0x21, &r, &r);
    return r.cflag == 0;
}

inline uint16_t near_ptr(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint16_t own_segment() {
    uint16_t seg;
    __asm__ volatile("mov %%ds, %0" : "=r"(seg));
    return seg;
}

// Remembers why a call failed: `what` and DOS's error code.
void note_failure(const char* what, uint16_t code);

}  // namespace rmdos
