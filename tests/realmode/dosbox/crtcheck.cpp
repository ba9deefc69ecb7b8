// CRTCHECK: exercises the real-mode C runtime and prints what it found,
// one line a check, for the DOSBox test to compare with the host's C
// library: the command tail as argv, formatted output (the last argument
// is the long text of the cases), the heap.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "format_cases.h"
#include "realmode/crt/crt.h"

namespace {

void line(const char* text) {
    dos_puts(text);
    dos_puts("\n");
}

void formats(const char* long_text) {
    run_format_cases(
        [](const char* name, const char* text, int n) {
            char row[160];
            std::snprintf(row, sizeof row, "%s|%s|%d", name, text, n);
            line(row);
        },
        long_text);
}

void heap() {
    const size_t before = heap_largest();
    void* blocks[400];
    int count = 0;
    while (count < 400 && (blocks[count] = std::malloc(200)) != nullptr) ++count;
    // Every other one freed, then the rest: neighbours must merge again.
    for (int i = 0; i < count; i += 2) std::free(blocks[i]);
    for (int i = 1; i < count; i += 2) std::free(blocks[i]);
    const size_t after = heap_largest();
    char* big = static_cast<char*>(std::malloc(after));
    bool whole = big != nullptr && std::malloc(after) == nullptr;
    std::free(big);
    char row[96];
    std::snprintf(row, sizeof row, "heap|%s|%s|%s", count > 50 && count < 400 ? "filled" : "odd",
                  after == before ? "merged" : "split", whole ? "whole" : "lost");
    line(row);
    void* none = std::malloc(0x10000);
    line(none == nullptr ? "huge|refused" : "huge|granted");
}

}  // namespace

int main(int argc, char** argv) {
    char row[96];
    std::snprintf(row, sizeof row, "argc|%d", argc);
    line(row);
    for (int i = 1; i < argc; ++i) {
        std::snprintf(row, sizeof row, "argv|%d|%s", i, argv[i]);
        line(row);
    }
    formats(argc > 1 ? argv[argc - 1] : "");
    heap();
    return 0;
}
