// Window records and the stack: clamping, handles, covering, moving, memory.
#include "fixture.h"

namespace {

using wt::WindowTest;

struct OpenCase {
    int col, row, height, width;
    int want_col, want_row, want_height, want_width;
};

TEST_F(WindowTest, OpenClampsOntoTheScreen) {
    const OpenCase cases[] = {
        {-5, -3, 5, 10, 0, 0, 5, 10},   {3, 4, 30, 10, 3, 0, 25, 10},
        {3, 4, 5, 100, 0, 4, 5, 80},    {1, 1, 20, 80, 0, 1, 20, 80},
        {70, 24, 3, 20, 60, 22, 3, 20}, {79, 24, 1, 1, 79, 24, 1, 1},
        {10, 10, 0, -4, 10, 10, 1, 1},  {200, 200, 25, 80, 0, 0, 25, 80},
    };
    for (const OpenCase& c : cases) {
        Window* win = win_open(c.col, c.row, c.height, c.width);
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->col, c.want_col)
            << c.col << "," << c.row << "," << c.height << "," << c.width;
        EXPECT_EQ(win->row, c.want_row);
        EXPECT_EQ(win->height, c.want_height);
        EXPECT_EQ(win->width, c.want_width);
        win_close(win);
    }
}

TEST_F(WindowTest, OpensHiddenWithDefaultsAndShowsFramedBlank) {
    const wt::Screen before = wt::snapshot();
    Window* win = win_open(10, 5, 4, 6);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->shown, 0);
    EXPECT_EQ(win->sel, 1);
    EXPECT_EQ(win->attr[WA_MARK], 0x70);
    EXPECT_STREQ(win->title, "");
    EXPECT_EQ(win_segment, SEG_COLOUR_TEXT);
    EXPECT_EQ(wt::snapshot(), before);

    win_show(win);
    const qt::Dump shown = qt::screen();
    EXPECT_PICTURE(qt::picture(shown, {10, 5, 6, 4}), R"(
┌────┐
│    │
│    │
└────┘
)");
    EXPECT_PICTURE(qt::colours(shown, "0F=W", {10, 5, 6, 4}), R"(
WWWWWW
WWWWWW
WWWWWW
WWWWWW
)");
    win_close(win);
    EXPECT_EQ(wt::snapshot(), before);
}

TEST_F(WindowTest, NullHandleIsTopWindowAndUnknownHandlesDoNothing) {
    const wt::Screen before = wt::snapshot();
    // Empty stack: a null handle does nothing anywhere.
    win_show(nullptr);
    win_set_title(nullptr, "x");
    win_printf(nullptr, "text");
    win_move(nullptr, 1, 1, WIN_TOP);
    win_close(nullptr);
    EXPECT_EQ(win_pick(nullptr, 1, "YN"), 0);
    EXPECT_EQ(wt::snapshot(), before);

    Window* a = win_open(0, 0, 5, 20);
    Window* b = win_open(30, 0, 5, 20);
    win_show(nullptr);
    EXPECT_EQ(b->shown, 1);
    EXPECT_EQ(a->shown, 0);

    // A stale handle, and one that was never a window.
    win_close(a);
    Window bogus{};
    for (Window* bad : {a, &bogus}) {
        win_show(bad);
        win_hide(bad);
        win_set_color(bad, WA_ALL, 1, 2, 0);
        win_print_at(bad, 0, 0, "stale");
        win_move(bad, 5, 5, WIN_BOTTOM);
        win_close(bad);
    }
    EXPECT_EQ(wt::stack_depth(), 1);
    EXPECT_EQ(win_top, b);
    EXPECT_EQ(b->attr[WA_TEXT], 15);
    EXPECT_EQ(win_allocs_live(), 2);
}

TEST_F(WindowTest, CoveredAndHiddenWindowsKeepTheirCellsOffScreen) {
    Window* low = win_open(10, 5, 6, 20);
    Window* high = win_open(15, 7, 6, 20);
    win_show(low);
    win_show(high);
    // Under the upper window: goes into its buffer, not to the screen.
    const uint16_t shown_high = wt::cell(16, 8);
    win_put_cell(low, 6, 3, 'L', 0x2A);
    EXPECT_EQ(wt::cell(16, 8), shown_high);
    EXPECT_EQ(win_get_cell(low, 6, 3), 0x2A4C);
    // A lower window changed meanwhile: hiding the upper one shows the change.
    win_hide(high);
    EXPECT_EQ(high->was_hidden, 1);
    EXPECT_EQ(wt::cell(16, 8), 0x2A4C);

    // Writing a hidden window touches no video memory and no port.
    pc::reset_port_counts();
    const wt::Screen before = wt::snapshot();
    win_put_cell(high, 1, 1, 'H', 0x4E);
    EXPECT_EQ(wt::snapshot(), before);
    EXPECT_EQ(pc::port_reads(0x3DA), 0u);
    win_show(high);
    EXPECT_EQ(wt::cell(16, 8), 0x4E48);

    // Showing a shown window and hiding a hidden one change nothing.
    const wt::Screen now = wt::snapshot();
    win_show(high);
    EXPECT_EQ(wt::snapshot(), now);
    win_hide(high);
    const wt::Screen hidden = wt::snapshot();
    win_hide(high);
    EXPECT_EQ(wt::snapshot(), hidden);
}

// Video memory accesses since the last call: on colour each one waits for two
// retraces of two status reads.
uint64_t accesses() {
    const uint64_t n = pc::port_reads(0x3DA) / 4;
    pc::reset_port_counts();
    return n;
}

TEST_F(WindowTest, ScreenCellsTakeTwoRetraceWaitsOnColourAndNoneOnMono) {
    for (bool mono : {false, true}) {
        start(mono);
        Window* win = win_open(0, 0, 5, 10);
        pc::reset_port_counts();
        win_show(win);
        const uint64_t reads = pc::port_reads(0x3DA);
        if (mono) {
            EXPECT_EQ(win_segment, SEG_MONO_TEXT);
            EXPECT_EQ(reads, 0u);
        } else {
            // 50 cells read and written, two bytes each, one wait per byte.
            EXPECT_EQ(reads, 50u * 2 * 2 * 2);
        }
        win_close(win);
    }
}

TEST_F(WindowTest, ShowReadsAndWritesEachScreenCellOnceAndCloseOnlyWritesBack) {
    const wt::Screen background = wt::snapshot();
    Window* low = win_open(0, 0, 5, 10);     // 50 cells
    Window* high = win_open(6, 2, 4, 10);    // 40 cells, 12 of them over low
    Window* other = win_open(30, 10, 3, 8);  // never shown
    pc::reset_port_counts();
    win_show(low);
    EXPECT_EQ(accesses(), 2u * 50);
    win_show(high);
    EXPECT_EQ(accesses(), 2u * 40);
    win_print_at(low, 0, 0, "under");
    accesses();

    // Closing the lower window writes what it covers where its picture is:
    // its 38 cells on the screen, and the 12 under high into high's buffer.
    win_close(low);
    EXPECT_EQ(accesses(), 38u);
    win_close(other);
    EXPECT_EQ(accesses(), 0u);
    win_close(high);
    EXPECT_EQ(accesses(), 40u);
    EXPECT_EQ(wt::snapshot(), background);
}

TEST_F(WindowTest, MoveKeepsPictureAndPlacesWindowInTheStack) {
    const wt::Screen background = wt::snapshot();
    for (int placement : {WIN_KEEP, WIN_TOP, WIN_BOTTOM, 7}) {
        SCOPED_TRACE(placement);
        Window* a = win_open(0, 0, 5, 12);
        Window* b = win_open(4, 2, 6, 14);
        Window* c = win_open(40, 10, 4, 10);
        win_show(a);
        win_show(b);
        win_show(c);
        win_set_title(b, " B ");
        win_set_color(b, WA_TEXT, 1, 14, 0);
        win_print_at(b, 1, 1, "moved");
        b->sel = 3;
        const Window before = *b;
        Window* handle = b;

        win_move(b, 5, 2, placement);
        EXPECT_EQ(b, handle);
        EXPECT_EQ(b->col, 9);
        EXPECT_EQ(b->row, 4);
        EXPECT_EQ(b->shown, 1);
        EXPECT_EQ(b->sel, 1);
        EXPECT_EQ(b->title, before.title);
        EXPECT_EQ(b->attr[WA_TEXT], before.attr[WA_TEXT]);
        EXPECT_EQ(b->cur_col, before.cur_col);
        EXPECT_EQ(wt::ch_at(9 + 2, 4 + 2), 'm');
        EXPECT_EQ(wt::attr_at(9 + 2, 4 + 2), 0x1E);
        EXPECT_EQ(wt::ch_at(9 + 5, 4), ' ');  // title " B " centred in 12 columns
        EXPECT_EQ(wt::ch_at(9 + 6, 4), 'B');
        // Old place: what was beneath (the background, or window a).
        EXPECT_EQ(wt::cell(13, 2), background[2 * 80 + 13]);

        Window* order[3];
        if (placement == WIN_KEEP) {
            order[0] = a, order[1] = b, order[2] = c;
        } else if (placement == WIN_TOP) {
            order[0] = a, order[1] = c, order[2] = b;
        } else {
            order[0] = b, order[1] = a, order[2] = c;
        }
        Window* w = win_bottom;
        for (Window* want : order) {
            ASSERT_EQ(w, want);
            w = w->above;
        }
        EXPECT_EQ(win_allocs_live(), 6);
        win_close_all();
        EXPECT_EQ(wt::snapshot(), background);
        EXPECT_EQ(win_bottom, nullptr);
        EXPECT_EQ(win_top, nullptr);
    }
}

TEST_F(WindowTest, MoveShowsHiddenWindowAndStopsAtTheEdge) {
    Window* win = win_open(60, 20, 4, 15);
    win_move(win, 30, 30, WIN_KEEP);
    EXPECT_EQ(win->shown, 1);
    EXPECT_EQ(win->col, 65);
    EXPECT_EQ(win->row, 21);
    EXPECT_EQ(wt::ch_at(65, 21), 0xDA);
    EXPECT_EQ(wt::ch_at(79, 24), 0xD9);
}

TEST_F(WindowTest, AllocationFailureOpensNothing) {
    const wt::Screen before = wt::snapshot();
    for (int budget : {0, 1}) {  // the record, then the buffer
        win_fail_allocs_after(budget);
        EXPECT_EQ(win_open(5, 5, 5, 10), nullptr);
        EXPECT_EQ(win_top, nullptr);
        EXPECT_EQ(win_allocs_live(), 0);
    }
    EXPECT_EQ(wt::snapshot(), before);

    // A move without memory leaves the window where it was.
    win_fail_allocs_after(-1);
    Window* win = win_open(5, 5, 5, 10);
    win_show(win);
    const wt::Screen shown = wt::snapshot();
    win_fail_allocs_after(1);
    win_move(win, 10, 10, WIN_TOP);
    EXPECT_EQ(win->col, 5);
    EXPECT_EQ(wt::snapshot(), shown);
    EXPECT_EQ(win_allocs_live(), 2);
}

TEST_F(WindowTest, DegenerateSizesStayInsideTheirBuffers) {
    // 1 x 1, 2 x 2, 1 x 80, full screen: draw, write, scroll, move, close.
    const int sizes[][2] = {{1, 1}, {2, 2}, {1, 80}, {25, 1}, {25, 80}, {2, 80}, {3, 3}};
    const wt::Screen before = wt::snapshot();
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        Window* win = win_open(78, 23, s[0], s[1]);
        ASSERT_NE(win, nullptr);
        win_set_title(win, "a title far longer than any window could ever hold on screen");
        win_show(win);
        win_printf(win, "text\twithout\rline ends %d", 42);
        for (int k = 0; k < 30; ++k) win_putc(win, '\n');
        win_gotoxy(win, 0, win->height - 2);
        win_printf(win, "bottom\nafter\n");
        win_scroll(win, K_DOWN);
        win_mark_line(win, 0x70);
        win_put_cell(win, -1, 0, 'x', 7);
        win_put_cell(win, win->width, win->height, 'x', 7);
        win_set_style(win, 9);
        win_move(win, -3, -3, WIN_BOTTOM);
        win_close(win);
        EXPECT_EQ(wt::snapshot(), before);
        EXPECT_EQ(win_allocs_live(), 0);
    }
}

}  // namespace
