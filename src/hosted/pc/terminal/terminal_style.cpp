// The screen's place on the terminal, attribute bytes, glyphs, cursor shapes
// and the small-terminal notice as the terminal display shows them.
#include "pc/terminal/terminal_style.h"

#include <cstdio>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/terminal/keydecode.h"

namespace pc {

namespace {
// Doubles as an eight-colour pair number and an index into CGA_TO_ANSI: background 0 times 8 plus
// foreground 7 is 7.
constexpr uint8_t GREY_ON_BLACK = 0x07;

// A row of blanks on one background that nothing underlines.
bool row_shows_nothing(const uint8_t* cells, int row, bool mono) {
    const uint8_t* r = cells + row * COLS * 2;
    for (int col = 0; col < COLS; ++col) {
        uint8_t ch = r[col * 2], attr = r[col * 2 + 1];
        // The background must match that of column 0; the mask leaves out the blink bit, so
        // blinking blanks still count as nothing.
        if (!blank_glyph(ch) || (attr & 0x70) != (r[1] & 0x70)) return false;
        // The mask drops blink and intensity, so 09h and 81h count as underlined just as 01h does.
        if (mono && (attr & 0x77) == 0x01) return false;  // underlined
    }
    return true;
}
}  // namespace

bool blank_glyph(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

int ScreenPlace::terminal_row(int row) const {
    if (row == hidden) return -1;
    // Rows below the hidden one close the gap: with row 10 hidden, row 11 stands at top + 10.
    return top + (hidden >= 0 && row > hidden ? row - 1 : row);
}

bool ScreenPlace::pc_cell(int term_col, int term_row, int* col, int* row) const {
    int c = term_col - left, r = term_row - top;
    int shown = hidden >= 0 ? ROWS - 1 : ROWS;
    if (!fits || c < 0 || c >= COLS || r < 0 || r >= shown) return false;
    // Undoes the shift in terminal_row: with row 10 hidden, shown row 10 is PC row 11. The two
    // must change together, or mouse clicks land on the wrong row.
    if (hidden >= 0 && r >= hidden) ++r;
    *col = c;
    *row = r;
    return true;
}

int row_to_leave_out(const uint8_t* cells, int cursor_row, bool mono) {
    // A hidden cursor's -1 equals no row, so every row is then a candidate.
    for (int row = ROWS - 1; row >= 0; --row)
        if (row != cursor_row && row_shows_nothing(cells, row, mono)) return row;
    if (cursor_row < 0) return 0;
    return cursor_row >= ROWS / 2 ? 0 : ROWS - 1;
}

ScreenPlace place_screen(int cols, int rows, const uint8_t* cells, int cursor_row, bool mono) {
    ScreenPlace p;
    p.fits = cols >= MIN_TERMINAL_COLS && rows >= MIN_TERMINAL_ROWS;
    if (!p.fits) return p;
    // An odd spare column goes to the right: 101 columns give left = 10.
    p.left = (cols - COLS) / 2;
    if (rows >= ROWS)
        p.top = (rows - ROWS) / 2;
    else
        p.hidden = row_to_leave_out(cells, cursor_row, mono);
    return p;
}

CellStyle cell_style(uint8_t attr, bool mono, int colour_depth) {
    CellStyle s;
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    bool bright = attr & 0x08;
    s.blink = attr & 0x80;
    if (mono || colour_depth < 8) {
        // Monochrome adapter rules: 00h/08h invisible, background 7 inverse,
        // foreground 1 underlined; intensity bold.
        s.bold = bright;
        if (mono) {
            if (fg == 0 && bg == 0) s.blank = true;
            s.reverse = bg == 7;
            s.underline = fg == 1 && bg != 7;
        } else {
            // Without colours, any background but black becomes inverse. Equal colours hide the
            // character unless intensity sets it apart: 11h is blank, 19h is bold.
            s.reverse = bg != 0;
            s.blank = fg == bg && !bright;
        }
        return s;
    }
    s.bg = CGA_TO_ANSI[bg];
    if (colour_depth >= 16) {
        s.fg = CGA_TO_ANSI[fg] + (bright ? 8 : 0);
        // Gives 1 to 128, keeping 0 free: 1Fh is 1 + 16 + 7 + 8 = 32.
        s.pair = 1 + bg * 16 + fg + (bright ? 8 : 0);
    } else {
        // Pairs 1-63 (a terminal may have no more): black on black shows
        // only its background, so it takes grey on black's pair, blank.
        s.fg = CGA_TO_ANSI[fg];
        s.bold = bright;
        int index = bg * 8 + fg;
        s.pair = index == 0 ? GREY_ON_BLACK : index;
        if (index == 0) {
            s.fg = CGA_TO_ANSI[GREY_ON_BLACK];
            // Both 00h and 08h have index 0; only 00h is blank, while 08h stays readable as plain
            // grey.
            s.blank = !bright;
            s.bold = false;  // dark grey: the nearest of eight colours is grey
        }
    }
    return s;
}

CellGlyph cell_glyph(uint8_t code, bool utf8) {
    CellGlyph g;
    if (utf8) {  // every glyph of the code page is one column wide
        g.unicode = static_cast<wchar_t>(cp437_to_unicode(code));
        return g;
    }
    Cp437Ascii f = cp437_fallback(code);
    g.ascii = f.ch;
    g.acs = f.acs;
    return g;
}

int cursor_visibility(uint16_t shape) {
    int start = shape >> 8, end = shape & 0xFF;
    if (start & 0x20) return 0;
    start &= 0x1F;
    end &= 0x1F;
    // 0607h spans two lines and is an underline; 0007h spans eight and is a block. A start below
    // the end line also counts as a block.
    if (start > end || end - start >= 3) return 2;
    return 1;
}

std::string small_terminal_notice(int cols, int rows) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Quarlodeck needs a terminal of at least 80 x 24; this one is %d x %d. "
                  "Make it larger, or press Esc to leave.",
                  cols, rows);
    return text;
}

std::vector<std::string> notice_lines(int cols, int rows) {
    std::string text = small_terminal_notice(cols, rows);
    // At least 1, so each pass of the loop removes a character and the loop ends.
    size_t width = cols > 0 ? size_t(cols) : 1;
    std::vector<std::string> lines;
    while (int(lines.size()) < rows && !text.empty()) {
        size_t take = text.size();
        if (take > width) {
            // The search includes the position just past the line, so a word that exactly fills
            // the width stays whole: "Quarlodeck" fits in 10 columns.
            take = text.rfind(' ', width);
            if (take == std::string::npos || take == 0) take = width;
        }
        lines.push_back(text.substr(0, take));
        text.erase(0, take);
        // Drops the space at the break, which would otherwise indent the next line.
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
    return lines;
}

bool leaves_notice(uint16_t key) {
    return key == key_for_ascii(0x1B) || key == key_for_ascii(0x03);
}

}  // namespace pc
