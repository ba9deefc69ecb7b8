// How the terminal display shows the PC's screen: where the 80 x 25 screen
// stands on the terminal, attribute bytes as terminal styles, code page 437
// bytes as glyphs, the cursor shape, and the notice of a terminal too small.
// Pure: no terminal.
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
// (no colours: emphasis only). In colour every attribute has its own colours
// (07h is grey on black); pair 0 stays for the terminal's cells outside the
// screen. A monochrome screen never uses colours: it follows the terminal.
CellStyle cell_style(uint8_t attr, bool mono, int colour_depth);

// The code page's blanks: 00h, 20h and FFh show nothing.
bool blank_glyph(uint8_t ch);

// The smallest terminal that shows the screen.
constexpr int MIN_TERMINAL_COLS = 80, MIN_TERMINAL_ROWS = 24;

// Where the 80 x 25 screen stands on a terminal: centred on a larger one; on
// one of 24 rows, one PC row is left out. The mouse maps back through the
// same place.
struct ScreenPlace {
    bool fits = false;      // false: the terminal shows the notice instead
    int left = 0, top = 0;  // terminal cell of the screen's top-left corner
    int hidden = -1;        // the PC row left out, -1 none
    // The terminal row of PC row `row`, -1 for the row left out.
    int terminal_row(int row) const;
    // The PC cell shown at a terminal cell; false outside the screen.
    bool pc_cell(int term_col, int term_row, int* col, int* row) const;
    bool operator==(const ScreenPlace&) const = default;
};

// The PC row a 24-row terminal leaves out of `cells` (80 x 25 character and
// attribute pairs): the lowest row that shows nothing (blanks on one
// background, nothing underlined), never the visible cursor's; without one,
// the top or bottom row, whichever is farther from the cursor (the top one
// when the cursor is hidden, so the latest lines stay). cursor_row: -1 for a
// hidden cursor.
int row_to_leave_out(const uint8_t* cells, int cursor_row, bool mono);

// The place of the screen on a cols x rows terminal showing `cells`.
ScreenPlace place_screen(int cols, int rows, const uint8_t* cells, int cursor_row, bool mono);

// What a code page 437 byte is drawn as: its Unicode character (each one
// column wide) when the terminal takes UTF-8, otherwise a seven-bit
// stand-in (acs: a letter of the terminal's line-drawing set).
struct CellGlyph {
    wchar_t unicode = 0;  // the Unicode character; 0: use ascii
    char ascii = ' ';
    bool acs = false;
};
CellGlyph cell_glyph(uint8_t code, bool utf8);

// Cursor for an INT 10h shape word: 0 hidden (bit 5 of the start line), 1
// underline, 2 block (four or more scan lines tall).
int cursor_visibility(uint16_t shape);

// The notice shown instead of the screen on a terminal smaller than 80 x 24:
// the size needed, the size now and how to leave.
std::string small_terminal_notice(int cols, int rows);
// The notice word-wrapped into a cols x rows terminal, from its top line;
// what does not fit is left out.
std::vector<std::string> notice_lines(int cols, int rows);
// True for the keys that leave the program from the notice (Esc, Ctrl+C).
bool leaves_notice(uint16_t key);

}  // namespace pc
