// Stops and continues, and ends by a signal, with the terminal in the mode
// its owner needs: the shell's while the program is stopped, the program's
// raw modes after it is continued, a running command's own modes while it
// runs, and the modes found at start after the end.
#include <signal.h>

#include <chrono>
#include <thread>

#include "pane.h"

namespace {

const char* const MENU_PROMPT = "Press the letter for the selection.";
const char* const EXIT_QUESTION = "Exit from this menu (Y/N)?";
const char* const MAINT_TITLE = "Menu Maintenance Screen";

enum class Place { Menu, ExitQuestion, Maintenance };

struct StopCase {
    Place place;
    int sig;  // SIGTSTP (handled) or SIGSTOP (not catchable)
};

std::string name_of(const StopCase& c) {
    const char* places[] = {"Menu", "ExitQuestion", "Maintenance"};
    return std::string(places[int(c.place)]) + "_" + sigabbrev_np(c.sig);
}
// Listings and failures name the case, not its bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << name_of(c);
}
std::string stop_name(const testing::TestParamInfo<StopCase>& info) {
    return name_of(info.param);
}

class Stops : public ft::PaneTest, public testing::WithParamInterface<StopCase> {
   protected:
    // What shows in the place, so that a repaint can be waited for.
    static const char* marker(Place p) {
        return p == Place::Menu           ? MENU_PROMPT
               : p == Place::ExitQuestion ? EXIT_QUESTION
                                          : MAINT_TITLE;
    }
    testing::AssertionResult enter(Place p) {
        if (p == Place::Maintenance) return start("quaredt", "QUARLO.CFG", MAINT_TITLE);
        if (testing::AssertionResult r = start("quarlo", "QUARLO.CFG", MENU_PROMPT); !r) return r;
        if (p == Place::ExitQuestion) {
            tmux_->keys({"Escape"});
            if (!tmux_->wait_for(EXIT_QUESTION))
                return testing::AssertionFailure() << "no exit question" << ft::dump(*tmux_);
        }
        return testing::AssertionSuccess();
    }
    // Keys the place takes at once, without a line end, that end the
    // program; false when it does not end.
    bool leave(Place p) {
        if (p == Place::Menu) {
            tmux_->keys({"Escape"});
            if (!tmux_->wait_for(EXIT_QUESTION)) return false;
        }
        if (p == Place::Maintenance)
            tmux_->keys({"Escape"});
        else
            tmux_->type("y");
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             ft::alive(pid()) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !ft::alive(pid());
    }
    std::string mouse_reports() { return tmux_format("#{mouse_any_flag}"); }
    // Waits for the shell's prompt after a stop. After a SIGSTOP the
    // program's modes stay until the shell sets its own, so the shell's
    // lines step down from wherever the program's cursor was (no CR with the
    // LF) and its prompt may wrap at the right edge: wrapped lines are read
    // joined.
    bool wait_prompt() {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(25)))
            if (tmux_->run({"capture-pane", "-p", "-J", "-t", "0"}).find("ft$") !=
                std::string::npos)
                return true;
        return false;
    }
};

// Stopped, the terminal is the shell's: its modes as before the program,
// the normal screen, the cursor shown, no mouse reports (a SIGSTOP gives
// the program no say; the shell's own prompt then sets the modes back).
// Continued, the program takes it again: the place is painted again and
// takes single keys.
TEST_P(Stops, TheShellHasTheTerminalUntilFg) {
    const StopCase c = GetParam();
    ASSERT_TRUE(enter(c.place));
    ASSERT_EQ(::kill(pid(), c.sig), 0);
    ASSERT_TRUE(wait_prompt()) << ft::dump(*tmux_);
    if (c.sig == SIGTSTP) {
        expect_terminal_restored();
        EXPECT_EQ(mouse_reports(), "0") << "mouse reports reach the shell";
    }
    // The screen cleared and the shell done with its line before fg: after
    // a SIGSTOP the old picture stays, and a key sent while the shell reads
    // in the program's raw modes goes to the shell with its line.
    shell("stty sane; clear; echo SANE$((1+1))");
    ASSERT_TRUE(tmux_->wait_for("SANE2")) << ft::dump(*tmux_);
    shell("fg");
    ASSERT_TRUE(tmux_->wait_for(marker(c.place))) << "not painted again" << ft::dump(*tmux_);
    EXPECT_TRUE(leave(c.place)) << "keys wait for a line" << ft::dump(*tmux_);
    expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Stops,
    testing::Values(StopCase{Place::Menu, SIGTSTP}, StopCase{Place::Menu, SIGSTOP},
                    StopCase{Place::ExitQuestion, SIGTSTP}, StopCase{Place::ExitQuestion, SIGSTOP},
                    StopCase{Place::Maintenance, SIGTSTP}, StopCase{Place::Maintenance, SIGSTOP}),
    stop_name);

class CommandStops : public ft::PaneTest {
   protected:
    // Waits until the command's shell waits in a read of the terminal.
    bool wait_reading() {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            for (pid_t k : ft::descendants(pid())) {
                ft::ProcInfo p = ft::proc_info(k);
                if (p.wchan.find("tty") != std::string::npos ||
                    p.wchan.find("wait_woken") != std::string::npos)
                    return true;
            }
        }
        return false;
    }
    // Starts the menu and its entry A, a command that reads a line, and
    // waits until it reads.
    void run_reading_entry() {
        image_ = ft::menu_image(
            "Stop Disk",
            {{'A', "Reads a line", "echo ASK-$((6*7)); read x; echo \"GOT-$x\" > got"}});
        qt::write_file(menu_file(), image_);
        ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
        tmux_->type("a");
        ASSERT_TRUE(tmux_->wait_for("ASK-42")) << ft::dump(*tmux_);
        ASSERT_TRUE(wait_reading()) << ft::dump(*tmux_);
    }
    // fg at the shell: the command gets its line, the menu comes back after
    // it and takes its keys, and Esc then y end it.
    void fg_then_line_and_leave() {
        shell("fg");
        ASSERT_TRUE(wait_reading()) << ft::dump(*tmux_);
        tmux_->type("hello");
        tmux_->keys({"Enter"});
        ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << "the line did not end" << ft::dump(*tmux_);
        EXPECT_EQ(qt::read_file(path("got")), "GOT-hello\n");
        tmux_->keys({"Escape"});
        ASSERT_TRUE(tmux_->wait_for(EXIT_QUESTION)) << "keys wait for a line" << ft::dump(*tmux_);
        tmux_->type("y");
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             ft::alive(pid()) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(ft::alive(pid()));
    }
};

// Ctrl+Z while a command reads a line, then fg: the command has its line
// editing back (Enter ends the line) and the menu comes back after it.
TEST_F(CommandStops, ACommandReadingALineGetsItsLineAfterFg) {
    ASSERT_NO_FATAL_FAILURE(run_reading_entry());
    tmux_->keys({"C-z"});
    ASSERT_TRUE(tmux_->wait_for("ft$")) << ft::dump(*tmux_);
    ASSERT_NO_FATAL_FAILURE(fg_then_line_and_leave());
    expect_terminal_restored();
}

// SIGTSTP sent to the menu alone while its command reads a line: the
// command stops with it, so that what is typed at the shell reaches the
// shell alone; after fg the command gets its line.
TEST_F(CommandStops, AStopSentToTheMenuAloneStopsItsCommandToo) {
    ASSERT_NO_FATAL_FAILURE(run_reading_entry());
    ASSERT_EQ(::kill(pid(), SIGTSTP), 0);
    ASSERT_TRUE(tmux_->wait_for("ft$")) << ft::dump(*tmux_);
    shell("echo SHELL-$((2+3)) > shell-line");
    ASSERT_TRUE(tmux_->wait_for("ft$ ", 10000)) << ft::dump(*tmux_);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !qt::file_exists(path("shell-line")) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(qt::file_exists(path("shell-line")) ? qt::read_file(path("shell-line")) : "",
              "SHELL-5\n")
        << "the shell's line went to the command" << ft::dump(*tmux_);
    EXPECT_FALSE(qt::file_exists(path("got")));
    ASSERT_NO_FATAL_FAILURE(fg_then_line_and_leave());
}

class KilledDuringACommand : public ft::PaneTest, public testing::WithParamInterface<int> {};

// The menu is ended while its command has the terminal raw: the modes the
// program found at start come back all the same.
TEST_P(KilledDuringACommand, TheModesFoundAtStartComeBack) {
    image_ = ft::menu_image(
        "Raw Disk", {{'A', "Raw for ever", "stty raw -echo; echo RAW-$((1+1)); sleep 1000"}});
    qt::write_file(menu_file(), image_);
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("RAW-2")) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    ASSERT_EQ(::kill(pid(), GetParam()), 0);
    EXPECT_EQ(wait_exit(), 128 + GetParam()) << ft::dump(*tmux_);
    expect_terminal_restored();
}

std::string signal_name(const testing::TestParamInfo<int>& info) {
    return sigabbrev_np(info.param);
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledDuringACommand, testing::Values(SIGTERM, SIGHUP),
                         signal_name);

}  // namespace
