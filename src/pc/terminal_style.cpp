// Attribute bytes, glyphs, cursor shapes and the small-terminal notice as the
// terminal display shows them.
#include "pc/terminal_style.h"

#include <cstdio>
#include <cwchar>

#include "pc/cp437.h"
#include "pc/keydecode.h"

namespace pc {

namespace {
// Turns text-mode attribute and character bytes into drawing choices that depend only on the
// arguments, apart from the width lookup in cell_glyph, which follows the current locale. Styles
// and glyphs are worked out separately, one cell at a time. The notice text is formatted first and
// then wrapped by notice_lines.
constexpr uint8_t NORMAL_ATTR = 0x07;
}  // namespace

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
            s.reverse = bg != 0;
            // Equal colours hide the text unless intensity is set: 11h is blank, 19h shows bold
            // and reversed.
            s.blank = fg == bg && !bright;
        }
        return s;
    }
    if ((attr & 0x7F) == NORMAL_ATTR) return s;  // the terminal's own colours
    s.bg = CGA_TO_ANSI[bg];
    if (colour_depth >= 16) {
        s.fg = CGA_TO_ANSI[fg] + (bright ? 8 : 0);
        // Numbers run from 1 to 128, leaving 0 free; 1Eh gives 1 + 16 + 6 + 8 = 31. Pairs must be
        // initialised with the same formula.
        s.pair = 1 + bg * 16 + fg + (bright ? 8 : 0);
    } else {
        s.fg = CGA_TO_ANSI[fg];
        s.bold = bright;
        // Pair 0 stands for grey on black; black on black takes its number.
        int index = bg * 8 + fg;
        s.pair = index == 0 ? NORMAL_ATTR : index;
        // Reached by 0Fh, whose intensity bit got it past the early return: pair 0 plus bold.
        if (index == NORMAL_ATTR) s.pair = 0;
    }
    return s;
}

CellGlyph cell_glyph(uint8_t code, bool utf8) {
    CellGlyph g;
    wchar_t w = static_cast<wchar_t>(cp437_to_unicode(code));
    if (utf8 && ::wcwidth(w) == 1) {
        g.wide = w;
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
    // 0607h spans 1 and is an underline; 0007h spans 7 and is a block, as is a start below the
    // end.
    if (start > end || end - start >= 3) return 2;
    return 1;
}

std::string small_terminal_notice(int cols, int rows) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Quarlodeck needs a terminal of at least 80 x 25; this one is %d x %d. "
                  "Make it larger, or press Esc to leave.",
                  cols, rows);
    return text;
}

std::vector<std::string> notice_lines(int cols, int rows) {
    std::string text = small_terminal_notice(cols, rows);
    size_t width = cols > 0 ? size_t(cols) : 1;
    std::vector<std::string> lines;
    while (int(lines.size()) < rows && !text.empty()) {
        size_t take = text.size();
        if (take > width) {
            // The search includes position width itself, so a word ending exactly at the edge
            // stays whole.
            take = text.rfind(' ', width);
            // Without a usable space the word is cut at the edge, so each pass removes at least
            // one character.
            if (take == std::string::npos || take == 0) take = width;
        }
        lines.push_back(text.substr(0, take));
        text.erase(0, take);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
    return lines;
}

bool leaves_notice(uint16_t key) {
    return key == key_for_ascii(0x1B) || key == key_for_ascii(0x03);
}

}  // namespace pc
