// The painter on every installed description a terminal emulator can stand
// in for: random frames, each sent as the changes from the one before, must
// leave the terminal showing what a full paint of the frame shows, and, in
// UTF-8, what the frame's cells are (glyph, colours, emphasis), the cursor
// included. In-process: the painter's bytes go straight into the emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pc/terminal/painter.h"
#include "support/support.h"
#include "vt_screen.h"

namespace {

namespace fs = std::filesystem;

// Families of descriptions for terminals that take ANSI control sequences
// as the emulator does, with their variants (-direct, -16color, no bce, no
// xenl, ...); those that address the cursor otherwise are left out.
const char* const FAMILIES[] = {"xterm", "screen",  "tmux",  "linux", "vt100",     "vt102",
                                "vt220", "ansi",    "rxvt",  "putty", "st-",       "vte",
                                "gnome", "konsole", "kitty", "foot",  "alacritty", "mintty"};
const char* const NOT_ANSI[] = {"vt52",         "-hp",      "-sun",     "xterm-old",
                                "xterm-r5",     "xterm-r6", "xterm-xi", "-sco",
                                "screen.linux", "ansi-m",   "ansi.sys", "ansi80x"};

struct Description {
    std::string name;
    pc::TerminalCaps caps;
};

// What the painter is given of a description, as one string: descriptions
// alike in it are painted alike, and painted once.
std::string painter_signature(const pc::TerminalCaps& c) {
    std::string s;
    for (const std::string* part :
         {&c.cup,        &c.csr,   &c.setaf, &c.setab, &c.sgr0,   &c.civis,      &c.cnorm,
          &c.cvvis,      &c.enacs, &c.op,    &c.smacs, &c.rmacs,  &c.bold,       &c.blink,
          &c.rev,        &c.smul,  &c.clear, &c.el,    &c.insert, &c.end_insert, &c.underline_shape,
          &c.block_shape})
        s += *part + '\x01';
    s += std::to_string(c.am) + std::to_string(c.xenl) + std::to_string(c.bce) +
         std::to_string(c.colours) + ":" + std::to_string(c.pairs) + ":" +
         std::string(c.acs.begin(), c.acs.end());
    return s;
}

// Whether the emulator shows what the description means: it wraps only at
// the next character (as xenl says), addresses the cursor from 1;1, and
// takes emphasis as its own SGR numbers.
bool emulated(const pc::TerminalCaps& c) {
    const std::string home = pc::ti_unpadded(pc::ti_expand(c.cup.c_str(), {0, 0}));
    if ((c.am && !c.xenl) || (home != "\x1b[1;1H" && home != "\x1b[H")) return false;
    const std::pair<const std::string*, const char*> emphasis[] = {
        {&c.bold, "\x1b[1m"}, {&c.smul, "\x1b[4m"}, {&c.rev, "\x1b[7m"}, {&c.blink, "\x1b[5m"}};
    for (const auto& [cap, sgr] : emphasis)
        if (!cap->empty() && *cap != sgr) return false;
    return c.op.empty() || c.op == "\x1b[39;49m" || c.op == "\x1b[49;39m";
}

// Whether its line-drawing set is the emulator's: seven-bit letters (some
// map to the bytes of a PC font instead).
bool seven_bit_line_drawing(const pc::TerminalCaps& c) {
    return std::none_of(c.acs.begin(), c.acs.end(), [](char a) { return uint8_t(a) >= 0x80; });
}

// The installed descriptions of those families, one of each painter
// signature, and how many there were in all.
std::vector<Description> descriptions(int* all) {
    std::map<std::string, std::string> by_name;  // name -> path, the first folder's
    for (const char* folder : {"/usr/share/terminfo", "/lib/terminfo"}) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        for (const auto& sub : fs::directory_iterator(folder))
            if (sub.is_directory())
                for (const auto& f : fs::directory_iterator(sub.path()))
                    by_name.emplace(f.path().filename().string(), f.path().string());
    }
    std::vector<Description> out;
    std::set<std::string> seen;
    *all = 0;
    for (const auto& entry : by_name) {
        const std::string& name = entry.first;
        auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
        if (std::none_of(std::begin(FAMILIES), std::end(FAMILIES),
                         [&](const char* f) { return name.rfind(f, 0) == 0; }) ||
            std::any_of(std::begin(NOT_ANSI), std::end(NOT_ANSI), has))
            continue;
        const std::string bytes = qt::read_file(entry.second);
        pc::Terminfo t;
        Description d{name, {}};
        if (!pc::parse_terminfo({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                &t) ||
            !d.caps.take(t))
            continue;
        ++*all;
        if (emulated(d.caps) && seen.insert(painter_signature(d.caps)).second)
            out.push_back(std::move(d));
    }
    return out;
}

// A frame as programs change video memory: runs of cells, scrolled blocks,
// the cursor's moves and shapes, now and then the other adapter.
struct Frame {
    std::vector<uint8_t> cells = std::vector<uint8_t>(size_t(pc::COLS) * pc::ROWS * 2, 0);
    bool mono = false;
    int col = 0, row = 0;
    uint16_t shape = 0x0607;
    pc::Screen screen() const { return {cells.data(), mono, col, row, shape}; }

    void change(std::mt19937& rng) {
        static const uint8_t CHARS[] = {' ',  'A',  'q',  'Z',  '7',  0xC4, 0xB3, 0xC9,
                                        0x01, 0x00, 0xDB, 0x82, 0xFF, 0x1B, 0x7F, 0xB0};
        static const uint8_t ATTRS[] = {0x07, 0x1E, 0x70, 0x0F, 0x87, 0x00, 0x08, 0x01,
                                        0x4C, 0x9F, 0x71, 0x17, 0x2A, 0xF0, 0x09, 0x77};
        static const uint16_t SHAPES[] = {0x0607, 0x0106, 0x2000, 0x000D};
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const int n = pc::COLS * pc::ROWS;
        switch (pick(12)) {
            case 0: {  // a block moved up or down a row, as a window scrolls
                const int top = pick(pc::ROWS - 1), left = pick(pc::COLS);
                const int bottom = top + 1 + pick(pc::ROWS - 1 - top);
                const int right = left + pick(pc::COLS - left);
                const bool up = pick(2) == 0;
                for (int k = 0; k < bottom - top; ++k) {
                    const int r = up ? top + k : bottom - k, from = up ? r + 1 : r - 1;
                    for (int c = left; c <= right; ++c)
                        for (int b = 0; b < 2; ++b)
                            cells[size_t(r * pc::COLS + c) * 2 + b] =
                                cells[size_t(from * pc::COLS + c) * 2 + b];
                }
                break;
            }
            case 1:
                col = pick(80);
                row = pick(26);  // now and then off the screen
                break;
            case 2:
                shape = SHAPES[pick(4)];
                break;
            case 3:
                if (pick(8) == 0) mono = !mono;
                break;
            default: {  // a run of cells, as a text or a bar is written
                const int at = pick(n), len = 1 + pick(24);
                const uint8_t ch = CHARS[pick(sizeof CHARS)], attr = ATTRS[pick(sizeof ATTRS)];
                const bool same = pick(2) == 0;
                for (int i = at; i < at + len && i < n; ++i) {
                    cells[size_t(i) * 2] = same ? ch : CHARS[pick(sizeof CHARS)];
                    cells[size_t(i) * 2 + 1] = attr;
                }
            }
        }
    }
};

// A terminal of cols x rows driven by a painter of `caps`.
struct Painted {
    std::string out;
    pc::Painter painter;
    vt::Screen vt;
    Painted(const pc::TerminalCaps& caps, bool utf8, int cols, int rows)
        : painter(caps, out), vt(cols, rows) {
        std::array<pc::CellGlyph, 256> glyphs;
        for (int c = 0; c < 256; ++c) glyphs[size_t(c)] = pc::cell_glyph(uint8_t(c), utf8);
        painter.set_up(glyphs);
        painter.set_size(cols, rows);
        out += caps.enacs;  // as the display starts
        painter.take_terminal();
        out += caps.op;
        painter.set_visibility(0);
    }
    void show(const Frame& f, int cols, int rows) {
        const pc::Screen s = f.screen();
        painter.show(s, pc::place_screen(cols, rows, s.cells, pc::visible_cursor_row(s), s.mono));
        vt.feed(out);
        out.clear();
    }
};

// What a cell shows of the frame's cell: on a blank, its background and the
// emphasis that shows on one; an RGB colour as one token. Emphasis the
// description has no string for does not show.
vt::Cell expected(const pc::TerminalCaps& caps, uint8_t ch, uint8_t attr, bool mono, int depth) {
    pc::CellStyle st = pc::cell_style(attr, mono, depth);
    st.bold &= !caps.bold.empty();
    st.blink &= !caps.blink.empty();
    st.reverse &= !caps.rev.empty();
    st.underline &= !caps.smul.empty();
    const pc::CellGlyph g = pc::cell_glyph(st.blank ? uint8_t(' ') : ch, true);
    vt::Cell c;
    c.ch = g.unicode ? char32_t(g.unicode) : char32_t(g.ascii);
    if (st.pair) c.fg = st.fg, c.bg = st.bg;
    c.bold = st.bold;
    c.underline = st.underline;
    c.reverse = st.reverse;
    c.blink = st.blink;
    return c;
}

// How a description shows the bright colours, for comparing cells.
enum class Bright { NUMBERED, RGB, BOLD };

Bright bright_of(const pc::TerminalCaps& caps) {
    if (caps.direct) return Bright::RGB;
    // Some give a bright colour as its colour in bold ("\E[31;1m").
    return pc::ti_expand(caps.setaf.c_str(), {9}).find("31") != std::string::npos
               ? Bright::BOLD
               : Bright::NUMBERED;
}

vt::Cell seen(vt::Cell c, Bright bright) {
    if (c.ch == U' ' || c.ch == U'\u00A0') {
        c.ch = U' ';
        c.fg = -1;
        c.bold = c.blink = false;
    }
    if (bright == Bright::RGB && c.fg >= 8) c.fg = 1000;  // one RGB colour or another
    if (bright == Bright::BOLD && c.fg >= 8 && c.fg < 16) c.fg -= 8, c.bold = true;
    return c;
}

std::string describe(const vt::Cell& c) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s%s", unsigned(c.ch), c.fg, c.bg,
                  c.bold ? " bold" : "", c.underline ? " underline" : "",
                  c.reverse ? " reverse" : "", c.blink ? " blink" : "");
    return text;
}

// In four shards of the descriptions, which the tests run side by side.
constexpr int SHARDS = 4;
class PainterProperty : public testing::TestWithParam<int> {};

TEST_P(PainterProperty, ChangesSentEqualAFullPaintOnEveryDescription) {
    int all = 0;
    const std::vector<Description> found = descriptions(&all);
    if (found.empty()) GTEST_SKIP() << "no descriptions of those families installed";
    const int shard = GetParam();
    int painted_descriptions = 0;
    constexpr int FRAMES = 3000, CHECK_EVERY = 100;
    const int SIZES[][2] = {{80, 25}, {80, 24}, {100, 30}};
    int frames = 0, checks = 0;
    for (size_t k = 0; k < found.size(); ++k) {
        if (int(k % SHARDS) != shard) continue;
        const Description& d = found[k];
        ++painted_descriptions;
        for (const bool utf8 : {true, false}) {
            if (!utf8 && !seven_bit_line_drawing(d.caps)) continue;
            SCOPED_TRACE(d.name + (utf8 ? " in UTF-8" : " in C"));
            const int cols = SIZES[k % 3][0], rows = SIZES[k % 3][1];
            Painted term(d.caps, utf8, cols, rows);
            const int depth = term.painter.depth();
            const Bright bright = bright_of(d.caps);
            std::mt19937 rng(unsigned(20240611 + k));
            Frame f;
            int wrong = 0;
            for (int n = 1; n <= FRAMES && wrong == 0; ++n) {
                f.change(rng);
                if (rng() % 3 == 0) continue;  // several changes to a frame at times
                term.show(f, cols, rows);
                ++frames;
                if (n % CHECK_EVERY != 0) continue;
                ++checks;
                Painted full(d.caps, utf8, cols, rows);
                full.show(f, cols, rows);
                const pc::ScreenPlace& place = term.painter.place();
                for (int i = 0; i < pc::COLS * pc::ROWS && wrong < 3; ++i) {
                    const int r = place.terminal_row(i / pc::COLS), c = place.left + i % pc::COLS;
                    if (r < 0) continue;
                    const vt::Cell got = seen(term.vt.cell(c, r), bright);
                    const vt::Cell want =
                        utf8 ? seen(expected(d.caps, f.cells[size_t(i) * 2],
                                             f.cells[size_t(i) * 2 + 1], f.mono, depth),
                                    bright)
                             : seen(full.vt.cell(c, r), bright);
                    if (got == want) continue;
                    ++wrong;
                    ADD_FAILURE() << "frame " << n << ", cell " << i % pc::COLS << ","
                                  << i / pc::COLS << ": shows " << describe(got) << ", "
                                  << (utf8 ? "the frame holds " : "a full paint shows ")
                                  << describe(want);
                }
                if (d.caps.civis.empty()) continue;  // the cursor shows, parked
                const int vis =
                    pc::visible_cursor_row(f.screen()) >= 0 && place.terminal_row(f.row) >= 0;
                EXPECT_EQ(term.vt.cursor_visible(), bool(vis)) << "frame " << n;
                if (vis && term.vt.cursor_visible()) {
                    EXPECT_EQ(term.vt.cursor_col(), place.left + f.col) << "frame " << n;
                    EXPECT_EQ(term.vt.cursor_row(), place.terminal_row(f.row)) << "frame " << n;
                }
            }
        }
    }
    RecordProperty("descriptions", painted_descriptions);
    RecordProperty("frames", frames);
    std::printf(
        "shard %d: painted %d frames (%d checked) on %d of %zu descriptions (of %d alike), "
        "UTF-8 and C\n",
        shard, frames, checks, painted_descriptions, found.size(), all);
}

INSTANTIATE_TEST_SUITE_P(Shards, PainterProperty, testing::Range(0, SHARDS));

}  // namespace
