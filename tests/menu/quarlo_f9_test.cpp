// F9 in the full build of QUARLO: the maintenance screen on the menu's file,
// in the menu's directory, then the menu shows the file as written.
#include <gtest/gtest.h>

#include "maint/helpers.h"

namespace {

using namespace mt;

class MenuF9 : public ::testing::Test {
   protected:
    void SetUp() override {
        mkdir(menus().c_str(), 0755);
        original = fixture();
        // Entry B ages the file, so that a later write shows in its time.
        put_text(original, cmd_off('B'), CMD_W,
                 "touch -d @" + std::to_string(OLD_MTIME) + " QUARLO.CFG");
        qt::write_file(cfg(), original);
        qt::write_file(menus() + "/QUAREDT.HLP", HELP);
        age(cfg());
    }
    std::string menus() const { return dir / "MENUS"; }
    std::string cfg() const { return menus() + "/QUARLO.CFG"; }
    qt::Run menu(const std::string& arg, const std::string& keys) const {
        qt::RunSpec spec;
        spec.program = "quarlo";
        spec.args = {arg};
        spec.keys = keys;
        spec.cwd = dir.path;
        return qt::run(spec);
    }
    qt::TempDir dir;
    std::string original;
};

TEST_F(MenuF9, EditsTheFileAndTheMenuShowsIt) {
    qt::Run r = menu(menus() + "/",
                     "<F9>A<F1><Snap><Esc>New<F2><Esc><Snap><F1><Snap><Esc><Esc><F1><Snap><Esc>y");
    ASSERT_EQ(r.status, 0) << r.err;
    // Help found in the menu's directory: topic "desc    " at column 24, row 8.
    EXPECT_PICTURE(qt::picture(r.screens.at(0), {24, 8, 37, 5}), R"(
┌───────────────────────────────────┐
│The description shown on the menu. │
│At most 30 characters.             │
│ F1 or ESC to return               │
└───────────────────────────────────┘
)");
    // Back at the menu, entry A shows what was stored, blanks included.
    const qt::Dump& m = r.screens.at(1);
    EXPECT_PICTURE(qt::picture(m, {0, 0, 80, 22}), R"(
03/07/1990               Pelcor Quarlodeck              Version 1.1

                         Demo Disk

 A - Newc of A entry                        I - Desc of I entry

 B - Desc of B entry                        J - Desc of J entry

 C - Desc of C entry                        K - Desc of K entry

 D - Desc of D entry                        L - Desc of L entry

 E - Desc of E entry                        M - Desc of M entry

 F - Desc of F entry                        N - Desc of N entry

 G - Desc of G entry                        O - Desc of O entry

 H - Desc of H entry                        P - Desc of P entry


 F9- Update Menu                            Z - Reload Menu Configuration
)");
    EXPECT_PICTURE(qt::colours(m, "07=. 1E=y", {0, 4, 80, 1}), R"(
.yyy.yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.........yyy.yyyyyyyyyyyyyyy.................
)");
    // F1 stays armed: the topic of the field current last (select, 25, 7),
    // at the menu and over the exit question, which it partly covers.
    EXPECT_PICTURE(qt::picture(r.screens.at(2), {25, 7, 20, 4}), R"(
┌──────────────────┐
│Type A to P or *. │
│ F1 or ESC to retu│
└──────────────────┘
)");
    EXPECT_PICTURE(qt::picture(r.screens.at(3), {20, 5, 40, 9}), R"(
┌──────────────────────────────────────┐
│                                      │
│    ┌──────────────────┐              │
│    │Type A to P or *. │              │
│   E│ F1 or ESC to retu│Y/N)?         │
│    └──────────────────┘              │
│                                      │
│                                      │
└──────────────────────────────────────┘
)");

    std::string expected = original;
    stored(expected, desc_off('A'), DESC_W, "New" + desc_of('A').substr(3));
    stored(expected, cmd_off('A'), CMD_W, cmd_of('A'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

TEST_F(MenuF9, SecondVisitStartsClean) {
    // First visit stores and writes; B ages the file; the second visit
    // shows blank fields and, left with Esc at once, writes nothing.
    qt::Run r = menu(menus() + "/", "<F9>AOne<F2><Esc>B<F9><Snap><Esc><Esc>y");
    ASSERT_EQ(r.status, 0) << r.err;
    const qt::Dump& s = r.screens.at(0);
    EXPECT_EQ(s.text_at(FIELD_COL, SEL_ROW, 1), " ");
    EXPECT_EQ(s.text_at(FIELD_COL, DESC_ROW, 30), std::string(30, ' '));
    EXPECT_EQ(s.text_at(9, 7, 30), pad("One" + desc_of('A').substr(3), 30));
    EXPECT_EQ(s.attr[MSG_ROW][2], 0x4E) << "message colours start afresh";
    EXPECT_EQ(mtime(cfg()), OLD_MTIME) << "the second visit wrote the file";
    std::string expected = original;
    stored(expected, desc_off('A'), DESC_W, "One" + desc_of('A').substr(3));
    stored(expected, cmd_off('A'), CMD_W, cmd_of('A'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
}

// A file F9 cannot load is named over the menu until a key; the menu goes
// on with the record it showed.
TEST_F(MenuF9, FileThatCannotBeLoadedIsToldAndTheMenuGoesOn) {
    const struct {
        const char* command;  // entry C's, run before F9
        const char* message;
    } cases[] = {
        {"mv QUARLO.CFG GONE.CFG", "FILE NOT FOUND"},
        {"printf x > QUARLO.CFG", "Invalid configuration file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::string image = original;
        put_text(image, cmd_off('C'), CMD_W, c.command);
        qt::write_file(cfg(), image);
        unlink((menus() + "/GONE.CFG").c_str());
        qt::Run r = menu(menus() + "/", "C<F9><Snap>x<Snap><Esc>y");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_GE(r.screens.size(), 2u);
        const qt::Dump& told = r.screens[0];
        const std::string line = told.text_at(1, 21, 78);
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        EXPECT_EQ(told.text_at(1, 22, 37), " Press any key to return to the menu.");
        EXPECT_EQ(told.attr[21][2], 0x4E);
        EXPECT_EQ(told.text_at(1, 4, 19), "A - " + desc_of('A')) << "the menu is under it";
        const qt::Dump& back = r.screens[1];
        EXPECT_EQ(back.text_at(1, 4, 19), "A - " + desc_of('A'));
        EXPECT_EQ(back.text_at(25, 2, 9), TITLE);
    }
}

TEST_F(MenuF9, RelativePathStillNamesTheFile) {
    // Each pass changes into MENUS; F9 still opens the file the argument named.
    qt::Run r = menu("MENUS\\QUARLO.CFG", "<F9><Snap><Esc><Snap><Esc>y");
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_GE(r.screens.size(), 2u);
    EXPECT_EQ(r.screens[0].text_at(28, 1, 23), "Menu Maintenance Screen");
    EXPECT_EQ(r.screens[1].text_at(1, 22, 23), "PATH=C:MENUS\\QUARLO.CFG");
    EXPECT_EQ(qt::read_file(cfg()), original);
}

}  // namespace
