// Code page 437: the glyphs of the PC's character set and their way back.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The Unicode character shown for a code page 437 byte. Codes 0-31 and 127
// are glyphs like every other code; 0 and 255 show as blanks.
char32_t cp437_to_unicode(uint8_t code);

// Appends the UTF-8 form of cp437_to_unicode(code).
void append_cp437_utf8(std::string& out, uint8_t code);

// The code page 437 byte that shows `cp`, or -1 when none does. Characters
// below 128 map to themselves; a few look-alikes are accepted too (U+03B2
// beta for the sharp s at E1h, U+2126 ohm for E Ah, ...).
int unicode_to_cp437(char32_t cp);

// A seven-bit stand-in for terminals that cannot show Unicode: a printable
// ASCII character, or with `acs` set the letter of a line-drawing character
// of the terminal's alternate character set ('q' horizontal line, ...).
struct Cp437Ascii {
    char ch;
    bool acs;
};
Cp437Ascii cp437_fallback(uint8_t code);

}  // namespace pc
