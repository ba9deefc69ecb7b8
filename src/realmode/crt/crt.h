// Internals of the real-mode C runtime shared by its sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

// The heap: the bytes from `start` up to `end` of the program's segment.
void heap_init(char* start, char* end);
// Largest block malloc could return now (for the segment map).
size_t heap_largest();
// Most heap bytes in use at once (headers included) since start-up.
size_t heap_peak();
// Most stack bytes used since start-up: the stack is filled with a pattern
// at start-up and the deepest byte no longer holding it marks the peak.
size_t stack_peak();
// Where interrupt `number` points: segment in the high word, offset in the
// low one.
inline uint32_t interrupt_vector(uint8_t number) {
    return uint32_t(peek(0, uint16_t(number * 4))) |
           (uint32_t(peek(0, uint16_t(number * 4 + 2))) << 16);
}
// Gives INT 1Bh back to DOS while a child runs (true) and takes it again
// after (false) when Ctrl+Break is a key.
void rm_break_for_child(bool child);
// Ctrl+Break as DOS has it, whatever break_as_key calls were made: for the end.
void rm_break_release();
