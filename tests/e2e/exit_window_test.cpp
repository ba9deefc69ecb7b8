// The full build's exit window on a real terminal: quarlo in a private tmux
// pane, read back with its colours.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/support.h"
#include "tmux.h"

namespace {

using e2e::pane_text;
using e2e::shell_quote;

// The count is in characters, not bytes: a left corner, 38 middles and a right corner fill the 40
// cells that pane_text reads back.
std::string line(const char* left, const char* middle, int count, const char* right) {
    std::string s = left;
    for (int i = 0; i < count; ++i) s += middle;
    return s + right;
}

TEST(ExitWindow, OverTheMenuAndGoneWithoutATrace) {
    const std::string quarlo = qt::bin("quarlo");
    qt::TempDir dir;
    std::string image = qt::valid_config();
    qt::set_text(image, '*', "Terminal Disk");
    qt::set_text(image, 'C', "An entry under the window", "true");
    qt::write_file(dir / "QUARLO.CFG", image);
    qt::write_file(
        dir / "pc.ini",
        "[video]\ndisplay = terminal\nadapter = colour\n[state]\ndir = " + dir.path + "\n");
    // The sleep keeps the pane open after the program ends, so that the printed exit code can
    // still be read.
    e2e::Tmux tmux("cd " + shell_quote(dir.path) +
                   " && env -u NO_COLOR QUARLO_PC=" + shell_quote(dir / "pc.ini") +
                   " COMSPEC=/bin/sh TERM=tmux-256color LC_ALL=C.UTF-8 " + shell_quote(quarlo) +
                   "; echo \"exit=$?\"; sleep 30");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Terminal Disk")) << tmux.capture();
    // Taken before the window opens; the last comparison is made against this snapshot.
    const e2e::Pane menu = tmux.cells();
    ASSERT_EQ(e2e::cell_at(menu, 1, 4).bg, 4) << "menu bars are blue";

    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("Exit from this menu (Y/N)?")) << tmux.capture();
    const e2e::Pane prompt = tmux.cells();
    EXPECT_EQ(pane_text(prompt, 20, 5, 40), line("┌", "─", 38, "┐"));
    EXPECT_EQ(pane_text(prompt, 20, 9, 30), "│   Exit from this menu (Y/N)?");
    EXPECT_EQ(pane_text(prompt, 20, 13, 40), line("└", "─", 38, "┘"));
    // The window covers columns 20 to 59 and rows 5 to 13. Bright white may be read back as colour
    // 15 or as bold 7, and black as colour 0 or as the default, -1.
    for (int y = 5; y < 14; ++y)
        for (int x = 20; x < 60; ++x) {
            const e2e::Cell c = e2e::cell_at(prompt, x, y);
            ASSERT_TRUE(c.fg == 15 || (c.fg == 7 && c.bold)) << x << "," << y << " fg " << c.fg;
            ASSERT_TRUE(c.bg == 0 || c.bg == -1) << x << "," << y << " bg " << c.bg;
        }

    // Neither x nor Enter may count as a yes: the menu must still be there once n has closed the
    // window.
    tmux.type("x");
    tmux.keys({"Enter"});
    tmux.type("n");
    ASSERT_TRUE(tmux.wait_gone("Exit from this menu")) << tmux.capture();
    // wait_gone returns as soon as the question is missing, which can be in the middle of a
    // repaint, so the rest gets time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const e2e::Pane after = tmux.cells();
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            // cell_at gives a default blank past the end of a captured row, so rows of different
            // lengths still compare over all 80 columns.
            const e2e::Cell a = e2e::cell_at(after, x, y), m = e2e::cell_at(menu, x, y);
            ASSERT_TRUE(a.ch == m.ch && a.fg == m.fg && a.bg == m.bg) << x << "," << y;
        }

    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("Exit from this menu"));
    tmux.type("y");
    EXPECT_TRUE(tmux.wait_for("exit=0")) << tmux.capture();
}

}  // namespace
