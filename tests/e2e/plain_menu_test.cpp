// quarlo-plain on a real terminal: a private tmux pane running a shell, in
// which the menu is started, used and left as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/support.h"
#include "tmux.h"

namespace {

using e2e::shell_quote;

// A menu configuration image: 1505 bytes, zero but for the texts and the
// marker. Entry k's description at 92 k, its command at 92 k + 31, the
// title at 1472, '@' at 1503.
std::string menu_image() {
    std::string image(1505, '\0');
    auto put = [&](size_t at, const std::string& text) { image.replace(at, text.size(), text); };
    put(1472, "E2E Test Disk");
    put(92 * 0, "Say hello");
    put(92 * 0 + 31, "echo hello-e2e; sleep 1");
    put(92 * 1, "Two steps");
    put(92 * 1 + 31, "echo one~echo two; sleep 1");
    put(92 * 8, "Right column");
    put(92 * 8 + 31, "true");
    image[1503] = '@';
    return image;
}

// The pane runs a plain shell; `menu.sh` in the folder starts quarlo-plain
// (its pid first written to `pid`), the shell prints its exit code after.
class PlainMenu : public testing::Test {
   protected:
    void SetUp() override {
        program_ = qt::bin("quarlo-plain");
        qt::write_file(dir_ / "QUARLO.CFG", menu_image());
        qt::write_file(dir_ / "pc.ini",
                       "[video]\ndisplay = terminal\nadapter = colour\n"
                       "[state]\ndir = " +
                           dir_.path + "\n");
        qt::write_file(dir_ / "menu.sh",
                       "echo $$ > pid\nexec env QUARLO_PC=" + shell_quote(dir_ / "pc.ini") +
                           " COMSPEC=/bin/sh " + shell_quote(program_) + " QUARLO.CFG\n");
        const std::string shell = "cd " + shell_quote(dir_.path) +
                                  " && exec env -u NO_COLOR -u QUARLO_PC LC_ALL=C.UTF-8"
                                  " TERM=tmux-256color PS1='e2e$ ' /bin/sh";
        tmux_ = std::make_unique<e2e::Tmux>(shell);
        ASSERT_TRUE(tmux_->started()) << "tmux did not start";
        ASSERT_TRUE(tmux_->wait_for("e2e$"));
    }

    // Starts the menu from the shell and waits for its first paint.
    void start_menu() {
        shell("stty -a > stty-before.txt; sh menu.sh; echo \"exit=$?\"");
        ASSERT_TRUE(tmux_->wait_for("Press the letter for the selection.")) << tmux_->capture();
    }

    void shell(const std::string& line) {
        tmux_->type(line);
        tmux_->keys({"Enter"});
    }

    void expect_terminal_restored() {
        e2e::expect_terminal_restored(*tmux_, dir_ / "stty-before.txt", dir_ / "stty-after.txt");
    }

    int menu_pid() { return std::atoi(qt::read_file(dir_ / "pid").c_str()); }

    std::string program_;
    qt::TempDir dir_;
    std::unique_ptr<e2e::Tmux> tmux_;
};

TEST_F(PlainMenu, PaintsRunsACommandAndEndsWithTheTerminalRestored) {
    start_menu();
    const e2e::Pane menu = tmux_->cells();
    ASSERT_GE(menu.size(), 25u);
    EXPECT_EQ(e2e::pane_text(menu, 25, 2, 13), "E2E Test Disk");
    EXPECT_EQ(e2e::pane_text(menu, 1, 4, 13), "A - Say hello");
    EXPECT_EQ(e2e::pane_text(menu, 44, 4, 16), "I - Right column");
    EXPECT_EQ(e2e::pane_text(menu, 1, 22, 5), "PATH=");
    EXPECT_EQ(e2e::pane_text(menu, 0, 24, 79),
              "Press the letter for the selection.                            (ESC exits menu)");
    // Yellow on blue bars over black.
    EXPECT_EQ(e2e::cell_at(menu, 25, 2).bg, 4);
    EXPECT_EQ(e2e::cell_at(menu, 25, 2).fg, 11);
    EXPECT_EQ(e2e::cell_at(menu, 38, 2).bg, -1);  // past the title: black
    EXPECT_EQ(e2e::cell_at(menu, 34, 21).bg, 4);  // the 34-blank bar of the plain build

    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("hello-e2e")) << tmux_->capture();
    EXPECT_EQ(tmux_->capture().find("E2E Test Disk"), std::string::npos)
        << "the command's output shows in the normal terminal, not over the menu";
    ASSERT_TRUE(tmux_->wait_for("E2E Test Disk")) << "the menu returns after the command";
    ASSERT_TRUE(tmux_->wait_gone("hello-e2e"));

    tmux_->type("B");
    ASSERT_TRUE(tmux_->wait_for("two")) << tmux_->capture();
    EXPECT_NE(tmux_->capture().find("one"), std::string::npos);
    ASSERT_TRUE(tmux_->wait_for("E2E Test Disk"));

    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << tmux_->capture();
    tmux_->type("x");  // ignored
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();
    // The normal screen is back, with what was on it before.
    EXPECT_NE(tmux_->capture().find("sh menu.sh"), std::string::npos) << tmux_->capture();
    expect_terminal_restored();
}

TEST_F(PlainMenu, SigtermRestoresTheTerminal) {
    start_menu();
    ASSERT_GT(menu_pid(), 0);
    ASSERT_EQ(::kill(menu_pid(), SIGTERM), 0);
    ASSERT_TRUE(tmux_->wait_for("exit=143")) << tmux_->capture();
    expect_terminal_restored();
}

TEST_F(PlainMenu, KeysLeftUnreadAtTheEndStayOutOfTheShell) {
    start_menu();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?"));
    // The answer and a command line in one burst: the rest is never run.
    tmux_->type("yecho LEAKED-INPUT-$((6*7))\r");
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();
    shell("echo DONE-$((1+1))");
    ASSERT_TRUE(tmux_->wait_for("DONE-2"));
    EXPECT_EQ(tmux_->capture().find("LEAKED-INPUT-42"), std::string::npos) << tmux_->capture();
}

TEST_F(PlainMenu, ASmallPaneShowsANoticeAndTheMenuComesBack) {
    start_menu();
    tmux_->resize(60, 20);
    ASSERT_TRUE(tmux_->wait_for("needs a terminal of at least 80 x 24")) << tmux_->capture();
    EXPECT_NE(tmux_->capture().find("60 x 20"), std::string::npos) << tmux_->capture();
    tmux_->resize(80, 25);
    ASSERT_TRUE(tmux_->wait_for("E2E Test Disk")) << tmux_->capture();
    ASSERT_TRUE(tmux_->wait_for("Press the letter for the selection."));
    tmux_->type("z");  // reload: the menu keeps working
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?"));
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();
}

TEST_F(PlainMenu, RedirectedStandardOutputAndInputLeaveTheScreenOnTheTerminal) {
    shell("sh menu.sh > out.txt < /dev/null; echo \"exit=$?\"");
    ASSERT_TRUE(tmux_->wait_for("Press the letter for the selection.")) << tmux_->capture();
    EXPECT_NE(tmux_->capture().find("E2E Test Disk"), std::string::npos);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_gone("E2E Test Disk"));
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();
    EXPECT_NE(qt::read_file(dir_ / "out.txt").find("Exit from this menu (Y/N)?"),
              std::string::npos);
}

}  // namespace
