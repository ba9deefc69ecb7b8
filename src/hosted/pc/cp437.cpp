#include "pc/cp437.h"

#include <array>
#include <cstddef>

namespace pc {
namespace {

// The index is the code itself, so the order is fixed and must match LOW_FB entry for entry.
constexpr std::array<char16_t, 32> LOW = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

// Indexed by code - 0x80: code 0xE1 is entry 0x61, U+00DF. HIGH_FB follows the same order.
constexpr std::array<char16_t, 128> HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Used only on the way from Unicode to a byte, so the trip back does not restore the character:
// U+03B2 becomes 0xE1, which shows as U+00DF.
struct Alias {
    char16_t cp;
    uint8_t code;
};
constexpr std::array<Alias, 5> ALIASES = {{
    {0x03B2, 0xE1},  // beta
    {0x2126, 0xEA},  // ohm sign
    {0x2205, 0xED},  // empty set
    {0x03D5, 0xED},  // phi symbol
    {0x2208, 0xEE},  // element of
}};

// Seven-bit stand-ins: A() marks a letter of the line-drawing set.
struct Fb {
    char ch;
    bool acs;
};
constexpr Fb A(char c) {
    return {c, true};
}
constexpr Fb C(char c) {
    return {c, false};
}

constexpr std::array<Fb, 32> LOW_FB = {
    C(' '), C('o'), C('o'), C('*'), A('`'), C('*'), C('*'), A('~'),  // 00
    C('#'), C('o'), C('#'), C('*'), C('*'), C('*'), C('*'), C('*'),  // 08
    A('+'), A(','), C('|'), C('!'), C('P'), C('S'), C('-'), C('|'),  // 10
    A('-'), A('.'), A('+'), A(','), A('m'), C('-'), A('-'), A('.'),  // 18
};

constexpr std::array<Fb, 128> HIGH_FB = {
    C('C'), C('u'), C('e'), C('a'), C('a'), C('a'), C('a'), C('c'),  // 80
    C('e'), C('e'), C('e'), C('i'), C('i'), C('i'), C('A'), C('A'),  // 88
    C('E'), C('a'), C('A'), C('o'), C('o'), C('o'), C('u'), C('u'),  // 90
    C('y'), C('O'), C('U'), C('c'), A('}'), C('Y'), C('P'), C('f'),  // 98
    C('a'), C('i'), C('o'), C('u'), C('n'), C('N'), C('a'), C('o'),  // A0
    C('?'), C('-'), C('-'), C('%'), C('%'), C('!'), C('<'), C('>'),  // A8
    A('h'), A('a'), A('a'), A('x'), A('u'), A('u'), A('u'), A('k'),  // B0
    A('k'), A('u'), A('x'), A('k'), A('j'), A('j'), A('j'), A('k'),  // B8
    A('m'), A('v'), A('w'), A('t'), A('q'), A('n'), A('t'), A('t'),  // C0
    A('m'), A('l'), A('v'), A('w'), A('t'), A('q'), A('n'), A('v'),  // C8
    A('v'), A('w'), A('w'), A('m'), A('m'), A('l'), A('l'), A('n'),  // D0
    A('n'), A('j'), A('l'), A('0'), A('0'), A('0'), A('0'), A('0'),  // D8
    C('a'), C('B'), C('G'), A('{'), C('S'), C('s'), C('u'), C('t'),  // E0
    C('F'), C('O'), C('O'), C('d'), C('8'), C('o'), C('e'), C('n'),  // E8
    C('='), A('g'), A('z'), A('y'), C('|'), C('|'), C('/'), C('~'),  // F0
    A('f'), C('.'), C('.'), C('v'), C('n'), C('2'), C('#'), C(' '),  // F8
};

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
    if (code < 0x20) return LOW[code];
    if (code < 0x7F) return code;
    // 0x7F lies outside both tables; without this test the index below would wrap to a huge value.
    if (code == 0x7F) return 0x2302;
    return HIGH[code - 0x80];
}

// Three bytes are enough because the tables hold 16-bit values. Code 0x82 is U+00E9 and gives C3
// A9; code 0xC4 is U+2500 and gives E2 94 80.
void append_cp437_utf8(std::string& out, uint8_t code) {
    const char32_t cp = cp437_to_unicode(code);  // below U+10000
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Exact glyphs are tried before look-alikes. Characters below 0x80 return at once, control
// characters included, so U+000D gives 0x0D and not a search for a glyph.
int unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (size_t i = 0; i < HIGH.size(); ++i)
        if (HIGH[i] == cp) return static_cast<int>(0x80 + i);
    // Entry 0 is a space, which the first test has already answered as 0x20, so the search starts
    // at 1.
    for (size_t i = 1; i < LOW.size(); ++i)
        if (LOW[i] == cp) return static_cast<int>(i);
    if (cp == 0x2302) return 0x7F;
    for (const Alias& a : ALIASES)
        if (a.cp == cp) return a.code;
    return -1;
}

Cp437Ascii cp437_fallback(uint8_t code) {
    Fb f;
    if (code < 0x20)
        f = LOW_FB[code];
    else if (code < 0x7F)
        f = C(static_cast<char>(code));
    else if (code == 0x7F)
        f = C('^');
    else
        f = HIGH_FB[code - 0x80];
    return {f.ch, f.acs};
}

}  // namespace pc
