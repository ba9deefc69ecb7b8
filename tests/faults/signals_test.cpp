// Signals while the menu, the maintenance screen, a help window or an
// entry's command are up, and commands that are stopped or killed.
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "pane.h"

namespace {

const char* const MENU_PROMPT = "Press the letter for the selection.";
const char* const MAINT_TITLE = "Menu Maintenance Screen";
const char* const DESC_HELP = "The text shown beside the entry's letter";

enum class State { Menu, Maintenance, Help, Command };

struct SignalCase {
    State state;
    int sig;
};

std::string name_of(const SignalCase& c) {
    const char* states[] = {"Menu", "Maintenance", "Help", "Command"};
    return std::string(states[int(c.state)]) + "_" + sigabbrev_np(c.sig);
}
// Listings and failures name the case, not its bytes.
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << name_of(c);
}
std::string case_name(const testing::TestParamInfo<SignalCase>& info) {
    return name_of(info.param);
}

class Signals : public ft::PaneTest, public testing::WithParamInterface<SignalCase> {
   protected:
    // Brings the program into the state; a failure says where it stopped.
    testing::AssertionResult enter(State state) {
        switch (state) {
            case State::Menu:
                return start("quarlo", "QUARLO.CFG", MENU_PROMPT);
            case State::Command:
                if (testing::AssertionResult r = start("quarlo", "QUARLO.CFG", MENU_PROMPT); !r)
                    return r;
                tmux_->type("b");
                EXPECT_TRUE(tmux_->wait_for("RUNNING-42")) << ft::dump(*tmux_);
                EXPECT_GT(wait_child("sleep"), 0);
                return testing::AssertionSuccess();
            case State::Maintenance:
                // One edit stored with F2, another half typed: neither may
                // reach the file before Esc.
                if (testing::AssertionResult r = start("quaredt", "QUARLO.CFG", MAINT_TITLE); !r)
                    return r;
                tmux_->type("aStored");
                tmux_->keys({"F2"});
                EXPECT_TRUE(tmux_->wait_for("A - Storedss")) << ft::dump(*tmux_);
                tmux_->type("bHalf");
                EXPECT_TRUE(tmux_->wait_for("Half for ever")) << ft::dump(*tmux_);
                return testing::AssertionSuccess();
            case State::Help:
                if (testing::AssertionResult r = start("quaredt", "QUARLO.CFG", MAINT_TITLE); !r)
                    return r;
                tmux_->type("bX");
                tmux_->keys({"F2"});
                EXPECT_TRUE(tmux_->wait_for("B - Xuns for ever")) << ft::dump(*tmux_);
                tmux_->type("c");
                tmux_->keys({"F1"});
                EXPECT_TRUE(tmux_->wait_for(DESC_HELP)) << ft::dump(*tmux_);
                return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "no such state";
    }
};

TEST_P(Signals, TerminalRestoredAndFileAsItWas) {
    const SignalCase c = GetParam();
    ASSERT_TRUE(enter(c.state));
    ASSERT_GT(pid(), 0);
    ASSERT_EQ(::kill(pid(), c.sig), 0);

    if (c.state == State::Command && c.sig == SIGINT) {
        // Like system(): the menu ignores SIGINT while it waits for a command.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(ft::alive(pid())) << "SIGINT during a command ended the menu";
        std::vector<pid_t> kids = ft::descendants(pid());
        ASSERT_FALSE(kids.empty()) << "the command did not go on";
        for (pid_t k : kids) ::kill(k, SIGTERM);
        ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
        tmux_->keys({"Escape"});
        ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
        tmux_->type("y");
        EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    } else {
        EXPECT_EQ(wait_exit(), 128 + c.sig) << ft::dump(*tmux_);
    }
    // A hang-up or terminate during a visit writes back what F2 stored, as
    // Esc does, and nothing else; an interrupt from outside writes nothing.
    std::string expected = image_;
    if (c.sig != SIGINT && c.state == State::Maintenance)
        expected = ft::as_written(image_, {'A', "Storedss", "true"});
    if (c.sig != SIGINT && c.state == State::Help)
        expected =
            ft::as_written(image_, {'B', "Xuns for ever", "echo RUNNING-$((6*7)); sleep 1000"});
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), expected));
    EXPECT_FALSE(qt::file_exists(menu_file() + ".save"));
    expect_terminal_restored();
}

std::vector<SignalCase> all_cases() {
    std::vector<SignalCase> v;
    for (State s : {State::Menu, State::Maintenance, State::Help, State::Command})
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) v.push_back({s, sig});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Faults, Signals, testing::ValuesIn(all_cases()), case_name);

// Waits until `program` has gone; false after five seconds.
bool gone(pid_t program) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ft::alive(program) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !ft::alive(program);
}

class Hangup : public ft::PaneTest {
   protected:
    // The pane goes away (its terminal hangs up) under a visit with one edit
    // stored and one half typed: the program ends at once, without
    // spinning, and what F2 stored, and only that, is in the file.
    void close_pane_during_visit(const std::string& program) {
        const bool menu = program == "quarlo";
        ASSERT_TRUE(start(program, "QUARLO.CFG", menu ? MENU_PROMPT : MAINT_TITLE));
        if (menu) {
            tmux_->keys({"F9"});
            ASSERT_TRUE(tmux_->wait_for(MAINT_TITLE)) << ft::dump(*tmux_);
        }
        tmux_->type("aStored");
        tmux_->keys({"F2"});
        ASSERT_TRUE(tmux_->wait_for("A - Storedss")) << ft::dump(*tmux_);
        tmux_->type("bHalf");
        ASSERT_TRUE(tmux_->wait_for("Half for ever")) << ft::dump(*tmux_);
        tmux_->run({"kill-pane", "-t", "0"});
        EXPECT_TRUE(gone(pid())) << "the program outlived its terminal";
        EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()),
                                   ft::as_written(image_, {'A', "Storedss", "true"})));
    }
};

TEST_F(Hangup, ClosedPaneUnderQuaredtWritesBackWhatWasStored) {
    close_pane_during_visit("quaredt");
}

TEST_F(Hangup, ClosedPaneUnderTheMenusVisitWritesBackWhatWasStored) {
    close_pane_during_visit("quarlo");
}

// The file was changed by another during the visit: a hang-up or terminate
// leaves it as it is, and the entries stored go to a new file beside it,
// named on standard error; a second run picks the next free name.
TEST_F(Hangup, ChangedFileKeepsItsBytesAndTheEntriesGoBeside) {
    const std::string other = ft::as_written(image_, {'P', "Another editor", "true"});
    const std::string stored = ft::as_written(image_, {'A', "Storedss", "true"});
    struct Case {
        int sig;
        const char* aside;
    };
    for (Case c : {Case{SIGHUP, ".save"}, Case{SIGTERM, ".save.1"}}) {
        SCOPED_TRACE(sigabbrev_np(c.sig));
        qt::write_file(menu_file(), image_);
        ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE, "", " 2>err.txt"));
        tmux_->type("aStored");
        tmux_->keys({"F2"});
        ASSERT_TRUE(tmux_->wait_for("A - Storedss")) << ft::dump(*tmux_);
        qt::write_file(menu_file(), other);
        ASSERT_EQ(::kill(pid(), c.sig), 0);
        EXPECT_EQ(wait_exit(), 128 + c.sig) << ft::dump(*tmux_);
        EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), other)) << "written over";
        const std::string aside = menu_file() + c.aside;
        EXPECT_TRUE(ft::same_bytes(qt::read_file(aside), stored));
        // The shell's own word on the signal may follow the program's line.
        const std::string err = qt::read_file(path("err.txt"));
        EXPECT_EQ(
            err.substr(0, err.find('\n')),
            "quarlodeck: QUARLO.CFG not written (file was changed): the entries stored are in " +
                aside);
        expect_terminal_restored();
    }
}

using ChildCommand = ft::PaneTest;

// Entry C runs "sleep 1000~touch after-break": Ctrl+C ends the sleep, the
// next sub-command still runs, and the menu comes back.
TEST_F(ChildCommand, CtrlCStopsTheCommandNotTheMenu) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    tmux_->type("c");
    ASSERT_TRUE(tmux_->wait_gone(MENU_PROMPT)) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    tmux_->keys({"C-c"});
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << "the menu did not come back" << ft::dump(*tmux_);
    EXPECT_TRUE(ft::alive(pid()));
    EXPECT_TRUE(qt::file_exists(path("after-break"))) << "the next sub-command did not run";

    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

// Ctrl+C and Ctrl+\ typed while commands start, run and end, in bursts
// with the letters that run them: they may stop a command, never the menu.
TEST_F(ChildCommand, CtrlCAroundCommandsNeverEndsTheMenu) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    // Entry A runs "true"; Z reloads the file; x and q do nothing.
    const char* const choice[] = {"a", "a", "x", "q", "\x03", "\x1c", "zz"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 6);
    for (int burst = 0; burst < 100 && ft::alive(pid()); ++burst) {
        std::string keys;
        for (int i = 0; i < 50; ++i) keys += choice[pick(rng)];
        tmux_->type(keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(wait_idle(300, 30000)) << ft::dump(*tmux_);
    ASSERT_TRUE(ft::alive(pid())) << "the menu ended with exit code " << wait_exit();
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

// Ctrl+Z while a command runs stops the menu and the command as one job;
// after fg the command goes on with its terminal as it had it, and once it
// ends the menu takes keys as before.
TEST_F(ChildCommand, StoppedWithItsCommandAndContinued) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    tmux_->type("b");
    ASSERT_TRUE(tmux_->wait_for("RUNNING-42")) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    tmux_->keys({"C-z"});
    ASSERT_TRUE(tmux_->wait_for("ft$")) << ft::dump(*tmux_);
    shell("fg");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<pid_t> kids = ft::descendants(pid());
    ASSERT_FALSE(kids.empty()) << ft::dump(*tmux_);
    for (pid_t k : kids) ::kill(k, SIGTERM);
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?"))
        << "keys wait for a line" << ft::dump(*tmux_);
    tmux_->type("y");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ft::alive(pid()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ft::alive(pid())) << ft::dump(*tmux_);
}

// Entry D's command is killed from outside; entry E's sets the terminal raw
// and kills its own shell. Each time the menu comes back, and at the end
// the terminal has the modes it had before the menu.
TEST_F(ChildCommand, KilledCommandsBringTheMenuBack) {
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    tmux_->type("d");
    ASSERT_TRUE(tmux_->wait_gone(MENU_PROMPT)) << ft::dump(*tmux_);
    ASSERT_GT(wait_child("sleep"), 0);
    for (pid_t k : ft::descendants(pid())) ::kill(k, SIGKILL);
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << "the menu did not come back" << ft::dump(*tmux_);

    tmux_->type("e");
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::alive(pid()));
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_terminal_restored();
}

}  // namespace
