// The terminal display sends only the cells that changed. Whatever the
// changes, the terminal must end up showing exactly what a full paint of
// video memory shows: every cell's glyph, colours and emphasis, and the
// cursor. Random screens, read back through a terminal emulator.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <random>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/terminal/terminal_style.h"
#include "pty.h"

namespace {

using namespace ptyt;

// What a full paint shows in a cell. On a blank only what can be seen of
// it counts: its background and the emphasis that shows on a blank.
vt::Cell painted(uint8_t ch, uint8_t attr, bool mono, int depth) {
    pc::CellStyle st = pc::cell_style(attr, mono, depth);
    pc::CellGlyph g = pc::cell_glyph(st.blank ? uint8_t(' ') : ch, true);
    vt::Cell c;
    c.ch = g.unicode ? char32_t(g.unicode) : char32_t(g.ascii);
    if (st.pair) c.fg = st.fg, c.bg = st.bg;
    c.bold = st.bold;
    c.underline = st.underline;
    c.reverse = st.reverse;
    c.blink = st.blink;
    return c;
}

vt::Cell seen(vt::Cell c) {
    if (c.ch == U' ' || c.ch == U'\u00A0') {
        c.ch = U' ';
        c.fg = -1;
        c.bold = c.blink = false;
    }
    return c;
}

std::string describe(const vt::Cell& c) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s%s", unsigned(c.ch), c.fg, c.bg,
                  c.bold ? " bold" : "", c.underline ? " underline" : "",
                  c.reverse ? " reverse" : "", c.blink ? " blink" : "");
    return text;
}

void int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    REGS r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(0x10, &r, &r);
}

// One random change of video memory or the cursor, as programs make them.
void random_change(std::mt19937& rng) {
    static const uint8_t CHARS[] = {' ',  'A',  'q',  'Z',  '7',  0xC4, 0xB3, 0xC9,
                                    0x01, 0x00, 0xDB, 0x82, 0xFF, 0x1B, 0x7F, 0xB0};
    static const uint8_t ATTRS[] = {0x07, 0x1E, 0x70, 0x0F, 0x87, 0x00, 0x08, 0x01,
                                    0x4C, 0x9F, 0x71, 0x17, 0x2A, 0xF0, 0x09, 0x77};
    static const uint16_t SHAPES[] = {0x0607, 0x0106, 0x2000, 0x000D};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const uint16_t seg = pc::video_segment();
    switch (pick(6)) {
        case 0:
        case 1: {  // a run of cells, as a text or a bar is written
            int at = pick(pc::COLS * pc::ROWS), len = 1 + pick(24);
            uint8_t ch = CHARS[pick(sizeof CHARS)], attr = ATTRS[pick(sizeof ATTRS)];
            bool same = pick(2) == 0;
            for (int i = at; i < at + len && i < pc::COLS * pc::ROWS; ++i) {
                pokeb(seg, uint16_t(i * 2), same ? ch : CHARS[pick(sizeof CHARS)]);
                pokeb(seg, uint16_t(i * 2 + 1), attr);
            }
            break;
        }
        case 2: {  // a window scrolled up or down, or cleared
            int top = pick(25), left = pick(80);
            int bottom = top + pick(25 - top), right = left + pick(80 - left);
            int10(uint16_t((pick(2) ? 0x0600 : 0x0700) | pick(4)),
                  uint16_t(ATTRS[pick(sizeof ATTRS)] << 8), uint16_t(top << 8 | left),
                  uint16_t(bottom << 8 | right));
            break;
        }
        case 3:  // the cursor moves, now and then off the screen
            int10(0x0200, 0, 0, uint16_t(pick(26) << 8 | pick(80)));
            break;
        case 4:
            int10(0x0100, 0, SHAPES[pick(4)], 0);
            break;
        default:  // the screen shown now: one update for what came before
            pc::show_screen();
            break;
    }
}

std::string hex(const uint8_t* p, size_t n) {
    static const char* DIGITS = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += DIGITS[p[i] >> 4], s += DIGITS[p[i] & 15];
    return s;
}

struct PropertyCase {
    const char* name;
    const char* term;
    const char* adapter;
    int depth;
};

class ScreenProperty : public testing::TestWithParam<PropertyCase> {};

TEST_P(ScreenProperty, ChangesSentEqualAFullPaint) {
    const PropertyCase pc_case = GetParam();
    constexpr int CHECKS = 8, STEPS = 30;
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            std::mt19937 rng(20240611);
            for (int check = 0; check < CHECKS; ++check) {
                for (int step = 0; step < STEPS; ++step) random_change(rng);
                pc::show_screen();
                pc::Screen s = pc::current_screen();
                c.say(std::to_string(s.cursor_col) + " " + std::to_string(s.cursor_row) + " " +
                      std::to_string(s.cursor_shape) + " " + hex(s.cells, 4000));
                c.wait_go();
            }
        },
        env_for(dir, pc_case.term, "C.UTF-8", pc_case.adapter));
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const bool mono = std::string(pc_case.adapter) == "mono";
    for (int check = 0; check < CHECKS; ++check) {
        SCOPED_TRACE("check " + std::to_string(check));
        std::string line = pty.report();
        int col = 0, row = 0, shape = 0, used = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %n", &col, &row, &shape, &used), 3);
        const std::string cells = line.substr(size_t(used));
        ASSERT_EQ(cells.size(), 8000u);
        pty.take(30);
        const vt::Screen& vt = pty.vt();
        int wrong = 0;
        for (int i = 0; i < pc::COLS * pc::ROWS && wrong < 5; ++i) {
            uint8_t ch = uint8_t(std::stoi(cells.substr(size_t(i) * 4, 2), nullptr, 16));
            uint8_t attr = uint8_t(std::stoi(cells.substr(size_t(i) * 4 + 2, 2), nullptr, 16));
            vt::Cell want = seen(painted(ch, attr, mono, pc_case.depth));
            vt::Cell got = seen(vt.cell(i % pc::COLS, i / pc::COLS));
            if (want == got) continue;
            ++wrong;
            ADD_FAILURE() << "cell " << i % pc::COLS << "," << i / pc::COLS << " (" << int(ch)
                          << ", attribute " << int(attr) << "): shows " << describe(got)
                          << ", a full paint shows " << describe(want);
        }
        const bool visible = pc::cursor_visibility(uint16_t(shape)) != 0 && row < pc::ROWS;
        EXPECT_EQ(vt.cursor_visible(), visible)
            << "cursor at " << col << "," << row << " shape " << shape;
        if (visible) {
            EXPECT_EQ(vt.cursor_col(), col);
            EXPECT_EQ(vt.cursor_row(), row);
        }
        pty.go();
    }
    EXPECT_EQ(pty.wait_exit(), 0);
    std::setlocale(LC_CTYPE, "C");
}

// Listings and failures name the case, not its bytes.
void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.name;
}
std::string property_name(const testing::TestParamInfo<PropertyCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreenProperty,
    testing::Values(PropertyCase{"SixteenColours", "xterm-256color", "colour", 16},
                    PropertyCase{"EightColours", "xterm", "colour", 8},
                    PropertyCase{"Monochrome", "xterm-256color", "mono", 16},
                    // Rows end in written blanks, not in an erase.
                    PropertyCase{"WithoutBackgroundErase", "tmux-256color", "colour", 16}),
    property_name);

}  // namespace
