// Internals of the real-mode C runtime shared by its sources.
#pragma once

#include <cstddef>

// The heap: the bytes from `start` up to `end` of the program's segment.
void heap_init(char* start, char* end);
// Largest block malloc could return now (for the segment map).
size_t heap_largest();
