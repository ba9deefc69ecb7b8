// The text-mode read rule on bytes in memory; free of the host, so every
// platform builds it.
#include "dos/textmode.h"

size_t text_decode(const char* raw, size_t count, char* out, bool* only_cr) {
    size_t stored = 0;
    *only_cr = true;
    for (size_t i = 0; i < count; ++i) {
        const char c = raw[i];
        if (c == TEXT_CR) continue;
        *only_cr = false;
        if (c == TEXT_EOF) break;
        out[stored++] = c;
    }
    return stored;
}
