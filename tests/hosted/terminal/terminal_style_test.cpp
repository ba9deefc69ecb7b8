// Code page 437 glyphs, their seven-bit stand-ins, and how attributes and
// cursor shapes are shown.
#include "pc/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pc/cp437.h"
#include "pc/terminal/terminal_setup.h"
#include "support/support.h"

namespace {

TEST(Cp437, EveryCodeIsAPrintableGlyphThatMapsBack) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int c = 0; c < 256; ++c) {
        char32_t u = pc::cp437_to_unicode(uint8_t(c));
        EXPECT_GE(u, 0x20u) << c;                  // no C0 control
        EXPECT_FALSE(u >= 0x7F && u < 0xA0) << c;  // no DEL, no C1 control
        EXPECT_EQ(::wcwidth(wchar_t(u)), 1) << c;  // one cell wide
        if (c == 0) continue;                      // 00h shows a blank, like 20h
        EXPECT_TRUE(seen.insert(u).second) << "glyph used twice: " << c;
        EXPECT_EQ(pc::unicode_to_cp437(u), c);
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, KnownGlyphsAndLookAlikes) {
    EXPECT_EQ(pc::cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(pc::cp437_to_unicode(0x07), U'\u2022');
    EXPECT_EQ(pc::cp437_to_unicode(0x1B), U'\u2190');
    EXPECT_EQ(pc::cp437_to_unicode(0x7F), U'\u2302');
    EXPECT_EQ(pc::cp437_to_unicode(0x82), U'\u00E9');
    EXPECT_EQ(pc::cp437_to_unicode(0xC9), U'\u2554');
    EXPECT_EQ(pc::cp437_to_unicode(0xDB), U'\u2588');
    EXPECT_EQ(pc::unicode_to_cp437(U'\u03B2'), 0xE1);
    EXPECT_EQ(pc::unicode_to_cp437(U'\u2126'), 0xEA);
    EXPECT_EQ(pc::unicode_to_cp437(U'\u20AC'), -1);
    EXPECT_EQ(pc::unicode_to_cp437(U'A'), 'A');
}

TEST(Cp437, SevenBitStandInsArePrintableAndBoxesStayLines) {
    for (int c = 0; c < 256; ++c) {
        pc::Cp437Ascii f = pc::cp437_fallback(uint8_t(c));
        EXPECT_TRUE(f.ch >= 0x20 && f.ch < 0x7F) << c;
        if (c >= 0x20 && c < 0x7F) {
            EXPECT_EQ(f.ch, c);
        }
    }
    // Every single and double line character is a line-drawing character.
    for (int c = 0xB3; c <= 0xDA; ++c) EXPECT_TRUE(pc::cp437_fallback(uint8_t(c)).acs) << c;
    const std::map<int, char> lines = {
        {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'},
        {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC5, 'n'}, {0xCE, 'n'}};
    for (auto [code, letter] : lines) EXPECT_EQ(pc::cp437_fallback(uint8_t(code)).ch, letter);
    EXPECT_EQ(pc::cp437_fallback(0x82).ch, 'e');
}

TEST(CellStyle, CgaColoursOnSixteenAndEightColourTerminals) {
    // CGA numbers to ANSI numbers: blue 1 -> 4, cyan 3 -> 6, red 4 -> 1, brown 6 -> 3.
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            uint8_t attr = uint8_t(bg << 4 | fg);
            pc::CellStyle s16 = pc::cell_style(attr, false, 16);
            EXPECT_EQ(s16.fg, ansi[fg & 7] + (fg & 8)) << int(attr);
            EXPECT_EQ(s16.bg, ansi[bg]);
            EXPECT_FALSE(s16.bold);
            pc::CellStyle s8 = pc::cell_style(attr, false, 8);
            if ((attr & 0x77) == 0) continue;  // black on black: below
            EXPECT_EQ(s8.fg, ansi[fg & 7]) << int(attr);
            EXPECT_EQ(s8.bg, ansi[bg]);
            EXPECT_EQ(s8.bold, (fg & 8) != 0);
        }
    pc::CellStyle menu = pc::cell_style(0x1E, false, 16);  // yellow on blue
    EXPECT_EQ(menu.fg, 11);
    EXPECT_EQ(menu.bg, 4);
    EXPECT_TRUE(pc::cell_style(0x9E, false, 16).blink);
    // Grey on black and black are the PC's, whatever the terminal's theme.
    for (int depth : {16, 8}) {
        pc::CellStyle n = pc::cell_style(0x07, false, depth);
        EXPECT_EQ(std::make_tuple(n.fg, n.bg), std::make_tuple(7, 0)) << depth;
        EXPECT_NE(n.pair, 0);
        EXPECT_TRUE(pc::cell_style(0x87, false, depth).blink);
        pc::CellStyle black = pc::cell_style(0x00, false, depth);
        EXPECT_EQ(black.bg, 0) << depth;
        EXPECT_NE(black.pair, 0);
        EXPECT_TRUE(black.blank || black.fg == 0) << depth;
    }
}

TEST(CellStyle, PairsFitTheTerminalAndNeverMixColours) {
    for (auto [depth, limit] : {std::pair{16, 129}, std::pair{8, 64}}) {
        std::map<int, std::tuple<int, int>> by_pair;
        for (int attr = 0; attr < 128; ++attr) {
            pc::CellStyle s = pc::cell_style(uint8_t(attr), false, depth);
            EXPECT_GE(s.pair, 1) << attr;  // pair 0 is the terminal's own colours
            EXPECT_LT(s.pair, limit) << attr;
            auto colours = std::make_tuple(s.fg, s.bg);
            auto [it, fresh] = by_pair.emplace(s.pair, colours);
            if (!fresh) {
                EXPECT_EQ(it->second, colours) << "pair " << s.pair << " attr " << attr;
            }
        }
    }
}

TEST(CellStyle, MonochromeAndColourlessTerminals) {
    struct Mono {
        uint8_t attr;
        bool bold, reverse, underline, blank, blink;
    };
    const Mono cases[] = {
        {0x07, false, false, false, false, false}, {0x0F, true, false, false, false, false},
        {0x70, false, true, false, false, false},  {0x01, false, false, true, false, false},
        {0x09, true, false, true, false, false},   {0x00, false, false, false, true, false},
        {0x08, true, false, false, true, false},   {0xF0, false, true, false, false, true},
    };
    for (const Mono& m : cases) {
        pc::CellStyle s = pc::cell_style(m.attr, true, 16);
        EXPECT_EQ(s.pair, 0) << int(m.attr);
        EXPECT_EQ(s.bold, m.bold) << int(m.attr);
        EXPECT_EQ(s.reverse, m.reverse) << int(m.attr);
        EXPECT_EQ(s.underline, m.underline) << int(m.attr);
        EXPECT_EQ(s.blank, m.blank) << int(m.attr);
        EXPECT_EQ(s.blink, m.blink) << int(m.attr);
    }
    // A colour screen on a terminal without colours: bars become inverse.
    pc::CellStyle bar = pc::cell_style(0x1E, false, 0);
    EXPECT_EQ(bar.pair, 0);
    EXPECT_TRUE(bar.reverse);
    EXPECT_TRUE(bar.bold);
    EXPECT_FALSE(pc::cell_style(0x07, false, 0).reverse);
}

TEST(TerminalDisplay, CursorShapesNoticeAndTerminalType) {
    EXPECT_EQ(pc::cursor_visibility(0x2000), 0);
    EXPECT_EQ(pc::cursor_visibility(0x2607), 0);
    EXPECT_EQ(pc::cursor_visibility(0x0607), 1);
    EXPECT_EQ(pc::cursor_visibility(0x0B0C), 1);
    EXPECT_EQ(pc::cursor_visibility(0x0106), 2);
    EXPECT_EQ(pc::cursor_visibility(0x000D), 2);
    EXPECT_EQ(pc::small_terminal_notice(20, 10),
              "Quarlodeck needs a terminal of at least 80 x 24; this one is 20 x 10. "
              "Make it larger, or press Esc to leave.");
    EXPECT_TRUE(pc::leaves_notice(0x011B));   // Esc
    EXPECT_TRUE(pc::leaves_notice(0x2E03));   // Ctrl+C
    EXPECT_FALSE(pc::leaves_notice(0x1E61));  // a
    EXPECT_FALSE(pc::leaves_notice(0x4300));  // F9
    EXPECT_EQ(pc::terminal_type(nullptr), "vt100");
    EXPECT_EQ(pc::terminal_type(""), "vt100");
    EXPECT_EQ(pc::terminal_type("dumb"), "vt100");
    EXPECT_EQ(pc::terminal_type("xterm-256color"), "xterm-256color");
}

// The description drawn with for a type that has none: its family's, by the
// family's name alone or before a '-'.
TEST(TerminalDisplay, FamiliesOfTypesWithoutADescription) {
    const struct {
        const char* type;
        const char* family;
    } cases[] = {{"xterm-kitty", "xterm-256color"},
                 {"kitty", "xterm-256color"},
                 {"foot-extra", "xterm-256color"},
                 {"wezterm", "xterm-256color"},
                 {"xterm-new2", "xterm-256color"},
                 {"tmux-256color", "screen"},
                 {"screen.xterm", nullptr},
                 {"footer", nullptr},
                 {"vt100", nullptr},
                 {"ansi", nullptr}};
    for (const auto& c : cases) {
        const char* got = pc::terminal_family(c.type);
        EXPECT_EQ(got ? std::string(got) : "(none)", c.family ? c.family : "(none)") << c.type;
    }
    EXPECT_EQ(pc::terminal_types("foot"),
              (std::vector<std::string>{"foot", "xterm-256color", "vt100", "ansi"}));
    EXPECT_EQ(pc::terminal_types("xterm-256color"),
              (std::vector<std::string>{"xterm-256color", "vt100", "ansi"}));
}

// GNU screen holds a lone Esc while mouse reports are on: known by its
// session variable, or a screen type outside tmux.
TEST(TerminalDisplay, GnuScreenIsToldFromTmux) {
    EXPECT_TRUE(pc::holds_lone_esc_for_mouse("screen", "123.pts-0.host", nullptr));
    EXPECT_TRUE(pc::holds_lone_esc_for_mouse("xterm-256color", "123.pts-0.host", nullptr));
    EXPECT_TRUE(pc::holds_lone_esc_for_mouse("screen.xterm-256color", nullptr, nullptr));
    EXPECT_FALSE(pc::holds_lone_esc_for_mouse("screen-256color", nullptr, "/tmp/tmux-1/default"));
    EXPECT_FALSE(pc::holds_lone_esc_for_mouse("tmux-256color", nullptr, nullptr));
    EXPECT_FALSE(pc::holds_lone_esc_for_mouse("xterm", "", nullptr));
}

// What a locale of another character set shows of the code page: by its
// name when it is not installed.
TEST(TerminalDisplay, LocaleBytesOfTheLatinSets) {
    const struct {
        const char* locale;
        char32_t u;
        int byte;
    } cases[] = {{"de_DE.ISO-8859-1", U'\u00E9', 0xE9}, {"de_DE.ISO-8859-1", U'\u00BD', 0xBD},
                 {"xx_XX.iso88591", U'\u00FC', 0xFC},   {"fr_FR.ISO-8859-15@euro", U'\u00E9', 0xE9},
                 {"fr_FR.ISO-8859-15", U'\u00BD', -1},  {"de_DE.ISO-8859-1", U'\u2500', -1},
                 {"de_DE.ISO-8859-1", U'e', -1},        {"C", U'\u00E9', -1},
                 {"xx_XX.KOI8-R", U'\u00E9', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(pc::locale_byte(c.locale, c.u), c.byte) << c.locale << " " << int(c.u);
}

// The notice fills the terminal from its top line, broken at blanks (a
// word wider than the terminal is cut), and leaves out what does not fit.
TEST(TerminalDisplay, NoticeWrapsIntoTheTerminal) {
    const std::vector<std::string> at_40x12 = {
        "Quarlodeck needs a terminal of at least",
        "80 x 24; this one is 40 x 12. Make it",
        "larger, or press Esc to leave.",
    };
    EXPECT_EQ(pc::notice_lines(40, 12), at_40x12);
    const std::vector<std::string> at_8x2 = {"Quarlode", "ck needs"};
    EXPECT_EQ(pc::notice_lines(8, 2), at_8x2);
    EXPECT_EQ(pc::notice_lines(80, 24).size(), 2u);
    EXPECT_TRUE(pc::notice_lines(80, 0).empty());
}

// A glyph is the Unicode character in a UTF-8 locale, else its stand-in.
TEST(TerminalDisplay, CellGlyphs) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(pc::cell_glyph(0xC4, true).unicode, L'\u2500');
    EXPECT_EQ(pc::cell_glyph('A', true).unicode, L'A');
    std::setlocale(LC_CTYPE, "C");
    pc::CellGlyph line = pc::cell_glyph(0xC4, false);
    EXPECT_EQ(line.unicode, 0);
    EXPECT_TRUE(line.acs);
    EXPECT_EQ(line.ascii, 'q');
    pc::CellGlyph letter = pc::cell_glyph('A', false);
    EXPECT_FALSE(letter.acs);
    EXPECT_EQ(letter.ascii, 'A');
}

}  // namespace

// Whether the terminal takes UTF-8, from the first of LC_ALL, LC_CTYPE and
// LANG that is set: by the name where it says (installed or not), else as
// the C library has the locale; the C library's own locale stays "C".
TEST(TerminalDisplay, Utf8IsTakenFromTheLocaleThatCounts) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::map<std::string, std::string> saved;
    for (const char* n : names)
        if (const char* v = std::getenv(n)) saved[n] = v;
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "xx_YY.utf8", true},   // not installed
        {nullptr, "C", "C.UTF-8", false},         // LC_CTYPE before LANG
        {"POSIX", "C.UTF-8", "C.UTF-8", false},   // LC_ALL before both
        {"", "de_DE.UTF-8@euro", nullptr, true},  // empty is unset
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "xx_YY", false},  // no such locale
    };
    for (const Case& c : cases) {
        for (const char* n : names) unsetenv(n);
        if (c.all) setenv("LC_ALL", c.all, 1);
        if (c.ctype) setenv("LC_CTYPE", c.ctype, 1);
        if (c.lang) setenv("LANG", c.lang, 1);
        EXPECT_EQ(pc::locale_takes_utf8(), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    }
    for (const char* n : names) {
        unsetenv(n);
        if (saved.count(n)) setenv(n, saved[n].c_str(), 1);
    }
}
