// QUAREDT run headless: what it writes back to the file, byte for byte, and
// what the screen shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "helpers.h"

namespace {

using namespace mt;

// Fixture for runs of the real program: each test gets its own folder with a fresh MENU.CFG, types
// a key script through edit() and then compares the file with `original`. A test that changes
// `original` must write it to the file itself before the run, as the copy made in SetUp is already
// on disk.
class Quaredt : public ::testing::Test {
   protected:
    void SetUp() override {
        original = fixture();
        qt::write_file(cfg(), original);
        // Set back after the write, since writing the file gives it the current time. From here a
        // time other than OLD_MTIME means that something wrote to the file.
        age(cfg());
    }
    std::string cfg() const { return dir / "MENU.CFG"; }
    // Runs the program to its end in the test's folder, which is why the plain name MENU.CFG finds
    // the file that cfg() names by its full path. Each <Snap> in `keys` adds one dump to the run's
    // `screens`, in the order typed.
    qt::Run edit(const std::string& keys, std::vector<std::string> env = {}) const {
        qt::RunSpec spec;
        spec.program = "quaredt";
        spec.args = {"MENU.CFG"};
        spec.keys = keys;
        spec.cwd = dir.path;
        spec.env = std::move(env);
        return qt::run(spec);
    }
    // The bytes alone would not show a rewrite with the same contents, so the time is compared
    // too. It holds only while the file is the one SetUp aged: a test that writes the file again
    // has to call age() again before using this.
    void expect_untouched() const {
        EXPECT_EQ(qt::read_file(cfg()), original);
        EXPECT_EQ(mtime(cfg()), OLD_MTIME) << "the file was written";
    }
    qt::TempDir dir;
    std::string original;
};

// One key script and the change it must make to the file. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct WriteCase {
    const char* name;
    std::string keys;
    // It gets a copy of the fixture and changes only the fields the visit should store. Whatever
    // it leaves alone, stray bytes included, has to come back from the run unchanged.
    std::function<void(std::string&)> edit;  // applied to the fixture
};

// Ten digits, 26 small letters and the capitals A to X: 10 + 26 + 24 = 60, which fills a command
// field with no blank left over. It has to stay above WRITE_CASES, whose initialiser joins it into
// a key script.
const std::string SIXTY = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

// F2 stores both texts of the selected entry, even when only one was typed in, so the cases call
// stored() for the description and the command: the blanks replace the fixture's EE bytes in both.
// For "*" only the title changes; typing 8 characters over "Demo Disk" leaves its ninth, giving
// "My Titlek".
const WriteCase WRITE_CASES[] = {
    {"overtype", "ANew<F2><Esc>",
     [](std::string& img) {
         // Selecting A moves the cursor to the description, and typing replaces characters without
         // inserting: "New" over "Desc of A entry" gives "Newc of A entry".
         stored(img, desc_off('A'), DESC_W, "New" + desc_of('A').substr(3));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
    {"lower_case_selects", "pX<Tab>ls -l<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('P'), DESC_W, "X" + desc_of('P').substr(1));
         // Five characters typed over "echo P" leave its sixth, so the command becomes "ls -lP".
         stored(img, cmd_off('P'), CMD_W, "ls -l" + cmd_of('P').substr(5));
     }},
    {"title_only", "A<Up>*My Title<F2><Esc>",
     [](std::string& img) { stored(img, TITLE_OFF, TITLE_W, "My Title" + TITLE.substr(8)); }},
    {"two_updates_one_write", "AOne<F2>CTwo<F2><Esc>",
     [](std::string& img) {
         // After the first F2 the cursor is back in the selection field, so the C that follows
         // picks an entry and is not typed as text. Both stores reach the file with the one Esc.
         stored(img, desc_off('A'), DESC_W, "One" + desc_of('A').substr(3));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
         stored(img, desc_off('C'), DESC_W, "Two" + desc_of('C').substr(3));
         stored(img, cmd_off('C'), CMD_W, cmd_of('C'));
     }},
    {"same_selection_keeps_edit", "AChanged<Up><Tab><F2><Esc>",
     [](std::string& img) {
         // Up goes back to the selection and Tab leaves it with the same letter in it. The entry
         // must not be loaded again there, or "Changed A entry" would turn back into the text from
         // the file.
         stored(img, desc_off('A'), DESC_W, "Changed" + desc_of('A').substr(7));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
    {"new_selection_drops_edit", "AChanged<Up>B<F2><Esc>",
     [](std::string& img) {
         // Choosing B loads its texts over the form, so what was typed for A is gone and A's bytes
         // in the file stay as they were, EE bytes and all. B is stored with its own texts, and
         // only its padding changes.
         stored(img, desc_off('B'), DESC_W, desc_of('B'));
         stored(img, cmd_off('B'), CMD_W, cmd_of('B'));
     }},
    {"sixty_character_command", "A<Tab>" + SIXTY + "<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('A'), DESC_W, desc_of('A'));
         stored(img, cmd_off('A'), CMD_W, SIXTY);
     }},
    {"delete_to_empty",
     "D<Del><Del><Del><Del><Del><Del><Del><Del><Del><Del><Del><Del><Del><Del><Del>"
     "<F2><Esc>",
     [](std::string& img) {
         // "Desc of D entry" has 15 characters, one for each Del. An empty text is stored as a
         // field full of blanks with the NUL in its last byte, not as a NUL at the start.
         stored(img, desc_off('D'), DESC_W, "");
         stored(img, cmd_off('D'), CMD_W, cmd_of('D'));
     }},
    // The key word 0000h that Ctrl+Break leaves is no character.
    {"ctrl_break_word_types_nothing", "A<0x0000>x<0x0000><F2><Esc>",
     [](std::string& img) {
         // One x typed, one character replaced: "xesc of A entry". Had either zero word counted as
         // a character, the x or the text after it would stand one place further on.
         stored(img, desc_off('A'), DESC_W, "x" + desc_of('A').substr(1));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
    // ^Z in the record would end the file's data at the next read.
    {"ctrl_z_stored_as_blank", "A<c-z>x<F2><Esc>",
     [](std::string& img) {
         // The blank takes up a position like any typed character, so the x lands on the second
         // one: " xsc of A entry".
         stored(img, desc_off('A'), DESC_W, " x" + desc_of('A').substr(2));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
};

// GoogleTest finds this by the type's namespace and prints the case by its name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// SetUp runs anew for every case, so no case sees the file another one wrote.
class QuaredtWrites : public Quaredt, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(QuaredtWrites, FileIsTheEditedImage) {
    const WriteCase& c = GetParam();
    qt::Run r = edit(c.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    // The expectation starts from the whole fixture, so the comparison also covers the entries not
    // touched, the stray bytes after each NUL and the 495 bytes past the record.
    std::string expected = original;
    c.edit(expected);
    const std::string got = qt::read_file(cfg());
    // The sizes have to agree before the loop, which reads `expected` at every index of `got`.
    ASSERT_EQ(got.size(), expected.size());
    // Compared byte by byte so that a failure gives the offset. The casts print a byte as a number
    // from 0 to 255: EE shows as 238, not as a stray or negative character.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(static_cast<int>(static_cast<uint8_t>(got[i])),
                  static_cast<int>(static_cast<uint8_t>(expected[i])))
            << "first difference at offset " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaredtWrites, ::testing::ValuesIn(WRITE_CASES),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Quaredt, TextWithoutItsNulIsBoundedByItsField) {
    // Entry E's 31 description bytes hold no NUL.
    original.replace(static_cast<size_t>(desc_off('E')), DESC_W, std::string(DESC_W, 'x'));
    qt::write_file(cfg(), original);
    // The first dump is taken before anything is selected and shows the list, the second shows the
    // form after E was loaded into it.
    qt::Run r = edit("<Snap>E<Snap><F2><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    // The list has A on row 7, so E is on row 11. Only 30 of the 31 bytes may show, as the last
    // one is the NUL's place; the 31st column must be blank, or the text would have run on past
    // its field.
    EXPECT_EQ(r.screens.at(0).text_at(9, 11, 31), std::string(30, 'x') + " ");
    EXPECT_EQ(r.screens.at(1).text_at(FIELD_COL, DESC_ROW, 31), std::string(30, 'x') + " ");
    std::string expected = original;
    // The store mends the field: 30 characters are kept and the 31st byte, an x in the file,
    // becomes the NUL.
    stored(expected, desc_off('E'), DESC_W, std::string(30, 'x'));
    stored(expected, cmd_off('E'), CMD_W, cmd_of('E'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

TEST_F(Quaredt, NothingIsWrittenWithoutF2AndEsc) {
    // F2 only keeps the edit in memory and Esc writes what F2 kept, so either one alone must leave
    // the file as it was. In the last case the keys run out after F2, which ends the program with
    // status 3 and no write.
    struct {
        const char* keys;
        int status;
    } cases[] = {
        {"<Esc>", 0},
        {"AChanged<Tab>new command<Esc>", 0},
        {"<Tab><F2>Q<F2><Esc>", 0},          // refused selections
        {"AChanged<F5><Home><cj><Esc>", 0},  // non-active keys
        {"AChanged<F2>", 3},                 // stored, but the run ends before Esc
    };
    // The cases share one file that is not renewed between them, so a write by one would fail the
    // later ones too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        qt::Run r = edit(c.keys);
        EXPECT_EQ(r.status, c.status) << r.err;
        expect_untouched();
    }
}

TEST(QuaredtFatal, MissingOrInvalidFileEndsBeforeTheScreen) {
    qt::TempDir dir;
    std::string bad = fixture();
    // The fixture is 2000 bytes with 495 of them past the record, so the record takes offsets 0 to
    // 1504 and this spoils its last byte.
    bad[1504] = ' ';
    qt::write_file(dir / "BAD.CFG", bad);
    mkdir((dir / "DIR.CFG").c_str(), 0755);
    struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{}, " (null) FILE NOT FOUND"},
        {{"NOPE.CFG"}, " NOPE.CFG FILE NOT FOUND"},
        {{"DIR.CFG"}, " DIR.CFG FILE NOT FOUND"},
        {{"BAD.CFG", "ignored"}, "Invalid configuration file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // No keys are given: each of these runs has to end by itself before it would read one.
        qt::RunSpec spec;
        spec.program = "quaredt";
        spec.args = c.args;
        spec.cwd = dir.path;
        qt::Run r = qt::run(spec);
        EXPECT_EQ(r.status, 1);
        // The whole output is compared, so a newline or any screen text before or after the
        // message fails the test. With no argument the name is printed as "(null)", and a folder
        // is reported like a missing file.
        EXPECT_EQ(r.out, c.out);
    }
    // A refused file is not repaired, and a missing one is not created.
    EXPECT_EQ(qt::read_file(dir / "BAD.CFG"), bad);
    EXPECT_FALSE(qt::file_exists(dir / "NOPE.CFG"));
}

TEST_F(Quaredt, ScreenLayout) {
    // The dump is taken with the screen still up; r.last(), used at the end, is what remains after
    // Esc has closed the windows.
    qt::Run r = edit("<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& s = r.screens.at(0);
    // The main window's frame over rows 1-20 with the title centred in its
    // top edge, the list and the blank form; the message window below.
    EXPECT_PICTURE(qt::picture(s), R"(
03/07/1990               Pelcor Quarlodeck              Version 1.0
┌────────────────────────── Menu Maintenance Screen ───────────────────────────┐
│                                                          Press F1 for Help   │
│                                                          Press F2 to Update  │
│                                                          Press Esc to Exit   │
│                                                                              │
│                         Demo Disk                                            │
│    A - Desc of A entry                     I - Desc of I entry               │
│    B - Desc of B entry                     J - Desc of J entry               │
│    C - Desc of C entry                     K - Desc of K entry               │
│    D - Desc of D entry                     L - Desc of L entry               │
│    E - Desc of E entry                     M - Desc of M entry               │
│    F - Desc of F entry                     N - Desc of N entry               │
│    G - Desc of G entry                     O - Desc of O entry               │
│    H - Desc of H entry                     P - Desc of P entry               │
│                                                                              │
│     Selection:           ( A -> P  or  * = DISK TITLE )                      │
│     Description:                                                             │
│     Command:                                                                 │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
┌──────────────────────────────────────────────────────────────────────────────┐
│ Enter the selection, then overtype the desired data.     Press F2 to UPDATE  │
└──────────────────────────────────────────────────────────────────────────────┘

)");
    // The main window light cyan on blue, the select field being edited in
    // the mark colour, the message window bright yellow on red.
    EXPECT_PICTURE(qt::colours(s, "07=. 1B=c 70=M 4E=r"), R"(
................................................................................
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
ccccccccccccccccccccccccMccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr
rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr
rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr
................................................................................
)");
    // The cursor waits at the first position of the selection field, the single cell in the mark
    // colour above.
    EXPECT_EQ(s.cur_col, FIELD_COL);
    EXPECT_EQ(s.cur_row, SEL_ROW);
    EXPECT_EQ(s.shape, 0x0607);
    // After Esc only the banner is left.
    EXPECT_PICTURE(qt::picture(r.last()), R"(
03/07/1990               Pelcor Quarlodeck              Version 1.0
























)");
}

TEST_F(Quaredt, SelectionLoadsTheEntry) {
    // b arrives as B and fills the one-position field: the cursor moves on.
    qt::Run r = edit("b<Snap><Up>*<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& b = r.screens.at(0);
    // Column, row, width and height: rows 16 to 18, the three lines of the form.
    const qt::Area form = {0, SEL_ROW, 80, 3};
    EXPECT_PICTURE(qt::picture(b, form), R"(
│     Selection:        B  ( A -> P  or  * = DISK TITLE )                      │
│     Description:      Desc of B entry                                        │
│     Command:          echo B                                                 │
)");
    // The description field is being edited now.
    EXPECT_PICTURE(qt::colours(b, "1B=. 70=M", form), R"(
................................................................................
........................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM..........................
................................................................................
)");
    // Nothing was typed after the b, so the cursor is on the first position of the description.
    EXPECT_EQ(b.cur_col, FIELD_COL);
    EXPECT_EQ(b.cur_row, DESC_ROW);
    // "*": the title in the description field, the command kept.
    EXPECT_PICTURE(qt::picture(r.screens.at(1), form), R"(
│     Selection:        *  ( A -> P  or  * = DISK TITLE )                      │
│     Description:      Demo Disk                                              │
│     Command:          echo B                                                 │
)");
}

TEST_F(Quaredt, MessagesForRefusedSelectionsAndKeys) {
    // Each refused key sends the cursor back to the selection field, wherever it was pressed.
    // Letters that name no entry are refused at once, without a Tab. F10 is as inactive as the
    // others here, with no failed write behind it.
    struct {
        const char* keys;
        const char* message;
        int cur_row;
    } cases[] = {
        {"<Tab>", " Invalid Selection", SEL_ROW},
        {"<F2>", " Invalid Selection", SEL_ROW},
        {"Q", " Invalid Selection", SEL_ROW},
        {"Q<Tab>", " Invalid Selection", SEL_ROW},
        {"Axy<F5>", " Non-Active key, No Update Done.", SEL_ROW},
        {"Axy<Home>", " Non-Active key, No Update Done.", SEL_ROW},
        {"Axy<End>", " Non-Active key, No Update Done.", SEL_ROW},
        {"Axy<PgUp>", " Non-Active key, No Update Done.", SEL_ROW},
        {"Axy<PgDn>", " Non-Active key, No Update Done.", SEL_ROW},
        {"Axy<cj>", " Non-Active key, No Update Done.", SEL_ROW},
        {"A<Tab>xy<F10>", " Non-Active key, No Update Done.", SEL_ROW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        qt::Run r = edit(std::string(c.keys) + "<Snap><Esc>");
        ASSERT_EQ(r.status, 0) << r.err;
        const qt::Dump& s = r.screens.at(0);
        // The full 78 columns inside the frame are compared, so any rest of the message shown
        // before would be seen.
        EXPECT_EQ(s.text_at(1, MSG_ROW, 78), pad(c.message, 78));
        EXPECT_EQ(s.cur_col, FIELD_COL);
        EXPECT_EQ(s.cur_row, c.cur_row);
        // Character 0 of each message is a blank, so character 1 tells "Non-Active" from
        // "Invalid".
        if (c.message[1] == 'N') {  // the fields keep what was typed
            EXPECT_EQ(s.text_at(FIELD_COL, SEL_ROW, 1), "A");
            // "Axy" types into the description, giving "xysc of A entry"; "A<Tab>xy" types into
            // the command, giving "xyho A".
            if (c.keys[1] == 'x')
                EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30),
                          pad("xy" + desc_of('A').substr(2), 30));
            else
                EXPECT_EQ(s.text_at(FIELD_COL, CMD_ROW, 55), pad("xy" + cmd_of('A').substr(2), 55));
        } else {
            // A refused selection loads nothing, so the description stays blank.
            EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30), std::string(30, ' '));
        }
        // The edits on the form were never stored with F2, so the Esc that ends the run has
        // nothing to write.
        expect_untouched();
    }
}

TEST_F(Quaredt, CommandFieldHidesItsLastFiveColumns) {
    // Three dumps, after 55, 57 and 60 characters. The field holds 60 but starts at column 24, so
    // just 55 fit in columns 24 to 78 before the frame at column 79.
    qt::Run r = edit("A<Tab>" + SIXTY.substr(0, 55) + "<Snap>" + SIXTY.substr(55, 2) + "<Snap>" +
                     SIXTY.substr(57) + "<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    // After 55 characters the next position is column 24 + 55 = 79, and after 57 it would be 81,
    // off the screen. The cursor is held at 79 in both dumps, and the characters typed there must
    // not overwrite the frame or shift the visible text.
    for (int k = 0; k < 2; ++k) {
        const qt::Dump& s = r.screens.at(static_cast<size_t>(k));
        EXPECT_EQ(s.text_at(FIELD_COL, CMD_ROW, 55), SIXTY.substr(0, 55));
        EXPECT_EQ(s.ch[CMD_ROW][79], 0xB3) << "the right frame column is kept";
        EXPECT_EQ(s.cur_col, 79);
        EXPECT_EQ(s.cur_row, CMD_ROW);
    }
    // The sixtieth character ends the field: back to the selection.
    const qt::Dump& s = r.screens.at(2);
    EXPECT_EQ(s.cur_row, SEL_ROW);
    EXPECT_EQ(s.ch[CMD_ROW][79], 0xB3);
}

TEST_F(Quaredt, MessageColoursAfterTheFirstStore) {
    // On colour the message text changes from 4E to 1E once an entry has been stored; on mono it
    // is 0F throughout.
    struct {
        bool mono;
        int before, after;
    } cases[] = {{false, 0x4E, 0x1E}, {true, 0x0F, 0x0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mono ? "mono" : "colour");
        std::vector<std::string> env;
        // NO_COLOR puts the program on the mono display, which the mode check below confirms: 7
        // for mono, 3 for colour.
        if (c.mono) env.push_back("NO_COLOR=1");
        // F5 brings up the same message before and after the store, so the two dumps differ in its
        // colour and not in its text.
        qt::Run r = edit("A<F5><Snap><F2>A<F5><Snap><Esc>", env);
        ASSERT_EQ(r.status, 0) << r.err;
        const qt::Dump& before = r.screens.at(0);
        const qt::Dump& after = r.screens.at(1);
        EXPECT_EQ(before.mode, c.mono ? 7 : 3);
        EXPECT_EQ(before.attr[MSG_ROW][2], c.before);
        EXPECT_EQ(after.text_at(1, MSG_ROW, 32), " Non-Active key, No Update Done.");
        EXPECT_EQ(after.attr[MSG_ROW][2], c.after);
        // Column 78 is the last one inside the frame: the new colour has to cover the whole line,
        // not just the text.
        EXPECT_EQ(after.attr[MSG_ROW][78], c.after);
        EXPECT_EQ(after.attr[21][5], c.before) << "the frame is not recoloured";
        EXPECT_EQ(after.attr[MSG_ROW][0], c.before);
        // The list was redrawn after the store.
        EXPECT_EQ(after.text_at(9, 7, 16), desc_of('A') + " ");
    }
}

TEST_F(Quaredt, HelpForTheCurrentField) {
    qt::write_file(dir / "QUAREDT.HLP", HELP);
    // With help open, the first Esc closes only the help window. X then goes into the description,
    // Up and F1 ask for the selection's topic, and the second F1 closes that window. Tab leaves
    // the selection unchanged, so F2 stores the edit with the X in it.
    qt::Run r = edit("A<Snap><F1><Snap>z<Esc><Snap>X<Up><F1><Snap><F1><Tab><F2><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& before = r.screens.at(0);
    // The window is as wide as the topic's longest line, one blank and the frame: 34 + 1 + 2 = 37
    // here. Its height is the body lines, the closing line and the frame: 2 + 1 + 2 = 5. The
    // closing line does not widen it, which is why the narrower selection topic below cuts it to
    // "retu".
    const qt::Dump& help = r.screens.at(1);
    // Topic "desc    " at column 24, row 8: two body lines, black on grey.
    EXPECT_PICTURE(qt::picture(help, {24, 8, 37, 5}), R"(
┌───────────────────────────────────┐
│The description shown on the menu. │
│At most 30 characters.             │
│ F1 or ESC to return               │
└───────────────────────────────────┘
)");
    EXPECT_PICTURE(qt::colours(help, "70=g", {24, 8, 37, 5}), R"(
ggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggg
)");
    // Esc closes it (z only beeped): screen and cursor as before.
    EXPECT_TRUE(r.screens.at(2) == before);
    // Topic "select  " at column 25, row 7.
    EXPECT_PICTURE(qt::picture(r.screens.at(3), {25, 7, 20, 4}), R"(
┌──────────────────┐
│Type A to P or *. │
│ F1 or ESC to retu│
└──────────────────┘
)");
    // Editing goes on where it was: the selection is kept, X goes into desc.
    std::string expected = original;
    // The z pressed while help was open must not appear: only the X has replaced a character,
    // giving "Xesc of A entry".
    stored(expected, desc_off('A'), DESC_W, "X" + desc_of('A').substr(1));
    stored(expected, cmd_off('A'), CMD_W, cmd_of('A'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

TEST_F(Quaredt, F1WithoutAHelpFileHereShowsTheInstalledOne) {
    // The build's copy stands where an installed program finds its package's.
    ASSERT_TRUE(qt::file_exists(qt::bin("../share/quarlodeck/QUAREDT.HLP")));
    // The expected text is read from the source tree's help file, so rewording the topic there
    // does not break this test.
    const std::string shipped = qt::read_file(QUARLO_SOURCE_DIR "/examples/QUAREDT.HLP");
    const size_t header = shipped.find("<desc    >\r\n");
    ASSERT_NE(header, std::string::npos);
    // The topic's heading is 10 characters and its CR LF two more, so its text begins 12 bytes on.
    const size_t topic = header + 12;
    const std::string first_line = shipped.substr(topic, shipped.find('\r', topic) - topic);
    // The A moves the cursor to the description, so F1 asks for that topic. The first Esc closes
    // the help and the second ends the visit.
    qt::Run r = edit("A<F1><Snap><Esc><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(qt::picture(r.screens.at(0)).find(first_line), std::string::npos)
        << first_line << qt::picture(r.screens.at(0));
    expect_untouched();
}

TEST_F(Quaredt, F1WithoutAnyHelpFileSaysSo) {
    // A copy of the program with no share folder beside it.
    qt::TempDir elsewhere;
    std::filesystem::create_directory(elsewhere / "bin");
    // The installed help file is found relative to the program, so the program has to run from a
    // place of its own; started from the build tree it would find the copy there.
    std::filesystem::copy_file(qt::bin("quaredt"), elsewhere / "bin/quaredt");
    qt::RunSpec spec;
    spec.program = elsewhere / "bin/quaredt";
    spec.args = {"MENU.CFG"};
    spec.keys = "A<Snap><F1><Snap><Esc>";
    spec.cwd = dir.path;
    qt::Run r = qt::run(spec);
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& before = r.screens.at(0);
    const qt::Dump& after = r.screens.at(1);
    // The message is 50 characters long, while the opening prompt runs to 53 with its leading
    // blank. The blanks compared after the message show that no end of the prompt is left.
    EXPECT_EQ(after.text_at(1, MSG_ROW, 56),
              " No help: the help file QUAREDT.HLP was not found.      ");
    // Nothing else changed, and the cursor stays in its field.
    for (int row = 0; row < 25; ++row) {
        if (row != MSG_ROW) {
            EXPECT_EQ(after.row_text(row), before.row_text(row)) << row;
        }
    }
    // Unlike the inactive keys, F1 without help does not send the cursor back to the selection:
    // typing can go on in the description.
    EXPECT_EQ(after.cur_col, before.cur_col);
    EXPECT_EQ(after.cur_row, before.cur_row);
    expect_untouched();
}

}  // namespace
