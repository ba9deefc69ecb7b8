// The menu in a real GNU screen (itself in a tmux pane): Esc alone and the
// keys after it arrive as typed.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "tmux.h"

namespace {

using e2e::shell_quote;

TEST(GnuScreen, EscAloneAndTheExitQuestionsKeys) {
    const std::string screen = QUARLO_SCREEN;
    if (screen.empty()) GTEST_SKIP() << "GNU screen is not installed";
    qt::TempDir dir;
    std::string image = qt::valid_config();
    qt::set_text(image, '*', "Screen Disk");
    qt::write_file(dir / "QUARLO.CFG", image);
    qt::write_file(
        dir / "pc.ini",
        "[video]\ndisplay = terminal\nadapter = colour\n[state]\ndir = " + dir.path + "\n");
    qt::write_file(dir / "screenrc", "");
    // Its own socket folder and an empty start-up file: no user's settings.
    e2e::Tmux tmux("cd " + shell_quote(dir.path) + " && SCREENDIR=" + shell_quote(dir / "sockets") +
                       " QUARLO_PC=" + shell_quote(dir / "pc.ini") + " COMSPEC=/bin/sh " +
                       shell_quote(screen) + " -c " + shell_quote(dir / "screenrc") + " -q " +
                       shell_quote(qt::bin("quarlo")) + "; echo \"exit=$?\"; sleep 30",
                   80, 26);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Screen Disk")) << tmux.capture();
    tmux.keys({"Escape"});  // alone: the question shows before any other key
    ASSERT_TRUE(tmux.wait_for("Exit from this menu (Y/N)?")) << tmux.capture();
    tmux.type("n");
    ASSERT_TRUE(tmux.wait_gone("Exit from this menu")) << tmux.capture();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for("Exit from this menu (Y/N)?")) << tmux.capture();
    tmux.type("y");
    EXPECT_TRUE(tmux.wait_for("exit=0")) << tmux.capture();
}

}  // namespace
