// The help viewer: the topic index, the help window, F1 as the hot key
// inside a field edit, and help files that are damaged or odd.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "entry_fixture.h"

namespace {

// Tests the help viewer from index to window. A help file is written to a temporary directory and
// indexed by help_load, help_select picks a topic and a window position, and F1 then runs
// help_show from inside the key reader. The index, the selection and the hot key are globals,
// which the base fixture resets between tests. Loading a name that is already loaded keeps the old
// index, so a test that needs a fresh one uses another name or loads a different file in between.
class HelpTest : public et::EntryTest {
   protected:
    void SetUp() override {
        EntryTest::SetUp();
        // Must follow the base SetUp, which resets the DOS layer with an empty directory. From
        // here on plain file names are found in dir.
        dos_reset_for_test({}, dir.path);
        // A background no window draws, and a cursor somewhere in it.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) scr_putc_at(c, r, 'a' + (r + c) % 26);
        // A position and shape that differ from the usual ones, so that a cursor the help fails to
        // put back is noticed.
        scr_gotoxy(33, 12);
        scr_set_cursor(0x0106);
    }
    // Call it once in a test: copy_file throws when the target already exists.
    void load_fixture() {
        std::filesystem::copy_file(QUARLO_FIXTURES "/help/sample.hlp", dir / "SAMPLE.HLP");
        help_load("SAMPLE.HLP");
    }
    // A second call with the same name rewrites the file but does not index it again, unless
    // another name was loaded in between.
    void load_text(const std::string& bytes, const char* name = "TEST.HLP") {
        qt::write_file(dir / name, bytes);
        help_load(name);
    }
    int topic(const char* name) {
        // Selecting an unknown name sets help_current to help_count, which stands for no topic. A
        // known one stays selected afterwards, and callers rely on that to look at
        // help_topics[help_current].
        help_select(name, 0, 0);
        return help_current == help_count ? -1 : help_current;
    }
    // Runs F1 through the key reader; returns the key read after the help.
    int press_f1(const char* topic_name, int col, int row, const std::string& in_help) {
        help_select(topic_name, col, row);
        // The help consumes in_help while it is open, so z is the first key the caller gets. Any
        // other result means the help took too few or too many keys. When no help is expected to
        // open, in_help must be empty.
        keys("<F1>" + in_help + "z");
        return kbd_getkey();
    }

    qt::TempDir dir;
};

TEST_F(HelpTest, IndexOfTheSampleFile) {
    load_fixture();
    EXPECT_EQ(kbd_hot_key, K_F1);
    EXPECT_EQ(kbd_hot_handler, help_show);
    // Height is the body lines plus 3, for the two frame rows and the closing text. Width is the
    // longest line plus 3, but at least 18: 40 characters give 43, and a topic without a body
    // gives 3 by 18.
    const struct {
        const char* name;
        int height, width;
    } want[] = {
        {"short   ", 4, 18},  {"empty   ", 3, 18}, {"wide    ", 5, 43}, {"place   ", 4, 30},
        {"long    ", 33, 18}, {"end     ", 4, 31}, {"short   ", 4, 28},
    };
    // The loop below indexes the table up to 6, so a wrong count has to stop the test here.
    ASSERT_EQ(help_count, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(help_topics[i].name, want[i].name) << i;
        EXPECT_EQ(help_topics[i].height, want[i].height) << want[i].name;
        EXPECT_EQ(help_topics[i].width, want[i].width) << want[i].name;
    }
    EXPECT_EQ(topic("short   "), 0);  // the first of two
    EXPECT_EQ(topic("end     "), 5);  // only "<end>" ends the index
    EXPECT_EQ(topic("after   "), -1);
    EXPECT_EQ(topic("short"), -1);  // compared over 8 characters
    EXPECT_EQ(topic(nullptr), -1);
}

TEST_F(HelpTest, WindowShowsTheTopicAndRestoresScreenAndCursor) {
    load_fixture();
    const qt::Dump before = qt::screen();
    EXPECT_EQ(press_f1("wide    ", 10, 5, "<Snap><Esc>"), 'z');
    const qt::Dump& d = backend->snaps.at(0);
    // 43 x 5 at column 10, row 5, untitled: two body lines and the closing
    // text, black on grey.
    EXPECT_PICTURE(qt::picture(d, {10, 5, 43, 5}), R"(
┌─────────────────────────────────────────┐
│A line of exactly forty characters...... │
│second                                   │
│ F1 or ESC to return                     │
└─────────────────────────────────────────┘
)");
    EXPECT_PICTURE(qt::colours(d, "70=g", {10, 5, 43, 5}), R"(
ggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggg
)");
    // Column 53 is the first one right of the window (10 + 43).
    EXPECT_EQ(d.ch[5][53], before.ch[5][53]);
    EXPECT_GE(d.cur_row, 25);  // the cursor is kept off the screen
    EXPECT_TRUE(qt::screen() == before);
    EXPECT_EQ(backend->beeps, 0);
}

TEST_F(HelpTest, WindowSizesAndPlacement) {
    load_fixture();
    // Each call adds one snapshot, so the pictures below follow the order of these four calls.
    press_f1("short   ", 5, 5, "<Snap><Esc>");
    press_f1("empty   ", 5, 5, "<Snap><Esc>");
    press_f1("place   ", 70, 3, "<Snap><Esc>");
    press_f1("long    ", 10, 10, "<Snap><Esc>");
    ASSERT_EQ(backend->snaps.size(), 4u);

    // Width 18: the closing text is cut to its first 16 characters.
    EXPECT_PICTURE(qt::picture(backend->snaps[0], {5, 5, 18, 4}), R"(
┌────────────────┐
│Fifteen chars.. │
│ F1 or ESC to re│
└────────────────┘
)");
    // No body: height 3, only the closing text.
    EXPECT_PICTURE(qt::picture(backend->snaps[1], {5, 5, 18, 3}), R"(
┌────────────────┐
│ F1 or ESC to re│
└────────────────┘
)");
    // Asked for at column 70 with width 30: opens at column 50.
    EXPECT_PICTURE(qt::picture(backend->snaps[2], {50, 3, 30, 4}), R"(
┌────────────────────────────┐
│Twenty-seven characters.... │
│ F1 or ESC to return        │
└────────────────────────────┘
)");
    // 30 body lines: 25 rows from row 0; the first lines have scrolled away.
    EXPECT_PICTURE(qt::picture(backend->snaps[3], {10, 0, 18, 25}), R"(
┌────────────────┐
│line 09         │
│line 10         │
│line 11         │
│line 12         │
│line 13         │
│line 14         │
│line 15         │
│line 16         │
│line 17         │
│line 18         │
│line 19         │
│line 20         │
│line 21         │
│line 22         │
│line 23         │
│line 24         │
│line 25         │
│line 26         │
│line 27         │
│line 28         │
│line 29         │
│line 30         │
│ F1 or ESC to re│
└────────────────┘
)");
}

TEST_F(HelpTest, OtherKeysBeepAndF1OrEscClose) {
    load_fixture();
    const qt::Dump before = qt::screen();
    // The letter, Enter and F2 are each refused with a beep, and the help stays open until F1.
    EXPECT_EQ(press_f1("short   ", 5, 5, "a<Enter><F2><Snap><F1>"), 'z');
    EXPECT_EQ(backend->beeps, 3);
    EXPECT_EQ(backend->snaps.at(0).text_at(6, 6, 15), "Fifteen chars..");
    EXPECT_TRUE(qt::screen() == before);
    EXPECT_EQ(press_f1("short   ", 5, 5, "<Esc>"), 'z');
    EXPECT_TRUE(qt::screen() == before);
    EXPECT_EQ(win_top, nullptr);
}

TEST_F(HelpTest, NestedInAFieldEdit) {
    load_fixture();
    Window* w = win_open(0, 15, 5, 40);
    win_set_color(w, WA_ALL, 1, 3, 8);
    win_show(w);
    char data[4] = "   ";
    Field* f = form_add_field(w, 2, 1, "___", data, 'a');
    // The help opens at column 24, row 8, so its text starts at column 25, row 9 inside the frame.
    form_set_help(f, "wide    ", 24, 8);
    // F1 inside the help window closes it: the handler never runs twice.
    keys("<Snap><F1><Snap><F1><Snap>x<F1><Esc><Snap><Esc>");
    // The first help is closed by F1 and the second by Esc. That Esc ends the help and not the
    // form; the last one in the script ends the form with 27.
    EXPECT_EQ(form_run(w), 27);
    EXPECT_STREQ(data, "x  ");
    ASSERT_EQ(backend->snaps.size(), 4u);
    EXPECT_EQ(backend->snaps[1].text_at(25, 9, 6), "A line");
    // Closing the help brings back the field, its window and the cursor as they were.
    EXPECT_TRUE(backend->snaps[2] == backend->snaps[0]);
    // One column on, for the x; the second help did not move it.
    EXPECT_EQ(backend->snaps[3].cur_col, backend->snaps[0].cur_col + 1);
    EXPECT_EQ(backend->snaps[3].text_at(25, 9, 6), backend->snaps[0].text_at(25, 9, 6));
    EXPECT_EQ(kbd_hot_key, K_F1);
    EXPECT_EQ(backend->beeps, 0);
}

TEST_F(HelpTest, NothingToShow) {
    help_load("MISSING.HLP");
    EXPECT_EQ(help_count, 0);
    EXPECT_EQ(kbd_hot_key, K_F1);  // armed all the same
    const qt::Dump before = qt::screen();
    // With no topic to show, F1 is swallowed silently: no window, no beep, and the next key is
    // returned.
    EXPECT_EQ(press_f1("short   ", 5, 5, ""), 'z');
    load_fixture();
    EXPECT_EQ(press_f1(nullptr, 5, 5, ""), 'z');
    EXPECT_EQ(press_f1("nosuch  ", 5, 5, ""), 'z');
    // Makes the next window allocation fail, so the help cannot open even for a valid topic. It is
    // set back to -1 before going on.
    win_fail_allocs_after(0);
    EXPECT_EQ(press_f1("short   ", 5, 5, ""), 'z');
    win_fail_allocs_after(-1);
    EXPECT_TRUE(qt::screen() == before);
    EXPECT_EQ(backend->beeps, 0);
}

TEST_F(HelpTest, LoadingTheSameNameAgainKeepsIndexAndSelection) {
    load_text("<one     >\nx\n<two     >\ny\n");
    help_select("two     ", 7, 8);
    // The file changes on disk, but the name is the one already loaded, so the index of two topics
    // and the selection stay.
    qt::write_file(dir / "TEST.HLP", "<other   >\n");
    help_load("TEST.HLP");
    EXPECT_EQ(help_count, 2);
    EXPECT_EQ(help_current, 1);
    EXPECT_EQ(help_win_col, 7);
    load_text("<other   >\n", "OTHER.HLP");  // a new name is read
    EXPECT_EQ(help_count, 1);
    EXPECT_STREQ(help_topics[0].name, "other   ");
}

TEST_F(HelpTest, OddAndDamagedFiles) {
    const std::string big(1000, 'x');
    // The name is the 8 characters after "<", padded with blanks, whether or not a ">" closes it:
    // "<ab>" gives "ab>     ". A long line is cut into chunks of 79 characters, of which 78 count
    // for the width, so 1000 characters make 12 full chunks and one of 52: 13 rows + 3 = 16 high
    // and 78 + 3 = 81 wide. Strings with a NUL inside carry an explicit length, since the literal
    // would otherwise end there. Over a million empty lines would overflow the 16-bit height,
    // which stops at INT16_MAX.
    const struct {
        const char* what;
        std::string bytes;
        int count;
        const char* name0;
        int height0, width0;
    } cases[] = {
        {"empty", "", 0, nullptr, 0, 0},
        {"no header", "just text\nmore text\n", 0, nullptr, 0, 0},
        {"preamble", "intro\n\n<t       >\nbody\n", 1, "t       ", 4, 18},
        {"no name", "<\nbody\n", 1, "        ", 4, 18},
        {"short name", "<ab>\n", 1, "ab>     ", 3, 18},
        {"no line end", "<t       >\nlast line", 1, "t       ", 4, 18},
        {"long line", "<big     >\n" + big + "\n<next    >\nok\n", 2, "big     ", 16, 81},
        // Every 79-character chunk is a line: the next one can be a header.
        {"header after a 79-character chunk",
         "<t       >\n" + std::string(79, 'a') + "<desc    >\nd\n", 2, "t       ", 4, 81},
        {"long header", "<t       >" + std::string(200, '-') + "\nbody\n", 1, "t       ", 4, 18},
        {"NUL", std::string("<nul     >\nab\0cd\n", 17), 1, "nul     ", 4, 18},
        {"NUL in name", std::string("<n\0m     >\n", 11), 1, "n m     ", 3, 18},
        {"Ctrl-Z", "<one     >\nx\n\x1a<two     >\ny\n", 1, "one     ", 4, 18},
        {"CR LF", "<crlf    >\r\n" + std::string(30, 'c') + "\r\n", 1, "crlf    ", 4, 33},
        {"end at once", "<end>\n<t       >\n", 0, nullptr, 0, 0},
        // The index reads no more than 1 MB of the file.
        {"2 MB before a header", std::string(2 << 20, '.') + "\n<t       >\n", 0, nullptr, 0, 0},
        {"a topic past 1 MB", "<one     >\nx\n" + std::string(1 << 20, '\n') + "<two     >\ny\n", 1,
         "one     ", INT16_MAX, 18},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case, because a name already loaded would not be read again.
        load_text(c.bytes, ("CASE" + std::to_string(n++) + ".HLP").c_str());
        ASSERT_EQ(help_count, c.count) << c.what;
        // Without topics there is no first entry to compare.
        if (c.count == 0) continue;
        EXPECT_STREQ(help_topics[0].name, c.name0) << c.what;
        EXPECT_EQ(help_topics[0].height, c.height0) << c.what;
        EXPECT_EQ(help_topics[0].width, c.width0) << c.what;
    }
}

// A help file that is no regular file is one that cannot be opened: no
// topics, and loading never waits on it or reads it without end.
TEST_F(HelpTest, SpecialFilesAreNotRead) {
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(mkfifo((dir / "FIFO.HLP").c_str(), 0600), 0);
    // /dev/zero has no end and no line feed, so a reader looking for either would not stop.
    ASSERT_EQ(symlink("/dev/zero", (dir / "ZERO.HLP").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "DIR.HLP").c_str(), 0700), 0);
    for (const char* name : {"FIFO.HLP", "ZERO.HLP", "DIR.HLP"}) {
        // The same name is indexed again on each pass because the special file was loaded in
        // between.
        load_text("<t       >\nbody\n");  // a topic from before is forgotten
        ASSERT_EQ(help_count, 1);
        help_load(name);
        EXPECT_EQ(help_count, 0) << name;
        EXPECT_EQ(kbd_hot_handler, help_show) << name;
    }
}

TEST_F(HelpTest, LongLinesAndNulShowOneChunkARow) {
    load_text("<big     >\n" + std::string(1000, 'x') + "\n<nul     >\n" +
              std::string("ab\0cd\n", 6) + "<t       >\n" + std::string(79, 'a') +
              "<desc    >\nd\n");
    press_f1("big     ", 0, 0, "<Snap><Esc>");
    press_f1("nul     ", 0, 0, "<Snap><Esc>");
    press_f1("t       ", 0, 0, "<Snap><Esc>");
    press_f1("desc    ", 0, 0, "<Snap><Esc>");
    const qt::Dump& big = backend->snaps.at(0);
    // Twelve rows for the twelve full chunks; the 79th character of each is not shown.
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(big.text_at(1, r, 78), std::string(78, 'x')) << r;
    EXPECT_EQ(big.text_at(1, 13, 53), std::string(52, 'x') + " ");  // the last chunk
    EXPECT_EQ(big.text_at(1, 14, 20), " F1 or ESC to return");
    // The lower left corner at row 15 confirms the height of 16 from row 0.
    EXPECT_EQ(big.ch[15][0], 0xC0);
    // The NUL is shown as a blank and does not cut the line short.
    EXPECT_EQ(backend->snaps.at(1).text_at(1, 1, 6), "ab cd ");
    const qt::Dump& t = backend->snaps.at(2);
    EXPECT_EQ(t.text_at(1, 1, 78), std::string(78, 'a'));
    EXPECT_EQ(t.text_at(1, 2, 20), " F1 or ESC to return");  // the next chunk is a header
    EXPECT_EQ(backend->snaps.at(3).text_at(1, 1, 2), "d ");
}

TEST_F(HelpTest, AtMostTwentyFiveTopics) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        char header[16];
        // Three characters and five blanks make up the 8-character name. The header is 11
        // characters long and fits the array.
        std::snprintf(header, sizeof header, "<t%02d     >\n", i);
        text += header;
        text += "body\n";
    }
    load_text(text);
    EXPECT_EQ(help_count, 25);
    // Index 24 is the last place in the table; t25 and the later headers are dropped without
    // disturbing those before them.
    EXPECT_EQ(topic("t24     "), 24);
    EXPECT_EQ(topic("t25     "), -1);
}

TEST_F(HelpTest, FileThatShrinksWhileOpen) {
    std::string text = "<t       >\n";
    for (int i = 0; i < 40; ++i) text += "a body line\n";
    text += "<u       >\nlast\n";
    // The header of the second topic is at byte 491 (11 + 40 * 12).
    load_text(text);
    ASSERT_EQ(help_count, 2);
    // Now the file is 16 bytes long, so the stored place of the second topic lies far past its end
    // and the first topic has one body line where 40 were counted.
    qt::write_file(dir / "TEST.HLP", "<t       >\nonly\n");
    press_f1("t       ", 0, 0, "<Snap><Esc>");
    press_f1("u       ", 0, 0, "<Snap><Esc>");
    for (const qt::Dump& d : backend->snaps) {
        std::string all;
        for (int r = 0; r < 25; ++r) all += d.row_text(r);
        // Searched for in its 16-character form, which is all a window of width 18 shows.
        EXPECT_NE(all.find(" F1 or ESC to re"), std::string::npos);
        EXPECT_EQ(all.find("<end>"), std::string::npos);
    }
    EXPECT_EQ(win_top, nullptr);
}

TEST_F(HelpTest, MaintenanceHelpFileFitsItsWindows) {
    std::filesystem::copy_file(QUARLO_SOURCE_DIR "/examples/QUAREDT.HLP", dir / "QUAREDT.HLP");
    help_load("QUAREDT.HLP");
    // Topic, where its window opens, and the screen row of the field it helps.
    const struct {
        const char* name;
        int col, row, field_row;
    } topics[] = {{"select  ", 25, 7, 16}, {"desc    ", 24, 8, 17}, {"command ", 24, 10, 18}};
    for (const auto& t : topics) {
        // Also selects the topic for the next line. Without it help_current could equal
        // help_count, which is no entry of the index.
        ASSERT_NE(topic(t.name), -1) << t.name;
        const HelpTopic& h = help_topics[help_current];
        // Two body lines at the least, besides the frame and the closing text.
        EXPECT_GE(h.height, 5) << t.name;
        EXPECT_LE(t.col + h.width, 80) << t.name;                // not moved left
        EXPECT_LT(t.row + h.height - 1, t.field_row) << t.name;  // field stays visible
        // The closing text has 20 characters and the frame adds 2.
        EXPECT_GE(h.width, 22) << t.name;                        // the whole closing text
        press_f1(t.name, t.col, t.row, "<Snap><Esc>");
        // The upper left corner of the frame is exactly where the form asks for the window.
        EXPECT_EQ(backend->snaps.back().ch[t.row][t.col], 0xDA) << t.name;
    }
}

TEST_F(HelpTest, MonochromeKeepsBlackOnGreyHelpAndPlainErrorBox) {
    // Builds the PC again in monochrome, with a new backend whose beeps start at 0. It also resets
    // the DOS layer, so the directory has to be set again before loading.
    start(true);
    dos_reset_for_test({}, dir.path);
    load_fixture();
    press_f1("short   ", 5, 5, "<Snap><Esc>");
    EXPECT_EQ(backend->snaps.at(0).mode, 7);
    // A cell inside the help window, with the same attribute as on a colour screen.
    EXPECT_EQ(backend->snaps.at(0).attr[6][6], 0x70);
    show_error("Numbers only");
    EXPECT_EQ(qt::screen().attr[23][51], 0x0F);  // red on yellow is not a mono colour
    EXPECT_EQ(backend->beeps, 1);
}

}  // namespace
