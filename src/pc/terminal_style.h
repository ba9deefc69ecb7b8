// How the terminal display shows the PC's screen: attribute bytes as
// terminal styles, code page 437 bytes as glyphs, the cursor shape, and the
// notice of a terminal too small. Pure: no terminal, no curses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// CGA colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int CGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How one cell's attribute byte is shown. fg and bg are ANSI colour numbers
// (fg 0-15 with bright colours 8-15 on 16-colour terminals); pair is the
// colour pair the terminal display uses, 0 being the terminal's own colours.
struct CellStyle {
    int fg = -1, bg = -1;
    int pair = 0;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool blank = false;  // foreground invisible: show a blank
};

// colour_depth: 16 (16 foregrounds), 8 (8 colours, intensity as bold) or 0
// (no colours: emphasis only). A monochrome screen never uses colours.
// Attribute 07h (light grey on black, the normal attribute) is shown in the
// terminal's own normal colours.
CellStyle cell_style(uint8_t attr, bool mono, int colour_depth);

// What a code page 437 byte is drawn as: a one-column Unicode character
// when the terminal takes UTF-8 and the current locale gives the character
// one column, otherwise a seven-bit stand-in (acs: a letter of the
// terminal's line-drawing set).
struct CellGlyph {
    wchar_t wide = 0;  // 0: use ascii
    char ascii = ' ';
    bool acs = false;
};
CellGlyph cell_glyph(uint8_t code, bool utf8);

// Cursor for an INT 10h shape word: 0 hidden (bit 5 of the start line), 1
// underline, 2 block (four or more scan lines tall).
int cursor_visibility(uint16_t shape);

// The notice shown instead of the screen on a terminal smaller than 80 x 25:
// the size needed, the size now and how to leave.
std::string small_terminal_notice(int cols, int rows);
// The notice word-wrapped into a cols x rows terminal, from its top line;
// what does not fit is left out.
std::vector<std::string> notice_lines(int cols, int rows);
// True for the keys that leave the program from the notice (Esc, Ctrl+C).
bool leaves_notice(uint16_t key);

}  // namespace pc
