// Terminals that are not what the programs expect: resized below 80 x 24
// and back, standard input or output redirected or closed, TERM dumb or
// unset, and locales without UTF-8.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pane.h"

namespace {

// In the full menu this row stays on the pane under the exit window, as EXIT_24 shows. Waiting for
// it therefore tells that the menu has come, but not that the question has gone; the tests wait
// for EXIT_QUESTION to vanish for that.
const char* const MENU_PROMPT = "Press the letter for the selection.";
const char* const MAINT_TITLE = "Menu Maintenance Screen";
// Just the start of the help text, up to where it still stands on a single row of the help window
// (see HELP_24), so that a plain wait_for can find it.
const char* const DESC_HELP = "The text shown beside the entry's letter";
const char* const EXIT_QUESTION = "Exit from this menu (Y/N)?";

// The pane's rows joined with blanks, runs of blanks folded.
std::string flowed(const std::string& capture) {
    // Blanks at the very start are dropped as well, since `out` is still empty then; a single
    // blank may remain at the end. "  a \n\n b" becomes "a b": the blank after a is kept, and the
    // two line ends and the blank before b are skipped.
    std::string out;
    for (char c : capture) {
        // A row's end counts as a blank, so text wrapped between words reads as one sentence. A
        // word cut across two rows would read as two words and not be found.
        if (c == '\n') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    return out;
}

// Waits up to ten seconds for `text` on the pane, read as flowed text.
bool wait_flowed(e2e::Tmux& tmux, const std::string& text) {
    // The limit is taken once, before the first look. The pane is read before the clock is, so
    // text that is already there is found without a sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (flowed(tmux.capture()).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// The order is part of the code: name_of uses the value as an index into its own list of names, so
// a new place goes into both at the same position.
enum class Place { Menu, Form, Help };

const char* name_of(Place place) {
    const char* names[] = {"Menu", "Form", "Help"};
    return names[int(place)];
}
// Listings and failures name the case, not its bytes.
void PrintTo(Place place, std::ostream* os) {
    *os << name_of(place);
}
// googletest accepts letters, digits and underscores in these names and wants each one different,
// so a place's name has to stay a single plain word.
std::string place_name(const testing::TestParamInfo<Place>& info) {
    return name_of(info.param);
}

// The parameter says how deep into the programs the test goes before the pane shrinks: the menu, a
// half-edited form, or a help window on top of that form.
class Resize : public ft::PaneTest, public testing::WithParamInterface<Place> {};

// Down to 20 x 10: a notice in place of the screen. Back to 80 x 25: the
// screen and the cursor exactly as they were, and the program goes on.
TEST_P(Resize, DownToTwentyByTenAndBack) {
    const Place place = GetParam();
    if (place == Place::Menu) {
        ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    } else {
        ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
        // b loads entry B, and Half overtypes the first four characters of "Runs for ever", which
        // gives "Half for ever". F2 is not pressed, so this text exists only in the form and has
        // to survive the change of size there.
        tmux_->type("bHalf");
        ASSERT_TRUE(tmux_->wait_for("Half for ever")) << ft::dump(*tmux_);
        if (place == Place::Help) {
            tmux_->keys({"F1"});
            ASSERT_TRUE(tmux_->wait_for(DESC_HELP)) << ft::dump(*tmux_);
        }
    }
    // The pictures taken next are what the screen is measured against later. Taken while the
    // program still paints, they would hold a state that never comes back.
    ASSERT_TRUE(wait_idle());
    const std::string before = tmux_->capture(true);
    // Where a hidden cursor stands does not matter.
    const std::string cursor_format = "#{?cursor_flag,shown at #{cursor_x}:#{cursor_y},hidden}";
    // One string holds both visibility and place, such as "shown at 24:17", so one comparison
    // covers both. A hidden cursor gives just "hidden", wherever it stands.
    const std::string cursor = tmux_format(cursor_format);

    tmux_->resize(20, 10);
    const std::string notice =
        "Quarlodeck needs a terminal of at least 80 x 24; this one is 20 x 10";
    // The notice is 68 characters long, so at 20 columns it takes at least four rows and no single
    // row holds it. It is therefore looked for in the flowed text.
    EXPECT_TRUE(wait_flowed(*tmux_, notice)) << ft::dump(*tmux_);
    tmux_->type("Q");  // acts on nothing while the screen is hidden
    // The Q has to be taken while the notice still shows. If the pane grew first, the key could
    // reach the live screen and land in the description field.
    ASSERT_TRUE(wait_idle());

    tmux_->resize(80, 25);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The repaint comes some time after the resize, so the picture is polled. Running out of time
    // fails nothing here; the comparison after the loop does, and it shows the pane.
    while (tmux_->capture(true) != before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(tmux_->capture(true), before) << "the screen is not as it was" << ft::dump(*tmux_);
    // Read only after the loop, when the repaint is over; during painting the cursor can be
    // anywhere.
    EXPECT_EQ(tmux_format(cursor_format), cursor);

    switch (place) {
        case Place::Menu:
            tmux_->keys({"Escape"});
            ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
            tmux_->type("y");
            break;
        // Help lies on top of the form, so it takes two Escapes: the first closes the window, and
        // the fall through to Form sends the second, which leaves the program. The wait between
        // them makes sure that the window has taken the first.
        case Place::Help:
            tmux_->keys({"Escape"});
            ASSERT_TRUE(tmux_->wait_gone(DESC_HELP)) << ft::dump(*tmux_);
            [[fallthrough]];
        case Place::Form:
            tmux_->keys({"Escape"});
            break;
    }
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    // For the form and help cases this also shows that the typed Half was dropped on leaving, as
    // it was never stored with F2.
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(Faults, Resize, testing::Values(Place::Menu, Place::Form, Place::Help),
                         place_name);

// Leaving from the notice writes back what F2 stored, as Esc on the screen
// does. Nothing can be asked there: a file changed meanwhile is kept, and
// the program says so as it ends.
class LeaveAtTheNotice : public ft::PaneTest, public testing::WithParamInterface<const char*> {};

// The parameter is the key pressed at the notice, by its tmux name. Both keys have to give the
// same results, for the file as loaded and for a file changed by someone else.
TEST_P(LeaveAtTheNotice, WritesWhatF2Stored) {
    // Both passes run in one fixture, so each starts by setting the size and writing the menu file
    // anew: the pass before has stored a new description in it.
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed meanwhile" : "as loaded");
        tmux_->resize(80, 25);
        qt::write_file(menu_file(), image_);
        ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
        // Stored covers the first six letters of Harmless and leaves the last two, so the entry
        // reads Storedss. Seeing it in the list, with its letter, tells that F2 has been carried
        // out and not just that the field was typed into.
        tmux_->type("aStored");
        tmux_->keys({"F2"});
        ASSERT_TRUE(tmux_->wait_for("A - Storedss")) << ft::dump(*tmux_);
        // Their version is built from the image as loaded, not from what F2 stored, and differs
        // from it by one byte at the start of C's command. If the program wrote its own copy, A's
        // description and this byte would both give it away.
        std::string theirs = image_;
        theirs[ft::cmd_off('C')] = 'X';
        // This has to come after the program has loaded the file and before it leaves; written
        // earlier, it would simply be the file that was loaded.
        if (changed) qt::write_file(menu_file(), theirs);
        tmux_->resize(20, 10);
        const std::string notice = "needs a terminal of at least 80 x 24";
        ASSERT_TRUE(wait_flowed(*tmux_, notice)) << ft::dump(*tmux_);
        tmux_->keys({GetParam()});
        // The status has to tell the two ends apart: 1 when the stored entry could not be written,
        // 0 when it was.
        EXPECT_EQ(wait_exit(), changed ? 1 : 0) << ft::dump(*tmux_);
        const std::string now = qt::read_file(menu_file());
        if (changed) {
            EXPECT_TRUE(ft::same_bytes(now, theirs)) << "their file was written over";
            // The pane is still 20 columns wide, so the message is spread over several rows and is
            // searched for as flowed text.
            EXPECT_NE(flowed(tmux_->capture()).find("NOT WRITTEN: file was changed"),
                      std::string::npos)
                << ft::dump(*tmux_);
        } else {
            std::string desc = "Storedss";
            // A description fills a fixed field of 30 bytes in the menu file, so the eight letters
            // are followed by 22 blanks.
            desc.resize(30, ' ');
            EXPECT_EQ(now.substr(ft::desc_off('A'), 30), desc);
        }
        // The modes noted before the program include the size.
        tmux_->resize(80, 25);
        ::unlink(path("size").c_str());
        // The shell may not see the new size at once, so it is asked again until it answers "25
        // 80", rows first. The old answer was removed above, so one from the earlier pass cannot
        // end the loop. Writing to size.tmp and then renaming keeps a half-written answer from
        // being read.
        for (int i = 0; i < 100 && qt::read_file(path("size")) != "25 80\n"; ++i) {
            shell("stty size > size.tmp && mv size.tmp size");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        expect_terminal_restored();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LeaveAtTheNotice, testing::Values("Escape", "C-c"),
                         [](const testing::TestParamInfo<const char*>& key) {
                             // The key names cannot serve as test names, as C-c has a hyphen. Only
                             // the first letter is looked at, so any further key that does not
                             // begin with E would also become CtrlC, and googletest refuses a name
                             // used twice.
                             return std::string(key.param[0] == 'E' ? "Esc" : "CtrlC");
                         });

// One program and a pane size that is too small for it in columns, in rows or in both. The size
// appears in the notice, so it is also part of the expected text.
struct SmallStart {
    const char* name;
    const char* program;
    int cols, rows;
    // The size the pane grows to, at least 80 x 24 so that the notice can go. A case sets its own
    // when 80 x 25 would change the width too: the one 100 columns wide grows to 100 x 30, in rows
    // alone.
    int large_cols = 80, large_rows = 25;
};

class SmallAtStart : public ft::PaneTest, public testing::WithParamInterface<SmallStart> {
   protected:
    // Entry A leaves a file behind when it runs; the menu file is old, so
    // that any write shows in its time.
    void SetUp() override {
        // The base set-up goes first, and its menu is then replaced. image_ and the file have to
        // change together, because the tests compare the file with image_ at the end.
        ft::PaneTest::SetUp();
        image_ = ft::menu_image("Small Start Disk", {{'A', "Leaves a mark", "touch ran-a"}});
        qt::write_file(menu_file(), image_);
        struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
        // Set after the file is written, as writing would put the present time back.
        // EscOrCtrlCAtTheNoticeLeaves compares with the same number, so the two have to be changed
        // together.
        ASSERT_EQ(::utimensat(AT_FDCWD, menu_file().c_str(), old, 0), 0);
    }
    // Made a std::string so that the text is compared and not the pointers. quarlo-plain counts as
    // a menu here, like quarlo.
    bool maintenance() const { return std::string(GetParam().program) == "quaredt"; }
    const char* shows() const { return maintenance() ? MAINT_TITLE : MENU_PROMPT; }
    // Starts the program in a pane of the case's size and waits for the notice.
    testing::AssertionResult start_small() {
        const SmallStart c = GetParam();
        // The size is set before the start, so that the program meets the small terminal from its
        // first look; a resize after the start is what the Resize tests cover.
        tmux_->resize(c.cols, c.rows);
        if (testing::AssertionResult started = start(c.program, "QUARLO.CFG", ""); !started)
            return started;
        // The whole notice, with the size the program measured: the case 79 x 24 expects "this one
        // is 79 x 24". Columns come first here, while stty size prints rows first.
        const std::string notice = "Quarlodeck needs a terminal of at least 80 x 24; this one is " +
                                   std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                                   ". Make it larger, or press Esc to leave.";
        if (!wait_flowed(*tmux_, notice))
            return testing::AssertionFailure() << "no notice" << ft::dump(*tmux_);
        return testing::AssertionSuccess();
    }
    // Whole seconds are enough, since the file's time is far in the past. st starts out zeroed, so
    // a stat that fails gives 0, which is not the old time either and fails the comparison.
    long long file_time() {
        struct stat st {};
        ::stat(menu_file().c_str(), &st);
        return st.st_mtim.tv_sec;
    }
};

// The notice from the first moment; keys typed at it run no entry, change
// no field and write nothing; the screen comes as soon as the terminal is
// large enough, and the keys act again.
TEST_P(SmallAtStart, NoticeUntilLargeAndKeysDoNothing) {
    ASSERT_TRUE(start_small());
    // Keys that would leave a trace if they acted. In the maintenance screen they would change A's
    // description and store it; in the menu they would run A, which makes the file ran-a, and open
    // the maintenance screen.
    if (maintenance()) {
        tmux_->type("aChanged");
        tmux_->keys({"F2"});
    } else {
        tmux_->type("a");
        tmux_->keys({"F9"});
    }
    ASSERT_TRUE(wait_idle());
    // The notice still stands, so none of the keys has ended the program or brought up another
    // screen.
    EXPECT_NE(tmux_->capture().find("this one is"), std::string::npos) << ft::dump(*tmux_);
    EXPECT_FALSE(qt::file_exists(path("ran-a"))) << "an entry ran unseen";

    tmux_->resize(GetParam().large_cols, GetParam().large_rows);
    ASSERT_TRUE(tmux_->wait_for(shows())) << ft::dump(*tmux_);
    // One piece from the middle of the notice and one from its end, so that a repaint covering
    // only some of its rows is noticed.
    for (const char* part : {"needs a terminal", "press Esc"})
        EXPECT_EQ(flowed(tmux_->capture()).find(part), std::string::npos)
            << "the notice is left on the screen" << ft::dump(*tmux_);
    // Looked for after the screen has come, since keys kept back during the notice and then
    // carried out would show only now.
    EXPECT_EQ(tmux_->capture().find("Changed"), std::string::npos) << ft::dump(*tmux_);
    if (maintenance()) {
        tmux_->keys({"Escape"});
    } else {
        // The same key as at the notice. That it makes ran-a now proves that the entry works, and
        // so that its absence before came from the notice and not from a broken command.
        tmux_->type("a");
        ASSERT_TRUE(wait_idle());
        EXPECT_TRUE(qt::file_exists(path("ran-a"))) << "keys do not act once the screen shows";
        tmux_->keys({"Escape"});
        ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
        tmux_->type("y");
    }
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    // The modes noted before the program include the size.
    tmux_->resize(GetParam().cols, GetParam().rows);
    // stty size prints rows before columns, so the case 79 x 24 waits for "24 79".
    const std::string size =
        std::to_string(GetParam().rows) + " " + std::to_string(GetParam().cols);
    // As in LeaveAtTheNotice, this repeats until the shell sees the small size again; without it
    // the terminal could be compared while the resize is still on its way.
    for (int i = 0; i < 100 && qt::read_file(path("size")) != size + "\n"; ++i) {
        shell("stty size > size.tmp && mv size.tmp size");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    expect_terminal_restored();
}

// Esc or Ctrl+C at the notice ends the program at once, status 0, the menu
// file not written, the terminal as it was.
TEST_P(SmallAtStart, EscOrCtrlCAtTheNoticeLeaves) {
    // Both keys are tried in one test. Neither run may write the file, so its old time, set once
    // in SetUp, still holds for the second.
    for (const char* key : {"Escape", "C-c"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(start_small());
        tmux_->keys({key});
        EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
        EXPECT_EQ(file_time(), 946684800) << "the menu file was written";
        EXPECT_FALSE(qt::file_exists(path("ran-a")));
        expect_terminal_restored();
    }
}

void PrintTo(const SmallStart& c, std::ostream* os) {
    *os << c.name;
}
std::string small_name(const testing::TestParamInfo<SmallStart>& info) {
    return info.param.name;
}

// The cases sit at the limits: one column short, one row short, both far too small, and wide
// enough but lacking rows. The first and third fail if either limit in the program is off by one.
INSTANTIATE_TEST_SUITE_P(Faults, SmallAtStart,
                         testing::Values(SmallStart{"Menu79x24", "quarlo", 79, 24},
                                         SmallStart{"PlainMenu40x12", "quarlo-plain", 40, 12},
                                         SmallStart{"Maintenance80x23", "quaredt", 80, 23},
                                         SmallStart{"Maintenance100x20", "quaredt", 100, 20, 100,
                                                    30}),
                         small_name);

// A terminal of 80 x 24, the size most windows open at: the screen less one
// row that shows nothing, in every place a user goes.
class Rows24 : public ft::PaneTest {
   protected:
    // The pictures below are compared character by character, so whatever could vary is fixed
    // here: the date 1990-03-07 appears as 03/07/1990 in the top row, and drive C gives
    // PATH=C:\\QUARLO.CFG instead of a temporary folder's name.
    void SetUp() override {
        ft::PaneTest::SetUp();
        // The folder as drive C, so that the menu's path reads the same on
        // every run.
        qt::write_file(path("pc.ini"),
                       "[video]\ndisplay = terminal\nadapter = colour\n"
                       "[drives]\nC = " +
                           dir_.path + "\n[state]\ndir = " + path("state") +
                           "\n[clock]\ndate = 1990-03-07\n");
        tmux_->resize(80, 24);
    }
    // The pane once the program is idle, its trailing blank lines left out.
    std::string picture() {
        // An EXPECT, because googletest's ASSERT macros return without a value and so cannot stand
        // in a function that returns a string. On a failure the picture is still taken and
        // compared.
        EXPECT_TRUE(wait_idle());
        // The expected texts end with their last character, without a line end, so line ends after
        // the last row with text are cut off. Blank rows above it stay and are compared.
        std::string text = tmux_->capture();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Column and row, both counted from 0, or the word hidden.
    std::string cursor() { return tmux_format("#{?cursor_flag,#{cursor_x}:#{cursor_y},hidden}"); }
};

// 24 rows, the prompt on row 23; the Mouse tests click on it at row 24. It is a raw string, so the
// backslash in the path stands for itself, and the text has to begin right after the opening
// bracket.
const char* const MENU_24 =
    R"pic(03/07/1990               Pelcor Quarlodeck              Version 1.1

                         Fault Test Disk

 A - Harmless                               I -

 B - Runs for ever                          J -

 C - Break, then more                       K -

 D - Killed                                 L -

 E - Leaves the terminal raw                M -

 F -                                        N -

 G -                                        O -

 H -                                        P - Last entry


 F9- Update Menu                            Z - Reload Menu Configuration
 PATH=C:\QUARLO.CFG                             (Press after changing disks)
Press the letter for the selection.                            (ESC exits menu))pic";

// The window covers columns 20 to 59 of rows 5 to 13. Descriptions on the left are therefore cut
// after column 19, as in "Break, then mor", and J to M are hidden, while the rows above and below
// stay whole.
const char* const EXIT_24 =
    R"pic(03/07/1990               Pelcor Quarlodeck              Version 1.1

                         Fault Test Disk

 A - Harmless                               I -
                    ┌──────────────────────────────────────┐
 B - Runs for ever  │                                      │
                    │                                      │
 C - Break, then mor│                                      │
                    │   Exit from this menu (Y/N)?         │
 D - Killed         │                                      │
                    │                                      │
 E - Leaves the term│                                      │
                    └──────────────────────────────────────┘
 F -                                        N -

 G -                                        O -

 H -                                        P - Last entry


 F9- Update Menu                            Z - Reload Menu Configuration
 PATH=C:\QUARLO.CFG                             (Press after changing disks)
Press the letter for the selection.                            (ESC exits menu))pic";

// The window takes rows 8 to 15 from column 24 on, so A's row above it and the three fields below
// it stay readable. The maintenance pictures say Version 1.0 and the menu's say 1.1; both are
// compared exactly.
const char* const HELP_24 =
    R"pic(03/07/1990               Pelcor Quarlodeck              Version 1.0
┌────────────────────────── Menu Maintenance Screen ───────────────────────────┐
│                                                          Press F1 for Help   │
│                                                          Press F2 to Update  │
│                                                          Press Esc to Exit   │
│                                                                              │
│                         Fault Test Disk                                      │
│    A - Harmless                            I -                               │
│    B - Runs for ever  ┌────────────────────────────────────────────────┐     │
│    C - Break, then mor│The text shown beside the entry's letter in the │     │
│    D - Killed         │menu, up to 30 characters; with * selected, the │     │
│    E - Leaves the term│disk title shown above the entries.             │     │
│    F -                │Overtype it, or press Ins to insert (block      │     │
│    G -                │cursor). F2 stores it; Esc leaves.              │     │
│    H -                │ F1 or ESC to return                            │     │
│                       └────────────────────────────────────────────────┘     │
│     Selection:        B  ( A -> P  or  * = DISK TITLE )                      │
│     Description:      Runs for ever                                          │
│     Command:          echo RUNNING-$((6*7)); sleep 1000                      │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
┌──────────────────────────────────────────────────────────────────────────────┐
│ Enter the selection, then overtype the desired data.     Press F2 to UPDATE  │
└──────────────────────────────────────────────────────────────────────────────┘)pic";

// Differs from the form behind HELP_24 in two ways: the list is whole again where the window was,
// and row 22 holds the message in place of the usual hint.
const char* const MESSAGE_24 =
    R"pic(03/07/1990               Pelcor Quarlodeck              Version 1.0
┌────────────────────────── Menu Maintenance Screen ───────────────────────────┐
│                                                          Press F1 for Help   │
│                                                          Press F2 to Update  │
│                                                          Press Esc to Exit   │
│                                                                              │
│                         Fault Test Disk                                      │
│    A - Harmless                            I -                               │
│    B - Runs for ever                       J -                               │
│    C - Break, then more                    K -                               │
│    D - Killed                              L -                               │
│    E - Leaves the terminal raw             M -                               │
│    F -                                     N -                               │
│    G -                                     O -                               │
│    H -                                     P - Last entry                    │
│                                                                              │
│     Selection:        B  ( A -> P  or  * = DISK TITLE )                      │
│     Description:      Runs for ever                                          │
│     Command:          echo RUNNING-$((6*7)); sleep 1000                      │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
┌──────────────────────────────────────────────────────────────────────────────┐
│ Non-Active key, No Update Done.                                              │
└──────────────────────────────────────────────────────────────────────────────┘)pic";

// A single row. As picture() cuts only line ends after the last text, anything left over from the
// menu would make the comparison fail.
const char* const PLAIN_EXIT_24 = R"pic(Exit from this menu (Y/N)?)pic";

// One session goes through the places in the order a user would, and ends at the menu picture it
// began with, so that whatever a window or the maintenance screen leaves behind shows up.
TEST_F(Rows24, MenuExitQuestionMaintenanceAndHelpAllShow) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    EXPECT_EQ(picture(), MENU_24);
    tmux_->keys({"Escape"});
    // picture() waits for an idle program only, and the program may be idle before the key has
    // reached it. The wait for the new text makes sure that the right screen is taken.
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    EXPECT_EQ(picture(), EXIT_24);
    tmux_->type("n");
    ASSERT_TRUE(tmux_->wait_gone(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->keys({"F9"});
    ASSERT_TRUE(tmux_->wait_for(MAINT_TITLE)) << ft::dump(*tmux_);
    tmux_->type("b");
    ASSERT_TRUE(tmux_->wait_for("Runs for ever  ")) << ft::dump(*tmux_);
    // Counted from 0 and readable from MESSAGE_24: the description's text begins at column 24 of
    // row 17.
    EXPECT_EQ(cursor(), "24:17");  // in the Description field
    tmux_->keys({"F1"});
    ASSERT_TRUE(tmux_->wait_for(DESC_HELP)) << ft::dump(*tmux_);
    EXPECT_EQ(picture(), HELP_24);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_gone(DESC_HELP)) << ft::dump(*tmux_);
    // Closing the help has to put the cursor back where it was in the field, not leave it where
    // the window was drawn.
    EXPECT_EQ(cursor(), "24:17");
    // F5 has no use in the form. It is there to bring up the message row, which must fit on 24
    // rows as well.
    tmux_->keys({"F5"});
    ASSERT_TRUE(tmux_->wait_for("Non-Active key")) << ft::dump(*tmux_);
    EXPECT_EQ(picture(), MESSAGE_24);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    EXPECT_EQ(picture(), MENU_24);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    expect_terminal_restored();
}

// The plain build asks on a cleared screen.
TEST_F(Rows24, PlainExitQuestionShows) {
    ASSERT_TRUE(start("quarlo-plain", "QUARLO.CFG", MENU_PROMPT));
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    EXPECT_EQ(picture(), PLAIN_EXIT_24);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
}

using Commands = ft::PaneTest;

// An entry's commands write from the top-left corner of a cleared screen,
// not under the shell's lines, and each goes on below the one before; the
// shell's lines are back after the menu.
TEST_F(Commands, WriteOnAClearedScreenOneAfterAnother) {
    // The sums make the output differ from the command: FIRST-1 appears only once the shell has
    // worked it out, so a wait cannot match the command's own text. The ~ divides the entry into
    // two commands, and the sleep keeps the screen up while it is looked at.
    image_ = ft::menu_image(
        "Cleared Screen Disk",
        {{'A', "Two lines", "echo FIRST-$((0+1))~printf 'SECOND-%s' $((1+1)); sleep 1000"}});
    qt::write_file(menu_file(), image_);
    // The fourth argument runs in the shell ahead of the program, so SHELL-5 stands on the shell's
    // screen before the menu starts. It must be hidden during the command and back after the end.
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, "echo SHELL-$((2+3)); "));
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("SECOND-2")) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    const std::string pane = tmux_->capture();
    // rfind with position 0 can match only at the very start of the pane, so this also fails if a
    // blank row or any other text comes before FIRST-1.
    EXPECT_EQ(pane.rfind("FIRST-1\nSECOND-2\n", 0), 0u) << ft::dump(*tmux_);
    EXPECT_EQ(pane.find("SHELL-5"), std::string::npos) << ft::dump(*tmux_);
    // printf writes no line end, so the cursor stays right after the eight characters of SECOND-2
    // on the second row: column 8, row 1, counted from 0.
    EXPECT_EQ(tmux_format("#{cursor_x}:#{cursor_y}"), "8:1");

    // Ends what the entry started, sleep included, but not the menu, which has to come back by
    // itself.
    for (pid_t k : ft::descendants(pid())) ::kill(k, SIGTERM);
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("SHELL-5"), std::string::npos)
        << "the shell's lines are not back" << ft::dump(*tmux_);
    expect_terminal_restored();
}

// A part that leaves the alternate screen itself (as vi, less and man do)
// does not take the later parts with it: they write on the menu's screen,
// and the shell's lines come back alone after the menu.
TEST_F(Commands, EachPartStartsOnTheMenusScreen) {
    // A raw string, so that the backslash reaches printf, which turns \\033 into Esc. The sequence
    // then switches the terminal back to its normal screen, where SHELL-5 stands, before the
    // second part begins.
    image_ = ft::menu_image(
        "Alternate Disk",
        {{'A', "Leaves the screen", R"(printf '\033[?1049l'~echo SECOND-$((1+1)); sleep 1000)"}});
    qt::write_file(menu_file(), image_);
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, "echo SHELL-$((2+3)); "));
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("SECOND-2")) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    // tmux reports 1 while the alternate screen is in use, so the menu has to enter it again
    // between the first part and the second.
    EXPECT_EQ(tmux_format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux_->capture().find("SHELL-5"), std::string::npos) << ft::dump(*tmux_);

    for (pid_t k : ft::descendants(pid())) ::kill(k, SIGTERM);
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    const std::string after = tmux_->capture();
    EXPECT_NE(after.find("SHELL-5"), std::string::npos) << ft::dump(*tmux_);
    // Had the second part written on the normal screen, its text would still be there among the
    // shell's lines after the end.
    EXPECT_EQ(after.find("SECOND-2"), std::string::npos)
        << "a part's text stayed" << ft::dump(*tmux_);
    expect_terminal_restored();
}

// A command that fails leaves its message readable: the status goes below
// what it wrote, and the menu comes back after a key.
TEST_F(Commands, AFailedCommandsStatusShowsBelowItsOutput) {
    // A shell gives status 127 for a command it cannot find. The echo before it provides output
    // that the status must not cover.
    image_ = ft::menu_image("Failing Disk",
                            {{'A', "Not installed", "echo OOPS-$((0+1)); no-such-program-here"}});
    qt::write_file(menu_file(), image_);
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("exit status 127")) << ft::dump(*tmux_);
    const std::string pane = tmux_->capture();
    EXPECT_EQ(pane.rfind("OOPS-1\n", 0), 0u) << ft::dump(*tmux_);
    const size_t complaint = pane.find("no-such-program-here");
    const size_t status = pane.find("The command ended with exit status 127.");
    EXPECT_NE(complaint, std::string::npos) << ft::dump(*tmux_);
    // Compares places in the pane's text: the shell's complaint has to come before the menu's
    // status line.
    EXPECT_LT(complaint, status) << ft::dump(*tmux_);
    // That something does not happen cannot be waited for, so the menu gets a fixed time in which
    // it could wrongly come back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(tmux_->capture().find("exit status 127") != std::string::npos)
        << "the menu came back without a key" << ft::dump(*tmux_);
    tmux_->type("x");
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

class Mouse : public ft::PaneTest {
   protected:
    void SetUp() override {
        ft::PaneTest::SetUp();
        image_ = ft::menu_image("Mouse Disk",
                                {{'A', "Leaves a mark", "touch ran-a"},
                                 {'B', "Runs for ever", "echo RUNNING-$((6*7)); sleep 1000"},
                                 {'I', "Right column", "touch ran-i"}});
        qt::write_file(menu_file(), image_);
    }
    // What the terminal sends for a left click (press and release) on a
    // cell, coordinates from 0.
    void click(int col, int row) {
        // Mouse reports in SGR form count from 1, with M for the press and m for the release.
        // click(20, 4) sends \"\\x1b[<0;21;5M\" and then the same with m.
        const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
        tmux_->type("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
    }
    // Two flags side by side: whether any mouse reporting is on, and whether it uses the SGR form
    // that click() writes. "11" is both, "00" neither.
    std::string reporting() { return tmux_format("#{mouse_any_flag}#{mouse_sgr_flag}"); }
};

// A click acts as the key of what it lands on: an entry's letter or
// description, the F9, Z and Esc hints; elsewhere, and in the exit
// question, nothing. Reports are on while the menu waits for a key only.
TEST_F(Mouse, ClicksActAsTheirKeys) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    EXPECT_EQ(reporting(), "11");
    click(25, 2);  // the title
    // The gap between the columns: a description on the left has 30 characters from column 5, so
    // it ends at 34, and the letters on the right stand at 44.
    click(40, 10);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(qt::file_exists(path("ran-a")) || qt::file_exists(path("ran-i")));

    // "Leaves a mark" ends at column 17, so this click falls on the blank rest of the field, which
    // has to act like the text itself.
    click(20, 4);  // A's description
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(qt::file_exists(path("ran-a")));
    click(44, 4);  // I's letter
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(qt::file_exists(path("ran-i")));

    std::string changed = image_;
    // Ten characters replace ten, so nothing after them moves in the file. The field then starts
    // with "Reloaded  ark", the end of the old text, which does not disturb the wait below.
    changed.replace(ft::desc_off('A'), 10, "Reloaded  ");
    qt::write_file(menu_file(), changed);
    click(50, 21);  // Z - Reload Menu Configuration
    ASSERT_TRUE(tmux_->wait_for("A - Reloaded")) << ft::dump(*tmux_);

    click(3, 21);  // F9- Update Menu
    ASSERT_TRUE(tmux_->wait_for(MAINT_TITLE)) << ft::dump(*tmux_);
    EXPECT_EQ(reporting(), "00") << "reports on in the maintenance screen";
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);

    click(70, 24);  // (ESC exits menu)
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    EXPECT_EQ(reporting(), "00");
    const std::string question = tmux_->capture();
    // The first click hits the words of the question, the second the Esc hint that still shows
    // below the window. click() types the reports itself, so they arrive even with reporting off
    // and the program has to disregard them.
    click(30, 9);
    click(70, 24);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(tmux_->capture(), question) << "a click acted in the exit question";
    tmux_->type("n");
    ASSERT_TRUE(tmux_->wait_gone(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_EQ(reporting(), "00") << "reports left on for the shell";
    expect_terminal_restored();
}

// While a command runs no report reaches it; the setting turns the mouse
// off altogether.
TEST_F(Mouse, OffForCommandsAndBySetting) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    // Row 6 is B's. The entries stand on every second row from row 4 on.
    click(10, 6);  // B
    ASSERT_TRUE(tmux_->wait_for("RUNNING-42")) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    EXPECT_EQ(reporting(), "00") << "reports on while a command runs";
    for (pid_t k : ft::descendants(pid())) ::kill(k, SIGTERM);
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    // The prompt can be on the pane before the program has finished its return to the menu, so the
    // flags are read only when it is idle.
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(reporting(), "11");
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);

    // Added to the settings while no program runs, for the next start to read.
    qt::write_file(path("pc.ini"), qt::read_file(path("pc.ini")) + "[mouse]\nenabled = no\n");
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    EXPECT_EQ(reporting(), "00");
    // With reporting off a real terminal would send nothing. The bytes are sent all the same, to
    // show that the setting also keeps the program from acting on them.
    click(20, 4);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(qt::file_exists(path("ran-a")));
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

struct Redirect {
    const char* name;
    const char* redirection;
};

class Redirected : public ft::PaneTest, public testing::WithParamInterface<Redirect> {};

// The screen and the keys live on /dev/tty, so the programs work whatever
// their standard input and output are; a closed standard output never
// lets program output land in the menu file.
TEST_P(Redirected, MenuAndMaintenanceWork) {
    const std::string redirection = std::string(" ") + GetParam().redirection;
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, "", redirection));
    tmux_->type("a");  // runs "true"
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();

    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE, "", redirection));
    // New covers the first three letters of Harmless, which leaves Newmless.
    tmux_->type("aNew");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("A - Newmless")) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    // The expected file is built whole. Storing an entry writes both its fields, so the command
    // that was not touched is also expected filled up with blanks, to 60 bytes, like the
    // description to 30.
    std::string expected = image_;
    std::string desc = "Newmless", command = "true";
    desc.resize(30, ' ');
    command.resize(60, ' ');
    expected.replace(ft::desc_off('A'), 30, desc);
    expected.replace(ft::cmd_off('A'), 60, command);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), expected));
    expect_terminal_restored();
}

void PrintTo(const Redirect& c, std::ostream* os) {
    *os << c.name;
}
std::string redirect_name(const testing::TestParamInfo<Redirect>& info) {
    return info.param.name;
}

// A newly opened file gets the lowest free descriptor. With standard output closed that can be
// number 1, and anything printed would then go into that file; the cases with closed streams are
// there for this.
INSTANTIATE_TEST_SUITE_P(Faults, Redirected,
                         testing::Values(Redirect{"InputFromDevNull", "</dev/null"},
                                         Redirect{"OutputToDevNull", ">/dev/null"},
                                         Redirect{"InputClosed", "<&-"},
                                         Redirect{"OutputClosed", ">&-"},
                                         Redirect{"AllClosed", "<&- >&- 2>&-"}),
                         redirect_name);

// The label report and the port swap have no screen: with their standard
// streams closed or at end they make the same label, prompting or not,
// and never write it anywhere else.
TEST(PlainStreams, LabelAndPortSwapWithClosedStreams) {
    qt::TempDir dir;
    qt::write_file(dir / "QUARLO.CFG", ft::menu_image("Plain Streams", {{'A', "One", "true"}}));
    qt::write_file(dir / "pc.ini", "[printers]\nlpt1 = " + (dir / "label.prn") +
                                       "\n[state]\ndir = " + (dir / "state") + "\n");
    // The old label is removed first, so that a run which prints nothing cannot pass with the
    // label of the run before. timeout ends a program that waits for an answer, and an end by a
    // signal gives -1, which matches no expected status.
    auto run = [&](const std::string& args) {
        ::unlink((dir / "label.prn").c_str());
        std::string cmd = "cd " + e2e::shell_quote(dir.path) + " && QUARLO_PC=pc.ini timeout 10 " +
                          e2e::shell_quote(qt::bin("quarlbl")) + " " + args;
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run("QUARLO.CFG E </dev/null >/dev/null"), 0);
    const std::string label = qt::read_file(dir / "label.prn");
    // An empty reference would make every later comparison pass for runs that print nothing.
    ASSERT_FALSE(label.empty());
    // The first two name the menu and the choice, so there is nothing to ask. The last two give no
    // arguments, and the program has to come to the same label although its prompts get no answer.
    for (const char* args :
         {"QUARLO.CFG E >&-", "QUARLO.CFG E <&- >&- 2>&-", "<&- >/dev/null", "</dev/null >&-"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(run(args), 0);
        EXPECT_TRUE(ft::same_bytes(qt::read_file(dir / "label.prn"), label));
    }

    std::string swap = "cd " + e2e::shell_quote(dir.path) + " && QUARLO_PC=pc.ini " +
                       e2e::shell_quote(qt::bin("portswap"));
    ASSERT_EQ(std::system((swap + " >/dev/null").c_str()), 0);
    const std::string swapped = qt::read_file(dir / "state/printers");
    ASSERT_EQ(std::system((swap + " <&- >&- 2>&-").c_str()), 0);
    ASSERT_EQ(std::system((swap + " >&-").c_str()), 0);
    // A swap undoes the one before, so three leave the same file as one. If just one of the two
    // with closed streams did nothing, the file would differ.
    EXPECT_EQ(qt::read_file(dir / "state/printers"), swapped) << "two more swaps: as after one";
}

// The prefix stands directly before the program's name on the shell line, so one that is not empty
// has to end with a blank.
struct Environment {
    const char* name;
    const char* prefix;  // before the program on the shell line
};

class Environments : public ft::PaneTest, public testing::WithParamInterface<Environment> {};

// Frames are drawn with lines in every terminal type and locale: UTF-8
// box characters, or the terminal's line-drawing set (what tmux shows as
// lines), never the letters that stand for them.
TEST_P(Environments, FramesAreLinesAndTheProgramsWork) {
    const std::string prefix = GetParam().prefix;
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE, prefix));
    tmux_->type("c");
    tmux_->keys({"F1"});
    ASSERT_TRUE(tmux_->wait_for(DESC_HELP)) << ft::dump(*tmux_);
    ft::Glyphs g = ft::displayed(tmux_->capture(true));
    // Columns and rows count from 0. Edges are listed beside the corners, because a line-drawing
    // set can be right for the one and wrong for the other.
    struct Corner {
        int col, row;
        const char* glyph;
    };
    // The main window, the message window and the help window of "desc".
    for (Corner c : {Corner{0, 1, "┌"}, Corner{1, 1, "─"}, Corner{79, 1, "┐"}, Corner{0, 2, "│"},
                     Corner{0, 20, "└"}, Corner{79, 20, "┘"}, Corner{0, 21, "┌"},
                     Corner{79, 23, "┘"}, Corner{24, 8, "┌"}, Corner{25, 8, "─"}})
        EXPECT_EQ(ft::glyph(g, c.col, c.row), c.glyph)
            << "at column " << c.col << ", row " << c.row << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_gone(DESC_HELP)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();

    // The menu and its exit window (column 20, row 5, 40 x 9).
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, prefix));
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << ft::dump(*tmux_);
    g = ft::displayed(tmux_->capture(true));
    // The window's far corner follows from its place and size: 20 + 40 - 1 is column 59, and 5 + 9
    // - 1 is row 13.
    for (Corner c : {Corner{20, 5, "┌"}, Corner{59, 5, "┐"}, Corner{20, 13, "└"},
                     Corner{59, 13, "┘"}, Corner{20, 9, "│"}})
        EXPECT_EQ(ft::glyph(g, c.col, c.row), c.glyph)
            << "at column " << c.col << ", row " << c.row << ft::dump(*tmux_);
    // The reverse check: ordinary text in the row above the window must still be read as letters,
    // not as pieces of lines.
    EXPECT_EQ(ft::glyph(g, 1, 4) + ft::glyph(g, 2, 4) + ft::glyph(g, 3, 4) + ft::glyph(g, 4, 4),
              "A - ");
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

void PrintTo(const Environment& c, std::ostream* os) {
    *os << c.name;
}
std::string environment_name(const testing::TestParamInfo<Environment>& info) {
    return info.param.name;
}

// TERM is taken away with env -u, because an assignment could only make it empty. The last case
// joins a poor terminal type with a locale without UTF-8, so that neither can make up for the
// other.
INSTANTIATE_TEST_SUITE_P(Faults, Environments,
                         testing::Values(Environment{"Utf8", ""}, Environment{"LangC", "LANG=C "},
                                         Environment{"LcAllC", "LC_ALL=C "},
                                         Environment{"LcAllPosix", "LC_ALL=POSIX "},
                                         Environment{"TermDumb", "TERM=dumb "},
                                         Environment{"TermUnset", "env -u TERM "},
                                         Environment{"TermUnknown", "TERM=no-such-terminal "},
                                         Environment{"TermDumbLangC", "TERM=dumb LANG=C "}),
                         environment_name);

}  // namespace
