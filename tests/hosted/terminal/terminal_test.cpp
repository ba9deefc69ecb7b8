// The terminal display on a pseudo-terminal: the program under test runs in
// a child whose controlling terminal is the pty; the test reads what it
// sends to the terminal and types at it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/terminal/terminal_style.h"
#include "pty.h"
#include "screen/screen.h"
#include "support/support.h"

namespace {

using namespace ptyt;

// Writes `text` into video memory (colour, or `segment`) from (col, row)
// on, each character with attribute `attr`.
void put(int col, int row, const char* text, uint8_t attr, uint16_t segment = 0xB800) {
    for (int i = 0; text[i]; ++i) {
        uint16_t off = static_cast<uint16_t>(row * 160 + (col + i) * 2);
        pokeb(segment, off, static_cast<uint8_t>(text[i]));
        pokeb(segment, static_cast<uint16_t>(off + 1), attr);
    }
}

// A menu-like screen: black, with yellow-on-blue bars of text, and a row
// of control codes and others.
void paint_menu() {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            pokeb(0xB800, static_cast<uint16_t>(r * 160 + c * 2), ' ');
            pokeb(0xB800, static_cast<uint16_t>(r * 160 + c * 2 + 1), 0x07);
        }
    put(0, 0, "03/07/1990               Pelcor Quarlodeck              Version 1.1", 0x07);
    put(25, 2, "Terminal Test Disk", 0x1E);
    const char* letters = "ABCDEFGHIJKLMNOP";
    for (int k = 0; k < 8; ++k) {
        char label[4] = {letters[k], ' ', '-', 0};
        put(1, 4 + 2 * k, label, 0x1E);
        put(5, 4 + 2 * k, "An entry of thirty characters.", 0x1E);
        label[0] = letters[k + 8];
        put(44, 4 + 2 * k, label, 0x1E);
        put(48, 4 + 2 * k, "Another entry of the menu", 0x1E);
    }
    put(1, 21, "                                  ", 0x1E);
    put(1, 22, "PATH=C:\\MENUS\\QUARLO.CFG", 0x1E);
    put(44, 21, "Z - Reload Menu Configuration     ", 0x1E);
    put(44, 22, "    (Press after changing disks)  ", 0x1E);
    // Control codes and more, in a row of their own: glyphs, never controls.
    for (int i = 0; i < 80; ++i)
        pokeb(0xB800, static_cast<uint16_t>(23 * 160 + i * 2),
              static_cast<uint8_t>(i < 32 ? i : 0x7F + i - 32));
    put(0, 24, "Press the letter for the selection.                            (ESC exits menu)",
        0x1E);
}

void hide_cursor() {
    REGS r{};
    r.ax = 0x0100;
    r.cx = 0x2000;
    int86(0x10, &r, &r);
}

// A child that shows what `paint` puts in video memory, the cursor hidden,
// says "painted" and ends at the test's go-ahead.
std::function<void(const Child&)> shows(void (*paint)()) {
    return [paint](const Child& c) {
        hide_cursor();
        paint();
        pc::show_screen();
        c.say("painted");
        c.wait_go();
    };
}

uint16_t read_key() {
    REGS r{};
    r.ax = 0;
    int86(0x16, &r, &r);
    return r.ax;
}

// A child that says "ready", reads `count` keys and says their key words:
// "keys 1E61 4800 ...".
std::function<void(const Child&)> reads_keys(int count) {
    return [count](const Child& c) {
        hide_cursor();
        c.say("ready");
        std::string line = "keys";
        for (int i = 0; i < count; ++i) {
            char word[8];
            std::snprintf(word, sizeof word, " %04X", read_key());
            line += word;
        }
        c.say(line);
    };
}

// Control bytes other than those of cursor movement and escape sequences.
int stray_controls(const std::string& out) {
    int n = 0;
    for (unsigned char c : out)
        if ((c < 0x20 && c != 0x1B && c != '\r' && c != '\n' && c != '\b' && c != '\t') ||
            c == 0x7F)
            ++n;
    return n;
}

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

TEST(TerminalPty, PaintsOnceThenSendsOnlyChanges) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            shows(paint_menu)(c);
            pc::show_screen();  // nothing changed
            c.say("same");
            c.wait_go();
            paint_menu();  // rewritten with the same contents
            pc::show_screen();
            c.say("rewritten");
            c.wait_go();
            pokeb(0xB800, 2 * 160 + 25 * 2, 'X');
            pc::show_screen();
            c.say("one cell");
            c.wait_go();
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "painted");
    std::string first = pty.take();
    EXPECT_EQ(pty.vt().text(25, 2, 18), "Terminal Test Disk");
    EXPECT_EQ(pty.vt().cell(1, 23).ch, U'\u263A');   // 01h as its glyph
    EXPECT_EQ(pty.vt().cell(32, 23).ch, U'\u2302');  // 7Fh as its glyph
    EXPECT_EQ(stray_controls(first), 0) << testing::PrintToString(first);
    RecordProperty("first_paint_bytes", int(first.size()));
    std::printf("first paint of the menu screen: %zu bytes\n", first.size());
    if (std::getenv("QUARLO_SHOW_BYTES"))
        std::printf("%s\n", testing::PrintToString(first).c_str());
    EXPECT_LT(first.size(), 3000u);

    pty.go();
    ASSERT_EQ(pty.report(), "same");
    EXPECT_EQ(pty.take(), "");
    pty.go();
    ASSERT_EQ(pty.report(), "rewritten");
    EXPECT_EQ(pty.take(), "");
    pty.go();
    ASSERT_EQ(pty.report(), "one cell");
    std::string one = pty.take();
    EXPECT_EQ(pty.vt().text(25, 2, 18), "Xerminal Test Disk") << testing::PrintToString(one);
    EXPECT_LT(one.size(), 40u) << testing::PrintToString(one);
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(TerminalPty, KeysArriveAsBiosWordsInOrder) {
    qt::TempDir dir;
    Pty pty(reads_keys(9), env_for(dir, "xterm", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "ready");
    // Ctrl+C and Ctrl+S are keys, not signals or flow control.
    pty.type("a\x1b[A\x03\x13\xc3\xa9\x1bOP\x1b[21~");
    pty.type("\x1b");  // a lone Esc, then Alt+X after the delay
    usleep(100 * 1000);
    pty.type("\x1bx");
    EXPECT_EQ(pty.report(), "keys 1E61 4800 2E03 1F13 0082 3B00 4400 011B 2D00");
    EXPECT_EQ(pty.wait_exit(), 0);
}

// Keys as the terminal's description names them, where they are not one of
// the forms known without it.
TEST(TerminalPty, KeysOfTheDescriptionArrive) {
    const struct {
        const char* term;
        const char* typed;
        const char* keys;
    } cases[] = {{"sun", "\x1b[224z\x1b[214z", "3B00 4700"},  // F1, Home
                 {"vt52",
                  "\x1b"
                  "A\x1bP",
                  "4800 3B00"},                           // Up, F1
                 {"wy60", "\x01@\r\x1bW", "3B00 5300"}};  // F1, Delete
    for (const auto& k : cases) {
        qt::TempDir dir;
        Pty pty(reads_keys(2), env_for(dir, k.term, "C"));
        ASSERT_EQ(pty.report(), "ready") << k.term;
        pty.type(k.typed);
        EXPECT_EQ(pty.report(), std::string("keys ") + k.keys) << k.term;
        EXPECT_EQ(pty.wait_exit(), 0) << k.term;
    }
}

void mouse_call(uint16_t function) {
    REGS r{};
    r.ax = function;
    int86(0x33, &r, &r);
}

// A click and a key that arrive in one read both count, the click first.
TEST(TerminalPty, ClickThenKeyInOneRead) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            paint_menu();
            c.say("ready");
            std::string keys = "keys";
            for (int i = 0; i < 2; i++)
                keys += " " + std::to_string(
                                  kbd_getkey_or_click([](int, int) -> int16_t { return 'A'; }));
            c.say(keys);
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "ready");
    pty.type("\x1b[<0;21;5M\x1b[<0;21;5mx");
    EXPECT_EQ(pty.report(10000), "keys 65 120");
    EXPECT_EQ(pty.wait_exit(), 0);
}

// Mouse reports go on while the program waits with the pointer shown and off
// at the end; hiding and showing it between two waits sends nothing.
TEST(TerminalPty, MouseReportsFollowTheWaitsNotEachCall) {
    const std::string on = "\x1b[?1000h\x1b[?1006h", off = "\x1b[?1006l\x1b[?1000l";
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            paint_menu();
            mouse_call(0x0000);
            mouse_call(0x0001);
            read_key();
            mouse_call(0x0002);
            mouse_call(0x0001);
            c.say("between");
            read_key();
            mouse_call(0x0002);
            c.say("end");
            c.wait_go();
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    pty.type("a");
    ASSERT_EQ(pty.report(), "between");
    const std::string first = pty.take();
    EXPECT_TRUE(contains(first, on)) << testing::PrintToString(first);
    EXPECT_FALSE(contains(first, off)) << testing::PrintToString(first);
    pty.type("b");
    ASSERT_EQ(pty.report(), "end");
    EXPECT_EQ(pty.take(), "");
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
    EXPECT_TRUE(contains(pty.take(), off));
}

TEST(TerminalPty, RawWhileShownAndRestoredForAChildAndAtTheEnd) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            shows(paint_menu)(c);
            pc::backend()->suspend();
            c.say("suspended");
            c.wait_go();
            pc::backend()->resume();
            pc::show_screen();  // unchanged: what the child wrote stays
            c.say("resumed");
            c.wait_go();
            pokeb(0xB800, 0, 'X');
            pc::show_screen();
            c.say("changed");
            c.wait_go();
            pc::shutdown();  // the exit path
            int pending = -1;
            ::ioctl(0, FIONREAD, &pending);
            c.say("pending " + std::to_string(pending));
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    const struct termios normal = pty.initial();
    ASSERT_TRUE(normal.c_lflag & ICANON);
    ASSERT_EQ(pty.report(), "painted");
    struct termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
    pty.take();
    EXPECT_TRUE(pty.vt().alternate());

    pty.go();
    ASSERT_EQ(pty.report(), "suspended");
    struct termios cooked = pty.modes();
    EXPECT_EQ(cooked.c_lflag, normal.c_lflag);
    EXPECT_EQ(cooked.c_iflag, normal.c_iflag);
    EXPECT_EQ(cooked.c_oflag, normal.c_oflag);
    // The child writes on the screen that shows video memory, cursor shown.
    pty.take();
    EXPECT_TRUE(pty.vt().alternate());
    EXPECT_TRUE(pty.vt().cursor_visible());
    EXPECT_EQ(pty.vt().text(25, 2, 18), "Terminal Test Disk");

    pty.go();
    ASSERT_EQ(pty.report(), "resumed");
    EXPECT_FALSE(pty.modes().c_lflag & ICANON);
    EXPECT_FALSE(contains(pty.take(), "Terminal Test Disk"));
    pty.go();
    ASSERT_EQ(pty.report(), "changed");
    std::string back = pty.take();
    EXPECT_TRUE(contains(back, "\x1b[?1049h"));
    EXPECT_TRUE(contains(back, "Terminal Test Disk"));  // repainted in full

    pty.type("typed ahead");  // never read: must not reach the shell
    ASSERT_TRUE(pty.typed_arrived(11));
    pty.go();
    EXPECT_EQ(pty.report(), "pending 0");
    EXPECT_EQ(pty.wait_exit(), 0);
    EXPECT_FALSE(pty.vt().alternate());
    EXPECT_TRUE(pty.vt().cursor_visible());
    struct termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, normal.c_lflag);
    EXPECT_EQ(after.c_iflag, normal.c_iflag);
}

TEST(TerminalPty, SmallTerminalGetsANoticeAndTheScreenComesBack) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            hide_cursor();
            paint_menu();
            c.say("ready");
            read_key();  // waits: resizes are handled while waiting
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "ready");
    EXPECT_TRUE(contains(pty.take(), "Terminal Test Disk"));
    pty.resize(60, 20);
    pty.take(300);
    std::string notice;
    for (const std::string& line : pc::notice_lines(60, 20)) notice += line + "\n";
    notice.pop_back();
    EXPECT_EQ(pty.vt().picture(), notice);
    pty.resize(100, 30);
    pty.take(300);
    EXPECT_EQ(pty.vt().text(35, 4, 18), "Terminal Test Disk");  // centred
    EXPECT_EQ(pty.vt().text(10, 26, 35), "Press the letter for the selection.");
    EXPECT_EQ(pty.vt().text(0, 0, 10), std::string(10, ' '));
    pty.resize(80, 24);  // one blank row left out
    pty.take(300);
    EXPECT_EQ(pty.vt().text(25, 2, 18), "Terminal Test Disk");
    EXPECT_EQ(pty.vt().text(0, 23, 35), "Press the letter for the selection.");
    pty.resize(121, 41);
    pty.take(300);
    EXPECT_EQ(pty.vt().text(45, 10, 18), "Terminal Test Disk");  // centred again
    pty.type("q");
    EXPECT_EQ(pty.wait_exit(), 0);
}

// The screen centred on a larger terminal, or with one blank row left out on
// 24 rows: drawing and clicks go through the same place. Every cell of the
// screen has the PC's colours (grey on black too); the cells around it keep
// the terminal's own.
TEST(TerminalPty, ScreenPlacedOnTheTerminalAndClicksMapThroughIt) {
    struct Case {
        int cols, rows;
        int left, top;             // where PC cell (0, 0) shows
        int click_col, click_row;  // a terminal cell, from 0
        int pc_col, pc_row;        // the PC cell it lands on
    };
    const Case cases[] = {
        {100, 30, 10, 2, 15, 6, 5, 4},
        {80, 24, 0, 0, 50, 22, 50, 23},  // PC row 20 is left out
        {120, 24, 20, 0, 70, 19, 50, 19},
        {80, 25, 0, 0, 79, 24, 79, 24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cols) + " x " + std::to_string(k.rows));
        qt::TempDir dir;
        Pty pty(
            [](const Child& c) {
                hide_cursor();
                paint_menu();
                mouse_call(0x0000);
                mouse_call(0x0001);
                c.say("ready");
                for (;;) {
                    REGS r{};
                    int86(0x28, &r, &r);
                    r.ax = 0x0005;
                    r.bx = 0;
                    int86(0x33, &r, &r);
                    if (r.bx == 0) continue;
                    c.say("press " + std::to_string(r.cx / 8) + " " + std::to_string(r.dx / 8) +
                          " of " + std::to_string(r.bx));
                    return;
                }
            },
            env_for(dir, "xterm-256color", "C.UTF-8"), k.cols, k.rows);
        ASSERT_EQ(pty.report(), "ready");
        pty.take();
        const vt::Screen& vt = pty.vt();
        EXPECT_EQ(vt.text(k.left + 25, k.top + 2, 18), "Terminal Test Disk");
        int bottom = k.top + (k.rows == 24 ? 23 : 24);
        EXPECT_EQ(vt.text(k.left, bottom, 35), "Press the letter for the selection.");
        if (k.rows == 24) {
            EXPECT_EQ(vt.text(k.left + 44, 20, 29), "Z - Reload Menu Configuration");
        }
        vt::Cell grey = vt.cell(k.left + 70, k.top);  // attribute 07h
        EXPECT_EQ(std::make_pair(grey.fg, grey.bg), std::make_pair(7, 0));
        vt::Cell bar = vt.cell(k.left + 1, k.top + 24 - (k.rows == 24));
        EXPECT_EQ(std::make_pair(bar.fg, bar.bg), std::make_pair(11, 4));
        if (k.left > 0) {
            vt::Cell outside = vt.cell(k.left - 1, k.top + 2);
            EXPECT_EQ(std::make_pair(outside.fg, outside.bg), std::make_pair(-1, -1));
        }
        // A click beside the screen (where there is any) goes nowhere; the
        // next lands on its PC cell.
        if (k.left > 0) pty.type("\x1b[<0;1;1M\x1b[<0;1;1m");
        pty.type("\x1b[<0;" + std::to_string(k.click_col + 1) + ";" +
                 std::to_string(k.click_row + 1) + "M");
        EXPECT_EQ(pty.report(),
                  "press " + std::to_string(k.pc_col) + " " + std::to_string(k.pc_row) + " of 1");
        EXPECT_EQ(pty.wait_exit(), 0);
    }
}

// Without colours (NO_COLOR) every cell keeps following the terminal.
TEST(TerminalPty, WithoutColoursCellsFollowTheTerminal) {
    qt::TempDir dir;
    std::vector<std::string> env = env_for(dir, "xterm-256color", "C.UTF-8", "auto");
    env.push_back("NO_COLOR=1");
    Pty pty(shows([] {
                put(0, 0, "M", 0x07, 0xB000);
                put(1, 0, "R", 0x70, 0xB000);
            }),
            env);
    ASSERT_EQ(pty.report(), "painted");
    pty.take();
    for (int col : {0, 1, 40}) {
        vt::Cell cell = pty.vt().cell(col, 0);
        EXPECT_EQ(std::make_pair(cell.fg, cell.bg), std::make_pair(-1, -1)) << col;
    }
    EXPECT_TRUE(pty.vt().cell(1, 0).reverse);
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(TerminalPty, SigtermWhileWaitingRestoresTheTerminal) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            hide_cursor();
            paint_menu();
            c.say("ready");
            read_key();
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "ready");
    pty.take();
    ::kill(pty.pid(), SIGTERM);
    EXPECT_EQ(pty.wait_exit(), 128 + SIGTERM);
    pty.take();
    EXPECT_FALSE(pty.vt().alternate());
    EXPECT_TRUE(pty.vt().cursor_visible());
    struct termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, pty.initial().c_lflag);
    EXPECT_EQ(after.c_iflag, pty.initial().c_iflag);
}

TEST(TerminalPty, HangUpEndsTheProgramInsteadOfSpinning) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            ::signal(SIGHUP, SIG_IGN);  // only the end of input is left to notice
            hide_cursor();
            c.say("ready");
            read_key();
            c.say("returned");
        },
        env_for(dir, "xterm-256color", "C.UTF-8"));
    ASSERT_EQ(pty.report(), "ready");
    pty.take();
    pty.close_master();
    int status = pty.wait_exit(5000);
    EXPECT_NE(status, -1) << "still running after the terminal went away";
    EXPECT_NE(status, 0);
}

TEST(TerminalPty, LinesStayLinesWithoutUnicode) {
    qt::TempDir dir;
    Pty pty(shows([] {
                const uint8_t box[] = {0xC9, 0xCD, 0xCD, 0xBB, 0xDA, 0xC4, 0xBF, 0xB3, 0x82, 0x01};
                for (size_t i = 0; i < sizeof box; ++i)
                    pokeb(0xB800, static_cast<uint16_t>(i * 2), box[i]);
            }),
            env_for(dir, "xterm", "C"));
    ASSERT_EQ(pty.report(), "painted");
    std::string out = pty.take();
    for (unsigned char ch : out) ASSERT_LT(ch, 0x80) << testing::PrintToString(out);
    // Double and single frames alike in the terminal's line-drawing set.
    EXPECT_EQ(pty.vt().text(0, 0, 9), "┌──┐┌─┐│e") << testing::PrintToString(out);
    EXPECT_EQ(stray_controls(out), 0);
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(TerminalPty, AUtf8LocaleThatIsNotInstalledStillGetsGlyphs) {
    qt::TempDir dir;
    Pty pty(shows([] { pokeb(0xB800, 0, 0xC9); }), env_for(dir, "xterm", "xx_XX.UTF-8"));
    ASSERT_EQ(pty.report(), "painted");
    pty.take();
    EXPECT_EQ(pty.vt().cell(0, 0).ch, U'\u2554');  // C9h
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(TerminalPty, UnsetOrDumbTerminalTypeStillShowsTheScreen) {
    for (const char* term : {"", "dumb", "no-such-terminal"}) {
        qt::TempDir dir;
        Pty pty(
            [](const Child& c) {
                hide_cursor();
                pokeb(0xB000, 0, 'M');  // a terminal without colours gets mode 7
                pc::show_screen();
                REGS r{};
                r.ax = 0x0F00;
                int86(0x10, &r, &r);
                c.say("mode " + std::to_string(r.ax & 0xFF));
                c.wait_go();
            },
            env_for(dir, term, "C.UTF-8", "auto"));
        EXPECT_EQ(pty.report(), "mode 7") << term;
        pty.take();
        EXPECT_EQ(pty.vt().cell(0, 0).ch, U'M') << term;
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0) << term;
    }
}

// A terminal that wraps as soon as its last cell is written (am without
// xenl, as "ansi" and "sun" have it) still shows that cell, and never
// scrolls: it is written one to the left and the cell before it inserted.
TEST(TerminalPty, TheLastCellOfATerminalThatWrapsAtOnceIsShown) {
    for (const char* term : {"ansi", "sun"}) {
        qt::TempDir dir;
        Pty pty(
            [](const Child& c) {
                hide_cursor();
                paint_menu();
                pokeb(0xB800, 24 * 160 + 79 * 2, '#');
                pc::show_screen();
                c.say("painted");
                c.wait_go();
                pokeb(0xB800, 24 * 160 + 79 * 2, '!');  // the last cell alone
                pc::show_screen();
                c.say("changed");
                c.wait_go();
            },
            env_for(dir, term, "C.UTF-8"));
        ASSERT_EQ(pty.report(), "painted") << term;
        pty.take();
        const std::string bottom =
            "Press the letter for the selection.                            (ESC exits menu)#";
        EXPECT_EQ(pty.vt().text(0, 24, 80), bottom) << term;
        EXPECT_EQ(pty.vt().text(0, 0, 10), "03/07/1990") << term;  // nothing scrolled
        pty.go();
        ASSERT_EQ(pty.report(), "changed") << term;
        pty.take();
        EXPECT_EQ(pty.vt().text(60, 24, 20), "   (ESC exits menu)!") << term;
        EXPECT_EQ(pty.vt().text(0, 0, 10), "03/07/1990") << term;
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0) << term;
    }
}

// The cursor stands where the PC's does: underline for overtype, block for
// insert, in the terminal's cursor shapes where it has them (else its very
// visible cursor), and the terminal's own shape comes back at the end.
TEST(TerminalPty, CursorFollowsItsPositionAndShape) {
    const struct {
        const char* term;
        const char *underline, *block, *own;
    } cases[] = {{"xterm", "\x1b[3 q", "\x1b[1 q", "\x1b[2 q"},
                 {"vte-256color", "\x1b[3 q", "\x1b[1 q", "\x1b[1 q"},
                 {"screen", "", "\x1b[34l", ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.term);
        qt::TempDir dir;
        Pty pty(
            [](const Child& c) {
                REGS r{};
                for (uint16_t shape : {uint16_t(0x0607), uint16_t(0x0106), uint16_t(0x2000)}) {
                    r.ax = 0x0100;
                    r.cx = shape;
                    int86(0x10, &r, &r);
                    r.ax = 0x0200;
                    r.dx = 0x050A;  // row 5, column 10
                    int86(0x10, &r, &r);
                    pc::show_screen();
                    c.say("shape");
                    c.wait_go();
                }
                r.ax = 0x0100;
                r.cx = 0x0106;
                int86(0x10, &r, &r);
                pc::show_screen();
                pc::shutdown();
            },
            env_for(dir, k.term, "C.UTF-8"));
        ASSERT_EQ(pty.report(), "shape");
        const std::string underline = pty.take();
        EXPECT_TRUE(contains(underline, k.underline));
        EXPECT_TRUE(pty.vt().cursor_visible());
        EXPECT_EQ(pty.vt().cursor_col(), 10);
        EXPECT_EQ(pty.vt().cursor_row(), 5);
        pty.go();
        ASSERT_EQ(pty.report(), "shape");
        EXPECT_TRUE(contains(pty.take(), k.block));
        pty.go();
        ASSERT_EQ(pty.report(), "shape");
        pty.take();
        EXPECT_FALSE(pty.vt().cursor_visible());
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0);
        const std::string end = pty.take();
        if (*k.own) {
            ASSERT_TRUE(contains(end, k.own));
            // The last shape is the terminal's.
            EXPECT_TRUE(std::string(k.own) == k.block || end.rfind(k.block) < end.rfind(k.own));
        }
    }
}

// Whatever a child leaves in the terminal (a scroll region, attributes, the
// line-drawing set), the screen after it is the whole of video memory.
TEST(TerminalPty, WhatAChildLeavesInTheTerminalIsForgotten) {
    for (const char* left : {"\x1b[3;10r", "\x1b[1;4;7m\x1b(0"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(left)));
        qt::TempDir dir;
        Pty pty(
            [left](const Child& c) {
                hide_cursor();
                paint_menu();
                pc::show_screen();
                pc::backend()->suspend();
                (void)!::write(1, left, std::strlen(left));
                pc::backend()->resume();
                pokeb(0xB800, 0, 'X');
                pc::show_screen();
                c.say("back");
                c.wait_go();
            },
            env_for(dir, "xterm-256color", "C.UTF-8"));
        ASSERT_EQ(pty.report(), "back");
        pty.take();
        const vt::Screen& vt = pty.vt();
        EXPECT_EQ(vt.text(0, 0, 10), "X3/07/1990");
        EXPECT_EQ(vt.text(25, 2, 18), "Terminal Test Disk");
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(vt.text(1, 4 + 2 * k, 34),
                      std::string(1, char('A' + k)) + " - An entry of thirty characters.")
                << k;
            EXPECT_EQ(vt.text(1, 5 + 2 * k, 3), "   ") << k;
        }
        EXPECT_EQ(vt.text(1, 22, 24), "PATH=C:\\MENUS\\QUARLO.CFG");
        const vt::Cell entry = vt.cell(5, 4);
        EXPECT_EQ(entry.bg, 4);
        EXPECT_FALSE(entry.underline || entry.reverse);
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0);
    }
}

// Whether the terminal's line-drawing set is on after `out`, its bytes
// before each printable byte of `out`: for terminals that shift into the
// set (SO/SI) or designate it (ESC ( 0 / ESC ( B).
std::string acs_states(const std::string& out) {
    std::string states;
    bool on = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char ch = out[i];
        if (ch == '\x0e' || ch == '\x0f') {
            on = ch == '\x0e';
        } else if (ch == '\x1b' && out.compare(i, 2, "\x1b(") == 0 && i + 2 < out.size()) {
            on = out[i + 2] == '0';
            i += 2;
        } else if (ch == '\x1b') {
            while (++i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) {
            }
        } else if (ch >= 0x20 && ch < 0x7F) {
            states += on ? '1' : '0';
        }
    }
    return states;
}

// A description whose sgr0 keeps the line-drawing set: the set is left
// first, so that letters after a frame are letters.
TEST(TerminalPty, TheLineDrawingSetNeverOutlivesItsCells) {
    for (const char* term : {"xterm-color", "xterm-r6", "vt100", "xterm"}) {
        qt::TempDir dir;
        Pty pty(shows([] {
                    put(0, 0, "\xC4", 0x1F);  // ─ bold (bright white on blue)
                    put(1, 0, "quit", 0x17);
                }),
                env_for(dir, term, "C"));
        ASSERT_EQ(pty.report(), "painted") << term;
        const std::string out = pty.take();
        const size_t q = out.find("quit");
        ASSERT_NE(q, std::string::npos) << term << ": " << testing::PrintToString(out);
        const std::string states = acs_states(out.substr(0, q + 4));
        EXPECT_EQ(states.substr(states.size() - 5), "10000")
            << term << ": " << testing::PrintToString(out);
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0) << term;
    }
}

// On direct-colour terminals, colour numbers from 8 are RGB values: the
// bright colours go out as theirs, never as near-black.
TEST(TerminalPty, DirectColourTerminalsGetThePcsBrightColours) {
    for (const char* term : {"xterm-direct", "kitty-direct"}) {
        qt::TempDir dir;
        Pty pty(shows([] {
                    put(0, 0, "Y", 0x1E);  // yellow on blue
                    put(1, 0, "w", 0x47);  // grey on red
                }),
                env_for(dir, term, "C.UTF-8"));
        ASSERT_EQ(pty.report(), "painted") << term;
        // FFFF55h (libvterm reads the empty colour space of xterm's form
        // as a parameter of its own: the bytes are checked).
        EXPECT_TRUE(contains(pty.take(), ":255:255:85m")) << term;
        const vt::Cell yellow = pty.vt().cell(0, 0), grey = pty.vt().cell(1, 0);
        EXPECT_EQ(yellow.ch, U'Y') << term;
        EXPECT_EQ(yellow.bg, 4) << term;
        EXPECT_EQ(grey.fg, 7) << term;
        EXPECT_EQ(grey.bg, 1) << term;
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0) << term;
    }
}

// A cursor that cannot be hidden waits on the PC's cursor cell, not where
// drawing stopped.
TEST(TerminalPty, ACursorThatCannotBeHiddenStandsOnThePcsCursorCell) {
    qt::TempDir dir;
    Pty pty(
        [](const Child& c) {
            paint_menu();
            REGS r{};
            r.ax = 0x0200;
            r.dx = 0x0C21;  // row 12, column 33
            int86(0x10, &r, &r);
            hide_cursor();
            pc::show_screen();
            c.say("painted");
            c.wait_go();
            pokeb(0xB800, 24 * 160 + 79 * 2, '!');  // drawing ends far from it
            pc::show_screen();
            c.say("changed");
            c.wait_go();
        },
        env_for(dir, "vt100", "C"));
    for (const char* step : {"painted", "changed"}) {
        ASSERT_EQ(pty.report(), step);
        const std::string out = pty.take();
        EXPECT_FALSE(contains(out, "\x1b[?25l"));
        EXPECT_EQ(pty.vt().cursor_col(), 33) << step;
        EXPECT_EQ(pty.vt().cursor_row(), 12) << step;
        pty.go();
    }
    EXPECT_EQ(pty.wait_exit(), 0);
}

// A type without a description is named on standard error; a terminal of
// a family that follows xterm is drawn as xterm-256color, in colour.
TEST(TerminalPty, ATypeWithoutADescriptionIsNamedAndItsFamilyDrawn) {
    const struct {
        const char* term;
        const char* used;
    } cases[] = {{"alacritty-nightly-build", "xterm-256color"}, {"no-such-terminal", "vt100"}};
    for (const auto& k : cases) {
        qt::TempDir dir;
        Pty pty(shows([] { put(0, 0, "M", 0x1E); }), env_for(dir, k.term, "C.UTF-8"));
        ASSERT_EQ(pty.report(), "painted") << k.term;
        const std::string out = pty.take();
        EXPECT_TRUE(contains(out, std::string("no terminal description for TERM=") + k.term +
                                      "; drawing as " + k.used + "."))
            << testing::PrintToString(out);
        EXPECT_EQ(pty.vt().cell(0, 0).ch, U'M');
        EXPECT_EQ(pty.vt().cell(0, 0).bg, std::string(k.used) == "vt100" ? -1 : 4) << k.term;
        pty.go();
        EXPECT_EQ(pty.wait_exit(), 0) << k.term;
    }
}

// A locale of another character set shows the code page's letters it
// holds, in its own bytes, whether or not it is installed.
TEST(TerminalPty, ALatinOneLocaleGetsItsAccents) {
    qt::TempDir dir;
    Pty pty(shows([] {
                const uint8_t text[] = {'C', 'a', 'f', 0x82, ' ', 'M',  0x81,
                                        'l', 'l', 'e', 'r',  ' ', 0xAB, 0xC4};
                for (size_t i = 0; i < sizeof text; ++i)
                    pokeb(0xB800, static_cast<uint16_t>(i * 2), text[i]);
            }),
            env_for(dir, "xterm", "de_DE.ISO-8859-1"));
    ASSERT_EQ(pty.report(), "painted");
    const std::string out = pty.take();
    EXPECT_TRUE(contains(out, "Caf\xe9 M\xfcller \xbd")) << testing::PrintToString(out);
    const size_t half = out.find('\xbd');  // the frame after it stays in the line-drawing set
    ASSERT_NE(half, std::string::npos);
    EXPECT_EQ(acs_states(out.substr(0, out.find('q', half) + 1)).back(), '1');
    pty.go();
    EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(TerminalDisplayProgram, WithoutAControllingTerminalItSaysSoAndEnds) {
    const std::string program = qt::bin("quarlo-plain");
    ASSERT_TRUE(qt::file_exists(program)) << program << " is missing";
    qt::TempDir dir;
    qt::write_file(dir / "QUARLO.CFG", qt::valid_config());
    std::vector<std::string> env = env_for(dir, "xterm", "C.UTF-8");
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal: /dev/tty cannot be opened
        ::dup2(err[1], 2);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
        apply_env(env);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(contains(text, "cannot open the terminal /dev/tty")) << text;
}

}  // namespace
