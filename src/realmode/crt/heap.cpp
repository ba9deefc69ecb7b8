// The heap of the real-mode programs: a first-fit list of blocks between
// the end of the data and the stack, neighbours merged when freed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "realmode/crt/crt.h"

namespace {

// Every block starts with its header; `size` counts the bytes after it.
struct Block {
    // A multiple of ALIGN, so it can exceed what the caller asked for.
    size_t size;
    Block* next;  // next block in address order; the last one is null
    bool used;
};

constexpr size_t ALIGN = 4;
// Rounded up so that the payload behind an aligned header is aligned too.
constexpr size_t HEADER = (sizeof(Block) + ALIGN - 1) & ~(ALIGN - 1);

Block* first_block;
// Bytes in used blocks, headers included, and the highest value that sum has reached.
size_t in_use, peak;

size_t round_up(size_t n) {
    return (n + ALIGN - 1) & ~(ALIGN - 1);
}

char* payload(Block* b) {
    return reinterpret_cast<char*>(b) + HEADER;
}

}  // namespace

void heap_init(char* start, char* end) {
    // The start rounds up and the end down, so the heap stays inside the given range: 1001h to
    // 2003h becomes 1004h to 2000h.
    auto s = (reinterpret_cast<uintptr_t>(start) + ALIGN - 1) & ~uintptr_t(ALIGN - 1);
    auto e = reinterpret_cast<uintptr_t>(end) & ~uintptr_t(ALIGN - 1);
    // Too little room for a header and a useful payload leaves the list empty, and every malloc
    // then returns null.
    if (e <= s + HEADER + ALIGN) {
        first_block = nullptr;
        return;
    }
    first_block = reinterpret_cast<Block*>(s);
    first_block->size = e - s - HEADER;
    first_block->next = nullptr;
    first_block->used = false;
}

size_t heap_largest() {
    size_t best = 0;
    for (Block* b = first_block; b; b = b->next)
        if (!b->used && b->size > best) best = b->size;
    return best;
}

size_t heap_peak() {
    return peak;
}

extern "C" {

void* malloc(size_t size) {
    if (size == 0) size = 1;
    // Tested before rounding up, so that a huge size cannot wrap to a small one.
    if (size > 0xFFFF) return nullptr;
    size = round_up(size);
    for (Block* b = first_block; b; b = b->next) {
        if (b->used || b->size < size) continue;
        // Split only when the rest can hold a header and at least 4 bytes. With a 12-byte header,
        // a 40-byte block asked for 28 is handed out whole.
        if (b->size >= size + HEADER + ALIGN) {
            auto* rest = reinterpret_cast<Block*>(payload(b) + size);
            rest->size = b->size - size - HEADER;
            rest->next = b->next;
            rest->used = false;
            b->next = rest;
            b->size = size;
        }
        b->used = true;
        in_use += HEADER + b->size;
        if (in_use > peak) peak = in_use;
        return payload(b);
    }
    return nullptr;
}

void free(void* block) {
    if (!block) return;
    Block* prev = nullptr;
    for (Block* b = first_block; b; prev = b, b = b->next) {
        // A pointer that starts no used block in the list matches nothing and is ignored, as is a
        // second free.
        if (payload(b) != block || !b->used) continue;
        b->used = false;
        in_use -= HEADER + b->size;
        // The next block is merged first, so that the merge into prev takes in both. With 12-byte
        // headers, three blocks of 16 become one of 72.
        if (b->next && !b->next->used) {
            b->size += HEADER + b->next->size;
            b->next = b->next->next;
        }
        if (prev && !prev->used) {
            prev->size += HEADER + b->size;
            prev->next = b->next;
        }
        return;
    }
}

}  // extern "C"
