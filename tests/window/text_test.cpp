// Teletype output, formatted output, scrolling and the pick list.
#include <string>

#include "fixture.h"

namespace {

using wt::WindowTest;

// Reads n characters from absolute screen coordinates, not window ones, and ignores their
// attributes. Callers add the window's origin and one more for the frame.
std::string line(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(wt::ch_at(col + i, row));
    return s;
}

// Text coordinates count from inside the frame: a window at (20,5) has its (0,0) at screen (21,6),
// so (3,3) lands on (24,9). The hardware cursor is expected at the start of the printed text, not
// after it.
TEST_F(WindowTest, PrintAtPlacesTextAndHardwareCursor) {
    Window* win = win_open(20, 5, 9, 40);
    win_show(win);
    win_print_at(win, 3, 3, "Exit from this menu (Y/N)?");
    EXPECT_EQ(line(24, 9, 26), "Exit from this menu (Y/N)?");
    int16_t col = 0, row = 0;
    scr_getxy(&col, &row);
    EXPECT_EQ(col, 24);
    EXPECT_EQ(row, 9);
    // Literal text: a % sign is an ordinary character.
    win_print_at(win, 0, 0, "100% %s %d");
    EXPECT_EQ(line(21, 6, 10), "100% %s %d");
    EXPECT_EQ(wt::attr_at(21, 6), 15);
}

// Width 10 leaves eight interior columns, so XYZ is dropped without wrapping. The cursor then
// rests at 8, one past the last interior column, until a line feed takes it back to column 0.
TEST_F(WindowTest, FullLineDropsTheRestAndCarriageReturnIsAGlyph) {
    Window* win = win_open(0, 0, 4, 10);
    win_show(win);
    win_printf(win, "12345678XYZ");
    EXPECT_EQ(line(1, 1, 8), "12345678");
    EXPECT_EQ(wt::ch_at(9, 1), 0xB3);  // right frame untouched
    EXPECT_EQ(win->cur_col, 8);
    win_printf(win, "\nab\rc");
    // The carriage return fills a cell like a letter, which is why four characters leave the
    // cursor at column 4.
    EXPECT_EQ(line(1, 2, 4), "ab\rc");
    EXPECT_EQ(win->cur_col, 4);
}

TEST_F(WindowTest, TabsAdvanceToMultiplesOfFour) {
    struct Case {
        int from, to;
    };
    // The last two cases meet the right edge: from 16 the next stop would be 20 but the tab ends
    // at 18, and from 18 it does not move or wrap.
    const Case cases[] = {{0, 4}, {3, 4}, {4, 8}, {5, 8}, {16, 18}, {18, 18}};
    Window* win = win_open(0, 0, 4, 20);  // interior columns 0..17
    win_show(win);
    for (const Case& c : cases) {
        win_gotoxy(win, 0, 0);
        // Refilling the row with x shows exactly which cells the tab blanks: from the starting
        // column up to, but not including, the new cursor column.
        for (int i = 0; i < 18; ++i) win_putc(win, 'x');
        win_gotoxy(win, c.from, 0);
        win_putc(win, '\t');
        EXPECT_EQ(win->cur_col, c.to) << "tab from " << c.from;
        EXPECT_EQ(win->cur_row, 0);
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(wt::ch_at(1 + i, 1), i >= c.from && i < c.to ? ' ' : 'x')
                << c.from << ":" << i;
    }
}

TEST_F(WindowTest, PrintfStopsAtNinetyNineCharacters) {
    // A full-screen window has 78 columns and 23 rows inside, so neither its width nor scrolling
    // can hide where the output was cut.
    Window* win = win_open(0, 0, 25, 80);
    win_show(win);
    std::string text;
    for (int i = 0; i < 150; ++i) text += (i % 10 == 9) ? '\n' : 'a';
    win_printf(win, "%s", text.c_str());
    // 99 characters: nine lines "aaaaaaaaa" and nine more 'a', no tenth line feed.
    EXPECT_EQ(win->cur_row, 9);
    EXPECT_EQ(win->cur_col, 9);
    // The tenth cell is read as well, to show that nothing follows the last nine letters.
    EXPECT_EQ(line(1, 10, 10), "aaaaaaaaa ");
    EXPECT_EQ(wt::ch_at(1, 11), ' ');
}

// The interior of a window at (col,row) as text, one string a line.
std::string interior(int col, int row, int w, int h) {
    // Takes the outer position and size, frame included, and ends each row with a bar so that
    // trailing blanks stay visible in a failed comparison.
    std::string s;
    for (int j = 1; j <= h - 2; ++j) s += line(col + 1, row + j, w - 2) + "|";
    return s;
}

// An uncovered window is scrolled with one BIOS call. That call would also move the cells of a
// window lying on top, so a covered one must be scrolled without it and still end up with the same
// picture.
TEST_F(WindowTest, ScrollByBiosAndCellByCellGiveTheSamePicture) {
    for (int direction : {K_UP, K_DOWN}) {
        SCOPED_TRACE(direction);
        for (int covered = 0; covered < 2; ++covered) {
            start(false);
            Window* win = win_open(10, 5, 6, 12);
            win_set_color(win, WA_TEXT, 1, 14, 0);
            win_show(win);
            // Four lines exactly fill the interior, and with no final line feed nothing scrolls
            // before the call under test.
            win_printf(win, "one\ntwo\nthree\nfour");
            Window* cover = nullptr;
            if (covered) {
                cover = win_open(15, 7, 3, 20);
                win_show(cover);
            }
            // Clears the counts after the setup, so that just the BIOS calls made by win_scroll
            // are counted.
            pc::reset_int_counts();
            win_scroll(win, direction);
            // BIOS video function 6 scrolls up and 7 scrolls down.
            const int ah = direction == K_UP ? 6 : 7;
            EXPECT_EQ(pc::int_count(0x10, ah), covered ? 0u : 1u);
            // The cover goes before the screen is read, so the picture includes the cells that
            // were scrolled beneath it.
            if (cover) win_close(cover);
            const qt::Dump d = qt::screen();
            EXPECT_PICTURE(qt::picture(d, {10, 5, 12, 6}), direction == K_UP ? R"(
┌──────────┐
│two       │
│three     │
│four      │
│          │
└──────────┘
)"
                                                                             : R"(
┌──────────┐
│          │
│one       │
│two       │
│three     │
└──────────┘
)");
            // The interior keeps the text colour, the frame its own.
            EXPECT_PICTURE(qt::colours(d, "0F=W 1E=y", {10, 5, 12, 6}), R"(
WWWWWWWWWWWW
WyyyyyyyyyyW
WyyyyyyyyyyW
WyyyyyyyyyyW
WyyyyyyyyyyW
WWWWWWWWWWWW
)");
        }
    }
}

// Five lines go into three interior rows, so two line feeds scroll, a and b are lost, and the
// cursor ends after the e on the last row.
TEST_F(WindowTest, LineFeedOnLastLineScrolls) {
    // Shown top window of 4+ rows, a hidden one and a covered one: one picture.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        start(false);
        Window* win = win_open(0, 0, 5, 8);
        if (variant != 1) win_show(win);
        // The cover spans columns 2 to 4 and rows 1 to 3, so it lies across all three interior
        // rows.
        Window* cover = variant == 2 ? win_open(2, 1, 3, 3) : nullptr;
        if (cover) win_show(cover);
        win_printf(win, "a\nb\nc\nd\ne");
        if (cover) win_close(cover);
        // Brings the hidden variant onto the screen for the comparison; the other two are already
        // shown.
        win_show(win);
        EXPECT_PICTURE(qt::picture(qt::screen(), {0, 0, 8, 5}), R"(
┌──────┐
│c     │
│d     │
│e     │
└──────┘
)");
        EXPECT_EQ(win->cur_row, 2);
        EXPECT_EQ(win->cur_col, 1);
    }
}

// With one interior row the leading line feed clears the old message and leaves the cursor on row
// 0. The second text is shorter than the first, so any remains of the first would show in the 14
// cells read.
TEST_F(WindowTest, OneLineWindowLineFeedBlanksTheLine) {
    Window* win = win_open(0, 22, 3, 30);
    win_show(win);
    win_printf(win, "\nfirst message");
    win_printf(win, "\nsecond");
    EXPECT_EQ(line(1, 23, 14), "second        ");
    EXPECT_EQ(win->cur_row, 0);
}

TEST_F(WindowTest, GotoxyBoundsAndTheBottomFrameRow) {
    Window* win = win_open(5, 5, 5, 10);
    win_show(win);
    win_gotoxy(win, 8, 0);  // w - 2: accepted, on the right frame column
    EXPECT_EQ(win->cur_col, 8);
    int16_t col = 0, row = 0;
    scr_getxy(&col, &row);
    EXPECT_EQ(col, 14);
    win_putc(win, 'x');
    EXPECT_EQ(wt::ch_at(14, 6), 0xB3);
    // Each pair is out of range in one coordinate, the limits being 8 for the column and 3 for the
    // row. The whole call is ignored, so the valid coordinate is not taken over either.
    for (auto [c, r] : {std::pair{9, 0}, {0, 4}, {-1, 0}, {0, -1}}) {
        win_gotoxy(win, c, r);
        EXPECT_EQ(win->cur_col, 8) << c << "," << r;
        EXPECT_EQ(win->cur_row, 0) << c << "," << r;
    }

    // Row h - 2 writes on the bottom frame row; a line feed there scrolls
    // the interior and leaves the cursor on the last interior line.
    win_print_at(win, 0, 0, "top");
    win_print_at(win, 0, 2, "last");
    const wt::Screen before = wt::snapshot();
    win_gotoxy(win, 0, 3);
    // The first line feed leaves blank, last, blank; next is written on row 2, and two more
    // scrolls carry it to row 0. The word on the frame row stays put, because scrolling moves the
    // interior rows alone.
    win_printf(win, "frame\nnext\n\n");
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (x < 5 || x > 14 || y < 5 || y > 9) {
                ASSERT_EQ(wt::cell(x, y), before[static_cast<size_t>(y * 80 + x)]) << x << "," << y;
            }
    EXPECT_EQ(line(6, 9, 5), "frame");
    EXPECT_EQ(win->cur_row, 2);
    EXPECT_EQ(win->cur_col, 0);
    EXPECT_EQ(interior(5, 5, 10, 5), "next    |        |        |");
}

// Shows a window with five interior rows but three lines of text, so the tests can tell wrapping
// at the text from wrapping at the window's height.
class PickTest : public WindowTest {
   protected:
    Window* win = nullptr;
    void SetUp() override {
        WindowTest::SetUp();
        win = win_open(10, 5, 7, 12);
        win_show(win);
        win_printf(win, "alpha\nbeta\ngamma");
    }
};

TEST_F(PickTest, CursorKeysWrapAndEnterEscLettersReturn) {
    struct Case {
        const char* keys;
        const char* letters;
        int result;
    };
    // Selection starts at 1, so four times Up goes 3, 2, 1, 3. A letter returns its 1-based place
    // in the letters string whatever its case; other letters and F1 are passed over.
    const Case cases[] = {
        {"<Enter>", nullptr, 1},
        {"<Up><Enter>", nullptr, 3},
        {"<Down><Down><Enter>", nullptr, 3},
        {"<Down><Down><Down><Enter>", nullptr, 1},
        {"<Up><Up><Up><Up><Enter>", nullptr, 3},
        {"<Down><Esc>", nullptr, 0},
        {"<Left>", nullptr, K_LEFT},
        {"<Right>", nullptr, K_RIGHT},
        {"xq<Down><Enter>", nullptr, 2},
        {"n", "YN", 2},
        {"Y", "yn", 1},
        {"xN", "YN", 2},
        {"<F1><Enter>", "YN", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The keys are queued beforehand, so win_pick finds its input ready; the check after the
        // call shows that it consumed the whole queue.
        qt::push_keys(c.keys);
        EXPECT_EQ(win_pick(win, 1, c.letters), c.result);
        EXPECT_FALSE(pc::key_waiting());
        // The bar is gone again: every interior cell in the text colour.
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 10; ++i) ASSERT_EQ(wt::attr_at(10 + i, 5 + j), 15);
    }
}

TEST_F(PickTest, StartsOnFirstAndMarksInTheMarkColour) {
    // The hot-key handler sees the screen while win_pick waits for a key.
    static int seen_attr;
    // The handler is a lambda without captures, as a plain function pointer requires, so its
    // results have to go into static variables.
    static int seen_sel;
    kbd_hot_key = K_F1;
    kbd_hot_handler = [] {
        // Screen row 7 is the second choice: window row 5, plus one for the frame, plus one for
        // the line above.
        seen_attr = wt::attr_at(11, 7);
        seen_sel = win_top->sel;
    };
    // F1 runs the handler while the bar is up, and Enter then accepts the unchanged selection.
    qt::push_keys("<F1><Enter>");
    EXPECT_EQ(win_pick(win, 2, nullptr), 2);
    // The hook is global, so it is removed before the remaining checks to keep it from firing in
    // later tests.
    kbd_hot_key = 0;
    kbd_hot_handler = nullptr;
    EXPECT_EQ(seen_attr, 0x70);
    EXPECT_EQ(seen_sel, 2);
    EXPECT_EQ(wt::attr_at(11, 7), 15);
}

}  // namespace
