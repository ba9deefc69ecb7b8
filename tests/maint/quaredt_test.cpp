// QUAREDT run headless: what it writes back to the file, byte for byte, and
// what the screen shows.
#include <gtest/gtest.h>

#include <functional>

#include "helpers.h"

namespace {

using namespace mt;

class Quaredt : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!qt::file_exists(qt::bin("quaredt"))) GTEST_SKIP() << "quaredt not built";
        original = fixture();
        qt::write_file(cfg(), original);
        age(cfg());
    }
    std::string cfg() const { return dir / "MENU.CFG"; }
    qt::Run edit(const std::string& keys, std::vector<std::string> env = {}) const {
        qt::RunSpec spec;
        spec.program = "quaredt";
        spec.args = {"MENU.CFG"};
        spec.keys = keys;
        spec.cwd = dir.path;
        spec.env = std::move(env);
        return qt::run(spec);
    }
    void expect_untouched() const {
        EXPECT_EQ(qt::read_file(cfg()), original);
        EXPECT_EQ(mtime(cfg()), OLD_MTIME) << "the file was written";
    }
    qt::TempDir dir;
    std::string original;
};

struct WriteCase {
    const char* name;
    std::string keys;
    std::function<void(std::string&)> edit;  // applied to the fixture
};

const std::string SIXTY = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";

const WriteCase WRITE_CASES[] = {
    {"overtype", "ANew<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('A'), DESC_W, "New" + desc_of('A').substr(3));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
    {"lower_case_selects", "pX<Tab>ls -l<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('P'), DESC_W, "X" + desc_of('P').substr(1));
         stored(img, cmd_off('P'), CMD_W, "ls -l" + cmd_of('P').substr(5));
     }},
    {"title_only", "A<Up>*My Title<F2><Esc>",
     [](std::string& img) { stored(img, TITLE_OFF, TITLE_W, "My Title" + TITLE.substr(8)); }},
    {"two_updates_one_write", "AOne<F2>CTwo<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('A'), DESC_W, "One" + desc_of('A').substr(3));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
         stored(img, desc_off('C'), DESC_W, "Two" + desc_of('C').substr(3));
         stored(img, cmd_off('C'), CMD_W, cmd_of('C'));
     }},
    {"same_selection_keeps_edit", "AChanged<Up><Tab><F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('A'), DESC_W, "Changed" + desc_of('A').substr(7));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
    {"new_selection_drops_edit", "AChanged<Up>B<F2><Esc>",
     [](std::string& img) {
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
         stored(img, desc_off('D'), DESC_W, "");
         stored(img, cmd_off('D'), CMD_W, cmd_of('D'));
     }},
    // ^Z in the record would end the file's data at the next read.
    {"ctrl_z_stored_as_blank", "A<c-z>x<F2><Esc>",
     [](std::string& img) {
         stored(img, desc_off('A'), DESC_W, " x" + desc_of('A').substr(2));
         stored(img, cmd_off('A'), CMD_W, cmd_of('A'));
     }},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class QuaredtWrites : public Quaredt, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(QuaredtWrites, FileIsTheEditedImage) {
    const WriteCase& c = GetParam();
    qt::Run r = edit(c.keys);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = original;
    c.edit(expected);
    const std::string got = qt::read_file(cfg());
    ASSERT_EQ(got.size(), expected.size());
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
    qt::Run r = edit("<Snap>E<Snap><F2><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.screens.at(0).text_at(9, 11, 31), std::string(30, 'x') + " ");
    EXPECT_EQ(r.screens.at(1).text_at(FIELD_COL, DESC_ROW, 31), std::string(30, 'x') + " ");
    std::string expected = original;
    stored(expected, desc_off('E'), DESC_W, std::string(30, 'x'));
    stored(expected, cmd_off('E'), CMD_W, cmd_of('E'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

TEST_F(Quaredt, NothingIsWrittenWithoutF2AndEsc) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        qt::Run r = edit(c.keys);
        EXPECT_EQ(r.status, c.status) << r.err;
        expect_untouched();
    }
}

TEST(QuaredtFatal, MissingOrInvalidFileEndsBeforeTheScreen) {
    if (!qt::file_exists(qt::bin("quaredt"))) GTEST_SKIP() << "quaredt not built";
    qt::TempDir dir;
    std::string bad = fixture();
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
        qt::RunSpec spec;
        spec.program = "quaredt";
        spec.args = c.args;
        spec.cwd = dir.path;
        qt::Run r = qt::run(spec);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(qt::read_file(dir / "BAD.CFG"), bad);
    EXPECT_FALSE(qt::file_exists(dir / "NOPE.CFG"));
}

TEST_F(Quaredt, ScreenLayout) {
    qt::Run r = edit("<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& s = r.screens.at(0);
    EXPECT_EQ(s.row_text(0),
              pad("03/07/1990               Pelcor Quarlodeck              Version 1.0", 80));
    // Main window: frame over rows 1-20, title centred in the top edge.
    EXPECT_EQ(s.ch[1][0], 0xDA);
    EXPECT_EQ(s.ch[20][79], 0xD9);
    EXPECT_EQ(s.text_at(27, 1, 25), " Menu Maintenance Screen ");
    EXPECT_EQ(s.ch[1][26], 0xC4);
    EXPECT_EQ(s.attr[1][0], 0x1B);
    EXPECT_EQ(s.text_at(59, 2, 17), "Press F1 for Help");
    EXPECT_EQ(s.text_at(59, 3, 18), "Press F2 to Update");
    EXPECT_EQ(s.text_at(59, 4, 17), "Press Esc to Exit");
    EXPECT_EQ(s.text_at(26, 6, 10), TITLE + " ");
    for (int i = 0; i < 8; ++i) {
        const char l = static_cast<char>('A' + i), r8 = static_cast<char>('I' + i);
        EXPECT_EQ(s.text_at(5, 7 + i, 4), std::string(1, l) + " - ");
        EXPECT_EQ(s.text_at(9, 7 + i, 16), desc_of(l) + " ");
        EXPECT_EQ(s.text_at(45, 7 + i, 4), std::string(1, r8) + " - ");
        EXPECT_EQ(s.text_at(49, 7 + i, 16), desc_of(r8) + " ");
    }
    EXPECT_EQ(s.text_at(6, 16, 10), "Selection:");
    EXPECT_EQ(s.text_at(27, 16, 30), "( A -> P  or  * = DISK TITLE )");
    EXPECT_EQ(s.text_at(6, 17, 12), "Description:");
    EXPECT_EQ(s.text_at(6, 18, 8), "Command:");
    // Blank fields; the select field is being edited in the mark colour.
    EXPECT_EQ(s.text_at(FIELD_COL, SEL_ROW, 1), " ");
    EXPECT_EQ(s.attr[SEL_ROW][FIELD_COL], 0x70);
    EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30), std::string(30, ' '));
    EXPECT_EQ(s.attr[DESC_ROW][FIELD_COL], 0x1B);
    EXPECT_EQ(s.cur_col, FIELD_COL);
    EXPECT_EQ(s.cur_row, SEL_ROW);
    EXPECT_EQ(s.shape, 0x0607);
    // Message window: rows 21-23, bright yellow on red.
    EXPECT_EQ(
        s.text_at(1, MSG_ROW, 78),
        pad(" Enter the selection, then overtype the desired data.     Press F2 to UPDATE", 78));
    EXPECT_EQ(s.attr[21][0], 0x4E);
    EXPECT_EQ(s.attr[MSG_ROW][2], 0x4E);
    EXPECT_EQ(s.ch[23][0], 0xC0);
    EXPECT_EQ(s.row_text(24), std::string(80, ' '));
    // After Esc only the banner is left.
    const qt::Dump& end = r.last();
    EXPECT_EQ(end.text_at(0, 0, 10), "03/07/1990");
    for (int row = 1; row < 25; ++row) EXPECT_EQ(end.row_text(row), std::string(80, ' '));
}

TEST_F(Quaredt, SelectionLoadsTheEntry) {
    // b arrives as B and fills the one-position field: the cursor moves on.
    qt::Run r = edit("b<Snap><Up>*<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& b = r.screens.at(0);
    EXPECT_EQ(b.text_at(FIELD_COL, SEL_ROW, 1), "B");
    EXPECT_EQ(b.text_at(FIELD_COL, DESC_ROW, 30), pad(desc_of('B'), 30));
    EXPECT_EQ(b.text_at(FIELD_COL, CMD_ROW, 55), pad(cmd_of('B'), 55));
    EXPECT_EQ(b.attr[DESC_ROW][FIELD_COL], 0x70);
    EXPECT_EQ(b.attr[CMD_ROW][FIELD_COL], 0x1B);
    EXPECT_EQ(b.cur_col, FIELD_COL);
    EXPECT_EQ(b.cur_row, DESC_ROW);
    // "*": the title in the description field, the command kept.
    const qt::Dump& t = r.screens.at(1);
    EXPECT_EQ(t.text_at(FIELD_COL, DESC_ROW, 30), pad(TITLE, 30));
    EXPECT_EQ(t.text_at(FIELD_COL, CMD_ROW, 55), pad(cmd_of('B'), 55));
}

TEST_F(Quaredt, MessagesForRefusedSelectionsAndKeys) {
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
        EXPECT_EQ(s.text_at(1, MSG_ROW, 78), pad(c.message, 78));
        EXPECT_EQ(s.cur_col, FIELD_COL);
        EXPECT_EQ(s.cur_row, c.cur_row);
        if (c.message[1] == 'N') {  // the fields keep what was typed
            EXPECT_EQ(s.text_at(FIELD_COL, SEL_ROW, 1), "A");
            if (c.keys[1] == 'x')
                EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30),
                          pad("xy" + desc_of('A').substr(2), 30));
            else
                EXPECT_EQ(s.text_at(FIELD_COL, CMD_ROW, 55), pad("xy" + cmd_of('A').substr(2), 55));
        } else {
            EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30), std::string(30, ' '));
        }
        expect_untouched();
    }
}

TEST_F(Quaredt, CommandFieldHidesItsLastFiveColumns) {
    qt::Run r = edit("A<Tab>" + SIXTY.substr(0, 55) + "<Snap>" + SIXTY.substr(55, 2) + "<Snap>" +
                     SIXTY.substr(57) + "<Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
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
    struct {
        bool mono;
        int before, after;
    } cases[] = {{false, 0x4E, 0x1E}, {true, 0x0F, 0x0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mono ? "mono" : "colour");
        std::vector<std::string> env;
        if (c.mono) env.push_back("NO_COLOR=1");
        qt::Run r = edit("A<F5><Snap><F2>A<F5><Snap><Esc>", env);
        ASSERT_EQ(r.status, 0) << r.err;
        const qt::Dump& before = r.screens.at(0);
        const qt::Dump& after = r.screens.at(1);
        EXPECT_EQ(before.mode, c.mono ? 7 : 3);
        EXPECT_EQ(before.attr[MSG_ROW][2], c.before);
        EXPECT_EQ(after.text_at(1, MSG_ROW, 32), " Non-Active key, No Update Done.");
        EXPECT_EQ(after.attr[MSG_ROW][2], c.after);
        EXPECT_EQ(after.attr[MSG_ROW][78], c.after);
        EXPECT_EQ(after.attr[21][5], c.before) << "the frame is not recoloured";
        EXPECT_EQ(after.attr[MSG_ROW][0], c.before);
        // The list was redrawn after the store.
        EXPECT_EQ(after.text_at(9, 7, 16), desc_of('A') + " ");
    }
}

TEST_F(Quaredt, HelpForTheCurrentField) {
    qt::write_file(dir / "QUAREDT.HLP", HELP);
    qt::Run r = edit("A<Snap><F1><Snap>z<Esc><Snap>X<Up><F1><Snap><F1><Tab><F2><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& before = r.screens.at(0);
    const qt::Dump& help = r.screens.at(1);
    // Topic "desc    " at column 24, row 8: two body lines, black on grey.
    EXPECT_EQ(help.ch[8][24], 0xDA);
    EXPECT_EQ(help.attr[8][24], 0x70);
    EXPECT_EQ(help.text_at(25, 9, 34), "The description shown on the menu.");
    EXPECT_EQ(help.text_at(25, 10, 22), "At most 30 characters.");
    EXPECT_EQ(help.text_at(25, 11, 20), " F1 or ESC to return");
    // Esc closes it (z only beeped): screen and cursor as before.
    EXPECT_TRUE(r.screens.at(2) == before);
    // Topic "select  " at column 25, row 7.
    const qt::Dump& sel = r.screens.at(3);
    EXPECT_EQ(sel.ch[7][25], 0xDA);
    EXPECT_EQ(sel.text_at(26, 8, 17), "Type A to P or *.");
    // Editing goes on where it was: the selection is kept, X goes into desc.
    std::string expected = original;
    stored(expected, desc_off('A'), DESC_W, "X" + desc_of('A').substr(1));
    stored(expected, cmd_off('A'), CMD_W, cmd_of('A'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

TEST_F(Quaredt, F1WithoutAHelpFileShowsNothing) {
    qt::Run r = edit("A<Snap><F1><Snap><Esc>");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.screens.at(0) == r.screens.at(1));
    expect_untouched();
}

}  // namespace
