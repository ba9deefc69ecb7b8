// The terminal-description reader and the parameter expansion on any bytes.
//
// Input: the whole of it is read as a compiled description, and its text up
// to the first NUL is expanded as a parameterized string, with parameters
// taken from its first nine bytes (as signed bytes, the ninth times 2^24 to
// reach large numbers); a description that reads has each of its strings
// expanded with the same parameters.
//
// A description that reads has every string end within its table, flags of
// 0 or 1 and numbers of -1 or more, names without NUL, and reads the same
// with any bytes after it: those may complete a user-defined section that
// was cut short and left out, but change neither the standard part nor a
// section that was read. An
// expansion never holds a NUL (a byte 0 goes as 0200) and stays within what
// its conversions may print; removing padding never lengthens a string, and
// leaves one without "$<" as it was.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/terminal/terminfo.h"
#include "support.h"

namespace {

// No conversion prints more than its width or precision (10000 at most)
// and the longest number.
constexpr size_t MOST_PER_BYTE = 10000 + 16;

void check_expansion(const char* cap, const int* p) {
    const std::string out =
        pc::ti_expand(cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
    const size_t length = std::strlen(cap);
    FZ_CHECK(out.find('\0') == std::string::npos, fz::show(cap) + " -> " + fz::show(out));
    FZ_CHECK(out.size() <= length * MOST_PER_BYTE, fz::show(cap));
    FZ_CHECK(out == pc::ti_expand(cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}),
             fz::show(cap));
    const std::string unpadded = pc::ti_unpadded(cap);
    FZ_CHECK(unpadded.size() <= length, fz::show(cap));
    if (std::strstr(cap, "$<") == nullptr) FZ_CHECK(unpadded == cap, fz::show(cap));
}

void check_same(const pc::Terminfo& a, pc::Terminfo b, const char* what) {
    if (a.extended.empty()) b.extended.clear();
    FZ_CHECK(a == b, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int p[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (size_t i = 0; i < 9 && i < size; i++) p[i] = static_cast<int8_t>(data[i]);
    if (size >= 9) p[8] *= 1 << 24;

    const std::string text(reinterpret_cast<const char*>(data), size);
    check_expansion(text.c_str(), p);

    pc::Terminfo t;
    if (!pc::parse_terminfo({data, size}, &t)) return 0;
    FZ_CHECK(t.names.find('\0') == std::string::npos, fz::show(t.names));
    for (int8_t f : t.bools) FZ_CHECK(f == 0 || f == 1, std::to_string(f));
    for (int32_t n : t.nums) FZ_CHECK(n >= -1, std::to_string(n));
    for (size_t i = 0; i < t.str_offsets.size(); i++) {
        const char* s = t.string(static_cast<int>(i));
        FZ_CHECK((s == nullptr) == (t.str_offsets[i] < 0), std::to_string(i));
        if (s == nullptr) continue;
        FZ_CHECK(s + std::strlen(s) < t.table.c_str() + t.table.size(),
                 "string " + std::to_string(i) + " runs past the table");
        check_expansion(s, p);
    }
    std::vector<uint8_t> longer(data, data + size);
    longer.insert(longer.end(), {0x1E, 0x02, 0xFF, 0x7F, 0x00});
    pc::Terminfo again;
    FZ_CHECK(pc::parse_terminfo(longer, &again), "refused with bytes after it");
    check_same(t, again, "bytes after the description changed it");
    return 0;
}
