// The maintenance screen on a real terminal: QUAREDT, and F9 in the full
// menu, in a private tmux pane running a shell, with F1 help, the file
// written back on Esc, and the file and terminal after a lost file or a
// signal during the visit.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "maint/helpers.h"
#include "support/support.h"
#include "tmux.h"

namespace {

using e2e::shell_quote;
using namespace mt;

// Gives each test its own folder, a fresh configuration in MENUS below it, and a shell in a pane.
// The tests start programs from that shell, so exit codes and terminal modes can be checked after
// the program has gone.
class MaintE2E : public testing::Test {
   protected:
    void SetUp() override {
        // The folder has to exist before the files are written into it and before the pane's shell
        // changes to it.
        mkdir(menus().c_str(), 0755);
        original = fixture();
        qt::write_file(cfg(), original);
        qt::write_file(menus() + "/QUAREDT.HLP", HELP);
        qt::write_file(dir_ / "pc.ini",
                       "[video]\ndisplay = terminal\nadapter = colour\n"
                       "[state]\ndir = " +
                           dir_.path + "\n");
        // run.sh PROGRAM ARGS: the program's pid first, then the program.
        qt::write_file(dir_ / "run.sh", "echo $$ > " + shell_quote(dir_ / "pid") +
                                            "\nprogram=$1; shift\nexec env QUARLO_PC=" +
                                            shell_quote(dir_ / "pc.ini") +
                                            " COMSPEC=/bin/sh \"$program\" \"$@\"\n");
        // The fixed prompt is what SetUp waits for to know that the shell reads input. QUARLO_PC
        // is removed here because run.sh sets it for the program alone.
        const std::string shell = "cd " + shell_quote(menus()) +
                                  " && exec env -u NO_COLOR -u QUARLO_PC LC_ALL=C.UTF-8"
                                  " TERM=tmux-256color PS1='e2e$ ' /bin/sh";
        tmux_ = std::make_unique<e2e::Tmux>(shell);
        ASSERT_TRUE(tmux_->started()) << "tmux did not start";
        ASSERT_TRUE(tmux_->wait_for("e2e$"));
    }

    std::string menus() const { return dir_ / "MENUS"; }
    std::string cfg() const { return menus() + "/QUARLO.CFG"; }

    // Starts `program` with `args` from the shell; the shell prints its
    // exit code after it.
    testing::AssertionResult start(const std::string& program, const std::string& args,
                                   const std::string& shows) {
        // `args` goes into the command line unquoted, so callers quote what needs it. `shows` must
        // not occur in that command line, since wait_for would already match its echo.
        const std::string path = qt::bin(program);
        if (!qt::file_exists(path)) return testing::AssertionFailure() << path << " is missing";
        // The shell stands in MENUS, so run.sh and the saved modes are one level up. The modes are
        // saved before the program can change them, for expect_terminal_restored to compare with.
        shell("stty -a > ../stty-before.txt; sh ../run.sh " + shell_quote(path) + " " + args +
              "; echo \"exit=$?\"");
        if (!tmux_->wait_for(shows))
            return testing::AssertionFailure() << "waiting for \"" << shows << "\"\n"
                                               << tmux_->capture();
        return testing::AssertionSuccess();
    }

    void shell(const std::string& line) {
        tmux_->type(line);
        tmux_->keys({"Enter"});
    }

    void expect_terminal_restored() {
        e2e::expect_terminal_restored(*tmux_, dir_ / "stty-before.txt", dir_ / "stty-after.txt");
    }

    // run.sh writes its own process id and then uses exec, which keeps that id through env to the
    // program. An empty file gives 0, and kill with 0 would signal the test's own process group,
    // so check for a positive value first.
    int pid() { return std::atoi(qt::read_file(dir_ / "pid").c_str()); }

    qt::TempDir dir_;
    std::string original;
    // Declared after dir_ and so destroyed before it: the tmux server is ended while the folder
    // its shell works in still exists.
    std::unique_ptr<e2e::Tmux> tmux_;
};

TEST_F(MaintE2E, QuaredtEditsWithHelpAndWritesOnEsc) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", "Menu Maintenance Screen"));
    const e2e::Pane screen = tmux_->cells();
    // Rows are indexed directly below, up to row 22, so their number is checked first. Direct
    // indexing is by row and then column, while pane_text takes the column first.
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(e2e::pane_text(screen, 27, 1, 25), " Menu Maintenance Screen ");
    EXPECT_EQ(e2e::pane_text(screen, 5, 7, 19), "A - " + desc_of('A'));
    EXPECT_EQ(screen[1][0].bg, 4) << "main window: blue";
    EXPECT_EQ(screen[22][1].bg, 1) << "message window: red";

    tmux_->type("b");
    ASSERT_TRUE(tmux_->wait_for("Description:      " + desc_of('B'))) << tmux_->capture();
    tmux_->keys({"F1"});
    ASSERT_TRUE(tmux_->wait_for("The description shown on the menu.")) << tmux_->capture();
    const e2e::Pane help = tmux_->cells();
    EXPECT_EQ(e2e::pane_text(help, 24, 8, 1), "┌");
    EXPECT_EQ(e2e::pane_text(help, 25, 11, 20), " F1 or ESC to return");
    EXPECT_EQ(help[9][25].bg, 7) << "help: black on grey";
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_gone("The description shown on the menu.")) << tmux_->capture();

    // Typing overwrites from the start of the field: the three letters replace the first three of
    // the old description, and the rest from substr(3) stays.
    tmux_->type("New");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("B - New" + desc_of('B').substr(3))) << tmux_->capture();
    // F2 changes the entry on the screen but not the file; the write comes with the Esc that
    // leaves.
    EXPECT_EQ(qt::read_file(cfg()), original) << "nothing is written before Esc";
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();

    // Both the description and the command of B go through stored, though only the description was
    // typed over. Comparing the whole image also catches a change to another entry.
    std::string expected = original;
    stored(expected, desc_off('B'), DESC_W, "New" + desc_of('B').substr(3));
    stored(expected, cmd_off('B'), CMD_W, cmd_of('B'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
    expect_terminal_restored();
}

TEST_F(MaintE2E, F9InTheFullMenuWithHelpBeforeAndAfter) {
    // The program gets the menu's directory with a trailing slash here, not the name of the
    // configuration file.
    ASSERT_TRUE(start("quarlo", shell_quote(menus() + "/"), "Press the letter for the selection."));
    tmux_->keys({"F9"});
    ASSERT_TRUE(tmux_->wait_for("Menu Maintenance Screen")) << tmux_->capture();
    tmux_->type("a");
    tmux_->keys({"F1"});
    // The help file is found in the menu's directory.
    ASSERT_TRUE(tmux_->wait_for("The description shown on the menu.")) << tmux_->capture();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_gone("The description shown on the menu."));
    tmux_->type("X");
    // Both keys go in one call, so Esc follows F2 without a wait for the stored entry to show.
    tmux_->keys({"F2", "Escape"});
    ASSERT_TRUE(tmux_->wait_for("A - X" + desc_of('A').substr(1))) << tmux_->capture();
    ASSERT_TRUE(tmux_->wait_for("Press the letter for the selection."));
    EXPECT_NE(tmux_->capture().find("F9- Update Menu"), std::string::npos);

    // F1 stays armed at the menu: the topic of the field current last.
    tmux_->keys({"F1"});
    ASSERT_TRUE(tmux_->wait_for("Type A to P or *.")) << tmux_->capture();
    tmux_->keys({"Escape"});
    // Waiting for the help to go keeps this Esc apart from the next one, which has to reach the
    // menu and raise the exit question.
    ASSERT_TRUE(tmux_->wait_gone("Type A to P or *."));
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?"));
    tmux_->type("y");
    ASSERT_TRUE(tmux_->wait_for("exit=0")) << tmux_->capture();

    std::string expected = original;
    stored(expected, desc_off('A'), DESC_W, "X" + desc_of('A').substr(1));
    stored(expected, cmd_off('A'), CMD_W, cmd_of('A'));
    EXPECT_EQ(qt::read_file(cfg()), expected);
    expect_terminal_restored();
}

TEST_F(MaintE2E, FileRemovedDuringTheVisitIsReportedNotRecreated) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", "Menu Maintenance Screen"));
    // The first letter picks entry A and the rest is typed into its description.
    tmux_->type("aNew");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("A - New")) << tmux_->capture();
    // The file goes after the edit is stored but before Esc, so it is the write on leaving that
    // finds it missing.
    ASSERT_EQ(unlink(cfg().c_str()), 0);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(
        tmux_->wait_for(" Not written: file not found. Esc retries, F10 quits without saving."))
        << tmux_->capture();
    tmux_->keys({"F10"});
    // Leaving without saving after the failed write ends with code 1, and the file must still be
    // absent.
    ASSERT_TRUE(tmux_->wait_for("exit=1")) << tmux_->capture();
    EXPECT_FALSE(qt::file_exists(cfg()));
    expect_terminal_restored();
}

TEST_F(MaintE2E, SignalDuringTheVisitWritesBackWhatWasStored) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        // The rounds share one folder and one shell, so the edit of the round before is undone
        // before the program starts again.
        qt::write_file(cfg(), original);
        ASSERT_TRUE(start("quaredt", "QUARLO.CFG", "Menu Maintenance Screen"));
        tmux_->type("cChanged");
        tmux_->keys({"F2"});
        ASSERT_TRUE(tmux_->wait_for("C - Changed")) << tmux_->capture();
        ASSERT_GT(pid(), 0);
        // Esc is never pressed in this test, so the stored edit can reach the file only through
        // the program's handling of the signal.
        ASSERT_EQ(::kill(pid(), sig), 0);
        // 128 plus the signal number is the shell's code for an end by signal: 143 for SIGTERM and
        // 129 for SIGHUP.
        ASSERT_TRUE(tmux_->wait_for("exit=" + std::to_string(128 + sig))) << tmux_->capture();
        const std::string now = qt::read_file(cfg());
        EXPECT_EQ(now.size(), original.size());
        EXPECT_EQ(now.substr(qt::desc_off('C'), 7), "Changed");
        // From the description of D to the end of the file nothing may differ; together with the
        // equal size this shows that the write moved nothing.
        EXPECT_EQ(now.substr(qt::desc_off('D')), original.substr(qt::desc_off('D')));
        expect_terminal_restored();
    }
}

}  // namespace
