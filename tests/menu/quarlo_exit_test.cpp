// The full build's exit question over the real menu, run headless.
#include <gtest/gtest.h>

#include <string>

#include "exit_window.h"
#include "support/support.h"

namespace {

using ew::QUESTION;

// Everything outside the window as in the menu beneath.
void expect_menu_around(const qt::Dump& d, const qt::Dump& menu) {
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            if (ew::inside(x, y)) continue;
            ASSERT_EQ(d.ch[y][x], menu.ch[y][x]) << x << "," << y;
            ASSERT_EQ(d.attr[y][x], menu.attr[y][x]) << x << "," << y;
        }
}

void expect_same_cells(const qt::Dump& a, const qt::Dump& b) {
    for (int y = 0; y < 25; ++y) {
        EXPECT_EQ(a.row_text(y), b.row_text(y)) << "row " << y;
        for (int x = 0; x < 80; ++x) ASSERT_EQ(a.attr[y][x], b.attr[y][x]) << x << "," << y;
    }
}

class QuarloExit : public ::testing::Test {
   protected:
    qt::TempDir dir;
    void SetUp() override {
        std::string image = qt::valid_config();
        qt::set_text(image, '*', "Exit Window Disk");
        qt::set_text(image, 'C', "A description under the window", "true");
        qt::set_text(image, 'K', "Another one, right column", "true");
        qt::write_file(dir / "QUARLO.CFG", image);
    }
    qt::Run run(const std::string& keys, const std::string& ini = "") {
        qt::RunSpec job;
        job.program = "quarlo";
        job.keys = keys;
        job.cwd = dir.path;
        job.ini_extra = ini;
        return qt::run(job);
    }
};

TEST_F(QuarloExit, WindowOverTheMenuAndNRestoresIt) {
    const qt::Run r = run("<Snap><Esc><Snap><Esc><Enter>x<F9><Snap>n<Snap>N<Snap><Esc>y");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 5u);
    const qt::Dump& menu = r.screens[0];
    ASSERT_NE(menu.row_text(2).find("Exit Window Disk"), std::string::npos);
    ASSERT_NE(menu.row_text(21).find("F9- Update Menu"), std::string::npos);

    // The question, and the same picture after keys it ignores.
    ew::expect_window(r.screens[1]);
    expect_menu_around(r.screens[1], menu);
    expect_same_cells(r.screens[2], r.screens[1]);
    // N: the menu exactly as before; a second N at the menu only redraws.
    expect_same_cells(r.screens[3], menu);
    expect_same_cells(r.screens[4], menu);
    // Y: the program ends with a cleared screen and a normal cursor.
    const qt::Dump& last = r.last();
    for (int y = 0; y < 25; ++y) EXPECT_EQ(last.row_text(y), std::string(80, ' '));
    EXPECT_EQ(last.shape, 0x0607);
}

TEST_F(QuarloExit, CapitalYEndsAndMonochromeWindowIsBrightOnBlack) {
    const qt::Run r = run("<Esc><Snap>Y", "[video]\nadapter = mono\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 1u);
    EXPECT_EQ(r.screens[0].mode, 7);
    ew::expect_window(r.screens[0]);
    EXPECT_EQ(r.screens[0].attr[2][25], 0x0F);  // the mono menu beneath
}

TEST_F(QuarloExit, HelpAfterTheMaintenanceScreenShowsOverTheQuestion) {
    qt::write_file(dir / "QUAREDT.HLP",
                   "<select  >\nPick a letter\n<desc    >\nThe description\n"
                   "<command >\nThe command\n<end>\n");
    // F9 and Esc: a visit of the maintenance screen arms F1 for the rest of the run.
    const qt::Run r = run("<F9><Esc><Esc><Snap><F1><Snap><Esc><Snap>n<Snap><Esc>y");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 4u);
    const qt::Dump& prompt = r.screens[0];
    ew::expect_window(prompt);
    bool help_shown = false;
    for (int y = 0; y < 25; ++y)
        help_shown |= r.screens[1].row_text(y).find("Pick a letter") != std::string::npos;
    EXPECT_TRUE(help_shown);
    // The help window leaves the question exactly as it was; N still answers.
    expect_same_cells(r.screens[2], prompt);
    EXPECT_EQ(r.screens[3].row_text(9).find(QUESTION), std::string::npos);
}

}  // namespace
