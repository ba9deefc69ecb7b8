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
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_)) << "the menu file changed";
    expect_terminal_restored();
}

std::vector<SignalCase> all_cases() {
    std::vector<SignalCase> v;
    for (State s : {State::Menu, State::Maintenance, State::Help, State::Command})
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) v.push_back({s, sig});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Faults, Signals, testing::ValuesIn(all_cases()), case_name);

using Hangup = ft::PaneTest;

// The pane goes away under the maintenance screen with a stored edit: the
// program ends at once, without spinning, and the file is as it was.
TEST_F(Hangup, ClosedPaneEndsTheProgram) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    tmux_->type("aStored");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("A - Storedss")) << ft::dump(*tmux_);
    const pid_t program = pid();
    tmux_->run({"kill-pane", "-t", "0"});
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ft::alive(program) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ft::alive(program)) << "the program outlived its terminal";
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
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
