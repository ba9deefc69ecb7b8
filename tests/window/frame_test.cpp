// Frame styles, titles, colour slots and recolouring.
#include <string>

#include "fixture.h"

namespace {

using wt::WindowTest;

// The top edge of a shown window at column 0, row 0 as characters, with
// 'T' for a title-slot cell and '-' for a frame-slot cell.
std::string top_edge(const Window* win, std::string* slots) {
    // Reads video memory rather than the window's own data, so the window must be shown with its
    // corner at the screen's top left. `slots` may be null; it is appended to, not cleared, so
    // callers pass an empty string.
    std::string s;
    for (int i = 0; i < win->width; ++i) {
        s += static_cast<char>(wt::ch_at(i, 0));
        if (slots) *slots += wt::attr_at(i, 0) == win->attr[WA_TITLE] ? 'T' : '-';
    }
    return s;
}

// The title gets the width - 2 cells between the corners, and an odd spare cell goes to the right.
// Width 8 with "abc" leaves 6 - 3 = 3 spare cells, one left and two right. Width 9 has 7 cells for
// the 8 characters of " ERROR! ", so the last one is cut.
TEST_F(WindowTest, TitleIsCentredCutOrAbsent) {
    struct Case {
        int width;
        const char* title;
        const char* edge;  // columns 1 to width - 2, '=' for the horizontal line
    };
    const Case cases[] = {
        {22, " ERROR! ", "====== ERROR! ======"},
        {11, " ERROR! ", " ERROR! ="},
        {10, " ERROR! ", " ERROR! "},
        {9, " ERROR! ", " ERROR!"},
        {10, "", "========"},
        {10, nullptr, "========"},
        {7, "abc", "=abc="},
        {8, "abc", "=abc=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " '" << (c.title ? c.title : "(null)") << "'");
        Window* win = win_open(0, 0, 3, c.width);
        // The title needs a colour of its own, or top_edge() could not tell its cells from the
        // frame's.
        win_set_color(win, WA_TITLE, 0, 14, 0);
        win_set_title(win, c.title);
        win_show(win);
        std::string want = "\xDA";
        for (const char* p = c.edge; *p; ++p) want += *p == '=' ? '\xC4' : *p;
        want += "\xBF";
        std::string slots;
        EXPECT_EQ(top_edge(win, &slots), want);
        // The corners are skipped; `edge` starts at column 1, hence the i - 1.
        for (size_t i = 1; i + 1 < want.size(); ++i)
            EXPECT_EQ(slots[i], c.edge[i - 1] == '=' ? '-' : 'T') << "column " << i;
        win_close(win);
    }
}

// The pictures are in order of style number. The window is shown once, so each win_set_style() has
// to redraw the frame by itself.
TEST_F(WindowTest, FiveFrameStyles) {
    const char* frames[] = {
        R"(
┌────┐
│    │
│    │
└────┘
)",
        R"(
╔════╗
║    ║
║    ║
╚════╝
)",
        R"(
╓────╖
║    ║
║    ║
╙────╜
)",
        R"(
╒════╕
│    │
│    │
╘════╛
)",
        R"(
┬────┬
│    │
│    │
└────┘
)",
    };
    Window* win = win_open(0, 0, 4, 6);
    win_show(win);
    for (int style = 0; style < 5; ++style) {
        win_set_style(win, style);
        EXPECT_PICTURE(qt::picture(qt::screen(), {0, 0, 6, 4}), frames[style]) << style;
    }
    win_set_style(win, 5);  // not a style: ignored
    EXPECT_EQ(win->style, 4);
    // 0xC2 is the tee at the top corners of style 4, still there after the refused call.
    EXPECT_EQ(wt::ch_at(0, 0), 0xC2);
}

// An interior cell counts as marked when its attribute differs from the text colour last painted,
// so each step depends on the colours set before it. The arguments after the slot are background,
// foreground and bright bit: 1, 3, 8 gives 0x10 + 3 + 8 = 0x1B.
TEST_F(WindowTest, RecolourKeepsTextAndMarkedCellsApart) {
    Window* win = win_open(0, 0, 5, 12);
    win_show(win);
    win_print_at(win, 0, 0, "text");
    win_set_color(win, WA_ALL, 1, 3, 8);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(wt::attr_at(i, 0), 0x1B);  // frame and title
    // win_print_at() counts from the interior, so 0, 0 is screen cell 1, 1; 0x74 is 't'.
    EXPECT_EQ(wt::cell(1, 1), 0x1B74);                                // text
    EXPECT_EQ(wt::attr_at(10, 3), 0x1B);                              // blank

    // No cell is marked: a new mark slot changes nothing.
    const wt::Screen before = wt::snapshot();
    win_set_color(win, WA_MARK, 7, 0, 0);
    EXPECT_EQ(wt::snapshot(), before);
    EXPECT_EQ(win->attr[WA_MARK], 0x70);

    // A marked line keeps the (new) mark colour; ordinary text takes the new text colour.
    win_mark_line(win, win->attr[WA_MARK]);
    win_set_color(win, WA_TEXT, 2, 15, 0);
    // The line was marked 0x70, which is not the old text colour 0x1B, so the text change passes
    // it by. The unmarked row below goes from 0x1B to 0x2F.
    EXPECT_EQ(wt::cell(1, 1), 0x7074);
    EXPECT_EQ(wt::attr_at(1, 2), 0x2F);
    win_set_color(win, WA_MARK, 4, 14, 0);
    EXPECT_EQ(wt::cell(1, 1), 0x4E74);
    EXPECT_EQ(wt::attr_at(1, 2), 0x2F);
    // Any interior cell not in the old text colour counts as marked.
    win_put_cell(win, 3, 3, 'z', 0x05);
    // Setting a title repaints the window, and that turns the stray 0x05 into the mark colour
    // 0x4E.
    win_set_title(win, "t");
    EXPECT_EQ(wt::cell(3, 3), 0x4E7A);
    EXPECT_EQ(win->old_text_attr, 0x2F);

    win_set_color(win, WA_FRAME, 1, 3, 8);
    win_set_color(win, WA_TITLE, 1, 3, 8);
    win_set_color(win, WA_TEXT, 1, 3, 8);
    win_set_color(win, WA_MARK, 7, 0, 0);
    // Clears bit 3 in all four slots: 0x1B becomes 0x13, while 0x70 has no such bit to lose.
    // Passing 8 sets it again, so the mark becomes 0x78 and the text 0x1B.
    win_set_bright(win, 0);
    EXPECT_EQ(win->attr[WA_FRAME], 0x13);
    EXPECT_EQ(win->attr[WA_TITLE], 0x13);
    EXPECT_EQ(win->attr[WA_MARK], 0x70);
    EXPECT_EQ(win->attr[WA_TEXT], 0x13);
    EXPECT_EQ(wt::attr_at(0, 0), 0x13);
    EXPECT_EQ(wt::attr_at(1, 2), 0x13);
    win_set_bright(win, 8);
    EXPECT_EQ(win->attr[WA_MARK], 0x78);

    win_set_color(win, 5, 1, 1, 0);  // not a slot: ignored
    win_set_color(win, -1, 1, 1, 0);
    EXPECT_EQ(win->attr[WA_TEXT], 0x1B);
}

TEST_F(WindowTest, MonochromeTakesOnlyLightAndDarkCombinations) {
    // SetUp() has already started a colour PC. This restart must come before win_open(), so that
    // the window is made on the monochrome one.
    start(true);
    Window* win = win_open(0, 0, 4, 10);
    win_show(win);
    const wt::Screen before = wt::snapshot();
    // None of these three pairs is 7 on 0 or 0 on 7, so neither slots nor screen change. The two
    // calls further down use such pairs and are accepted.
    win_set_color(win, WA_ALL, 4, 6, 0);
    win_set_color(win, WA_TEXT, 0, 3, 0);
    win_set_color(win, WA_TEXT, 1, 7, 0);
    EXPECT_EQ(wt::snapshot(), before);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(win->attr[s], s == WA_MARK ? 0x70 : 15);
    win_set_color(win, WA_TEXT, 7, 0, 0);
    EXPECT_EQ(win->attr[WA_TEXT], 0x70);
    EXPECT_EQ(wt::attr_at(3, 2), 0x70);
    win_set_color(win, WA_FRAME, 0, 7, 8);
    EXPECT_EQ(win->attr[WA_FRAME], 0x0F);
}

TEST_F(WindowTest, ClearBlanksInteriorOnlyAndKeepsCursor) {
    Window* win = win_open(2, 2, 5, 10);
    win_set_title(win, "T");
    win_show(win);
    win_printf(win, "abc\ndef");
    const wt::Screen before = wt::snapshot();
    win_clear(win);
    // The cursor stays where "abc\ndef" left it, after three characters on the second interior
    // line, counted from 0.
    EXPECT_EQ(win->cur_col, 3);
    EXPECT_EQ(win->cur_row, 1);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            // The window covers columns 2 to 11 and rows 2 to 6; its frame takes the outermost
            // cell on each side.
            const bool interior = x >= 3 && x <= 10 && y >= 3 && y <= 5;
            if (interior)
                EXPECT_EQ(wt::cell(x, y), 0x0F20) << x << "," << y;
            else
                EXPECT_EQ(wt::cell(x, y), before[static_cast<size_t>(y * 80 + x)]) << x << "," << y;
        }
}

}  // namespace
