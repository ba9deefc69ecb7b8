// Video and keyboard primitives on the headless PC.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "support/support.h"

namespace {

// Each test starts from a fresh colour machine. reset_pc comes before scr_detect because the
// detected mode and segment depend on the machine's video mode. The hot key variables are globals
// that a test may leave set, so they are cleared here too.
class Screen : public ::testing::Test {
   protected:
    void SetUp() override {
        qt::reset_pc();
        scr_detect();
        kbd_hot_key = 0;
        kbd_hot_handler = nullptr;
        kbd_in_hot_handler = 0;
    }
};

// A key word with a zero low byte comes back as its scan code plus 128: 0x3B00 gives 59 + 128 =
// 187. Any other word gives its low byte, and 0x81 must stay 129 rather than turn negative.
TEST_F(Screen, KeyCodesFoldExtendedKeys) {
    struct Case {
        const char* keys;
        int16_t code;
    } cases[] = {{"<0x3b00>", 187}, {"<Up>", 200}, {"<F9>", 195},   {"<Del>", 211},
                 {"a", 97},         {"<Esc>", 27}, {"<Enter>", 13}, {"<0x0081>", 0x81}};
    for (const Case& c : cases) {
        qt::push_keys(c.keys);
        EXPECT_EQ(kbd_getkey(), c.code) << c.keys;
    }
}

int handler_runs = 0;
int16_t nested_key = 0;
// Reads a key while the hot handler is still running, which is how the test sees that the hot key
// does not start the handler again.
void help_handler() {
    ++handler_runs;
    nested_key = kbd_getkey();  // F1 inside the handler comes back as a key
}

TEST_F(Screen, ScrollLockIsOneBitOfTheShiftFlags) {
    struct Case {
        uint8_t flags;
        bool on;
    } cases[] = {{0x00, false}, {0x10, true}, {0xEF, false}, {0xFF, true}};
    for (const Case& c : cases) {
        pokeb(BDA_SEGMENT, BDA_SHIFT_FLAGS, c.flags);
        EXPECT_EQ(kbd_scroll_lock() != 0, c.on) << int(c.flags);
    }
    // One INT 16h function 02h call for each of the four cases. Nothing resets the counts here, so
    // this relies on SetUp leaving them at zero.
    EXPECT_EQ(pc::int_count(0x16, 0x02), 4u);
}

TEST_F(Screen, HotKeyRunsItsHandlerOnce) {
    kbd_hot_key = K_F1;
    qt::push_keys("<F1>x");
    EXPECT_EQ(kbd_getkey(), K_F1) << "no handler: F1 is an ordinary key";
    EXPECT_EQ(kbd_getkey(), 'x');

    handler_runs = 0;
    kbd_hot_handler = help_handler;
    // The first F1 starts the handler, the handler's own kbd_getkey takes the second, and the
    // outer call goes on to return 'y'.
    qt::push_keys("<F1><F1>y");
    EXPECT_EQ(kbd_getkey(), 'y');
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(nested_key, K_F1);
    EXPECT_EQ(kbd_in_hot_handler, 0);
}

// A keyboard that answers after a few idle calls.
class SlowKeyboard : public pc::Backend {
   public:
    int waits = 0;
    void start() override {}
    void show(const pc::Screen&) override {}
    // Calls with a zero timeout are not counted. The third real wait queues scan code 1Eh with
    // character 61h, the letter 'a'.
    bool wait_keys(int timeout_ms) override {
        if (timeout_ms != 0 && ++waits == 3) pc::push_key(0x1E61);
        return true;
    }
    void suspend() override {}
    void resume() override {}
    void beep() override {}
    bool owns_stdout() const override { return false; }
    int colours() const override { return 16; }
};

TEST_F(Screen, IdleCallOncePerPoll) {
    pc::set_backend(new SlowKeyboard);
    pc::reset_int_counts();
    EXPECT_EQ(kbd_getkey(), 'a');
    // Three empty polls each make one idle call. The fourth status check finds the key, and a
    // single read then takes it.
    EXPECT_EQ(pc::int_count(0x28, 0), 3u);
    EXPECT_EQ(pc::int_count(0x16, 0x01), 4u);
    EXPECT_EQ(pc::int_count(0x16, 0x00), 1u);
}

TEST_F(Screen, AttributesAndTheMonochromeRule) {
    struct Case {
        int fg, bg, extra;
        // In colour the value is fg + 16 * bg + extra: 6 + 16 + 8 = 0x1E. In mono, 0 on 7 stays
        // reverse, the other pairs become 7 on 0, and extra is kept: 7 + 8 = 0x0F.
        int16_t colour, mono;
    } cases[] = {{6, 1, 8, 0x1E, 0x0F},
                 {0, 7, 0, 0x70, 0x70},
                 {7, 0, 0x80, 0x87, 0x87},
                 {4, 2, 0, 0x24, 0x07}};
    for (const Case& c : cases) {
        scr_mono = 0;
        scr_set_attr(c.fg, c.bg, c.extra);
        EXPECT_EQ(scr_attr, c.colour);
        scr_mono = 1;
        scr_set_attr(c.fg, c.bg, c.extra);
        EXPECT_EQ(scr_attr, c.mono);
    }
}

TEST_F(Screen, CellsAndTheRetraceWait) {
    pc::reset_port_counts();
    vid_poke(SEG_MONO_TEXT, 10, 0x1E41);
    EXPECT_EQ(vid_peek(SEG_MONO_TEXT, 10), 0x1E41);
    EXPECT_EQ(pc::port_reads(0x3DA), 0u);
    vid_poke(SEG_COLOUR_TEXT, 10, 0x7042);
    // The offset counts bytes, so 10 is the sixth cell: the character is the low byte, the
    // attribute the high byte after it.
    EXPECT_EQ(peekb(0xB800, 10), 0x42);
    EXPECT_EQ(peekb(0xB800, 11), 0x70);
    EXPECT_EQ(pc::port_reads(0x3DA), 4u) << "two retrace waits of two reads";
    EXPECT_EQ(vid_peek(SEG_COLOUR_TEXT, 10), 0x7042);
}

TEST_F(Screen, DirectWriterClearAndCursor) {
    scr_set_attr(6, 1, 8);
    scr_puts_at("ABC", 78, 3);  // no clipping: the third lands on the next row
    qt::Dump d = qt::screen();
    EXPECT_EQ(d.text_at(78, 3, 3), "ABC");
    EXPECT_EQ(d.ch[4][0], 'C');
    EXPECT_EQ(d.attr[4][0], 0x1E);

    scr_gotoxy(12, 7);
    int16_t col = 0, row = 0;
    scr_getxy(&col, &row);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 7);
    // Clearing uses attribute 7 although 0x1E is still the current one, and it brings the cursor
    // home from (12, 7).
    scr_clear();
    d = qt::screen();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_TRUE(d.ch[r][c] == ' ' && d.attr[r][c] == 7);
    EXPECT_EQ(d.cur_col, 0);
    EXPECT_EQ(d.cur_row, 0);

    scr_set_cursor(CURSOR_BLOCK);
    int16_t old = scr_hide_cursor();
    EXPECT_EQ(qt::screen().shape, CURSOR_OFF);
    scr_set_cursor(static_cast<uint16_t>(old));
    EXPECT_EQ(qt::screen().shape, CURSOR_BLOCK);
}

TEST_F(Screen, DetectsTheAdapter) {
    EXPECT_EQ(scr_mono, 0);
    EXPECT_EQ(scr_segment, SEG_COLOUR_TEXT);
    // The detected values are kept in globals, so a change of machine shows only after another
    // scr_detect.
    qt::reset_pc(true);
    scr_detect();
    EXPECT_EQ(scr_video_mode(), 7);
    EXPECT_EQ(scr_mono, 1);
    EXPECT_EQ(scr_segment, SEG_MONO_TEXT);
}

}  // namespace
