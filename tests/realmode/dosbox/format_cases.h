// Formatted-output cases run by both C libraries, the host's and the DOS
// programs' runtime: emit(name, text, return value) for each.
#pragma once

#include <cstdio>

// Each case writes into the same `out`, so emit must use or copy the text before it returns; the
// next case overwrites it.
template <class Emit>
void run_format_cases(Emit emit, const char* long_text) {
    char out[64];
    emit("02d", out, std::snprintf(out, sizeof out, "%02d/%02d/%02d", 3, 7, 1990));
    emit("s", out, std::snprintf(out, sizeof out, "[%s][%-6s][%6s]", "ab", "cd", "ef"));
    emit("c", out, std::snprintf(out, sizeof out, "%c%c", 'A' + 2, 'z'));
    emit("int", out, std::snprintf(out, sizeof out, "%d %i %u", -42, 0, 4000000000u));
    emit("long", out, std::snprintf(out, sizeof out, "%ld %lu", -2147483647L - 1, 4294967295UL));
    emit("llong", out, std::snprintf(out, sizeof out, "%lld", -1234567890123LL));
    emit("hex", out, std::snprintf(out, sizeof out, "%x %X %04x", 0xBEEFu, 0xCAFEu, 0x3Au));
    emit("prec", out, std::snprintf(out, sizeof out, "%.3s|%5.2s|", "abcdef", "xyz"));
    emit("pct", out, std::snprintf(out, sizeof out, "100%%"));
    // A size of 8 keeps seven characters and the terminator, while the return value is still the
    // full length of long_text. With size 1 just the terminator is stored.
    emit("cut", out, std::snprintf(out, 8, "%s", long_text));
    emit("one", out, std::snprintf(out, 1, "%s", long_text));
}
