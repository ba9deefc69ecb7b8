// INT 21h for the real-mode DOS sources: the program's own segment serves
// as DS and ES of every call.
#pragma once

#include "pc/pc.h"

namespace rmdos {

// The INT 21h functions the programs use, for AH.
constexpr uint8_t DOS_SELECT_DRIVE = 0x0E;
constexpr uint8_t DOS_GET_DRIVE = 0x19;
constexpr uint8_t DOS_GET_DATE = 0x2A;
constexpr uint8_t DOS_CHDIR = 0x3B;
constexpr uint8_t DOS_CREATE = 0x3C;
constexpr uint8_t DOS_OPEN = 0x3D;
constexpr uint8_t DOS_CLOSE = 0x3E;
constexpr uint8_t DOS_READ = 0x3F;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_SEEK = 0x42;
constexpr uint8_t DOS_ATTRIBUTES = 0x43;  // AL 0: get a file's attributes
constexpr uint8_t DOS_IOCTL = 0x44;       // AL 0: device information
constexpr uint8_t DOS_GET_CWD = 0x47;
constexpr uint8_t DOS_EXIT = 0x4C;
constexpr uint8_t DOS_CHILD_STATUS = 0x4D;
constexpr uint8_t DOS_COMMIT = 0x68;

// DOS's error code from the last call that failed, for dos_take_error.
extern uint16_t last_code;

}  // namespace rmdos

extern "C" {
extern volatile uint8_t rm_crit_code;  // kept by the critical-error handler
extern volatile uint8_t rm_crit_seen;
extern volatile uint8_t rm_crit_failed;
}

namespace rmdos {

// Critical-error codes 0-12 are DOS errors 19-31 (0: write-protected).
constexpr uint8_t CRIT_CODES = 13;
constexpr uint16_t CRIT_ERROR_BASE = 19;

// Issues INT 21h with `r`; true when DOS reported success (carry clear).
// A call failed through a critical error gives that error's code in AX
// (DOS itself gives "access denied" or "fail on INT 24h").
bool call(REGS& r);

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
