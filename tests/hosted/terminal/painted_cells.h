// What a full paint shows of video memory's cells, for the tests that check
// a terminal's picture against it, and what their random screens are made of.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/terminal/terminal_style.h"
#include "vt_screen.h"

namespace vt {

// A cell of `ch` in style `st` as a full paint shows it in UTF-8.
inline Cell painted_cell(uint8_t ch, const pc::CellStyle& st) {
    const pc::CellGlyph g = pc::cell_glyph(st.blank ? uint8_t(' ') : ch, true);
    Cell c;
    c.ch = g.unicode ? char32_t(g.unicode) : char32_t(g.ascii);
    if (st.pair) c.fg = st.fg, c.bg = st.bg;
    c.bold = st.bold;
    c.underline = st.underline;
    c.reverse = st.reverse;
    c.blink = st.blink;
    return c;
}

// What can be seen of a cell: on a blank, its background and the emphasis
// that shows on one.
inline Cell seen(Cell c) {
    if (c.ch == U' ' || c.ch == U'\u00A0') {
        c.ch = U' ';
        c.fg = -1;
        c.bold = c.blink = false;
    }
    return c;
}

inline std::string describe(const Cell& c) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s%s", unsigned(c.ch), c.fg, c.bg,
                  c.bold ? " bold" : "", c.underline ? " underline" : "",
                  c.reverse ? " reverse" : "", c.blink ? " blink" : "");
    return text;
}

// The characters, attributes and cursor shapes of random screens: blanks,
// letters, lines, controls; every kind of colour and emphasis.
inline constexpr uint8_t SAMPLE_CHARS[] = {' ',  'A',  'q',  'Z',  '7',  0xC4, 0xB3, 0xC9,
                                           0x01, 0x00, 0xDB, 0x82, 0xFF, 0x1B, 0x7F, 0xB0};
inline constexpr uint8_t SAMPLE_ATTRS[] = {0x07, 0x1E, 0x70, 0x0F, 0x87, 0x00, 0x08, 0x01,
                                           0x4C, 0x9F, 0x71, 0x17, 0x2A, 0xF0, 0x09, 0x77};
inline constexpr uint16_t SAMPLE_SHAPES[] = {0x0607, 0x0106, 0x2000, 0x000D};

}  // namespace vt
