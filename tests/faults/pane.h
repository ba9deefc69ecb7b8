// Fault tests drive the real programs in a private tmux pane running a
// shell: a folder with a menu file, its help file and machine settings, a
// way to start a program and find its process, and checks of the terminal
// after the program has gone.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/support.h"
#include "tmux.h"

namespace ft {

using qt::cmd_off;
using qt::desc_off;

// A menu image with `title` and, for each given letter, a description and a
// command.
struct Entry {
    char letter;
    std::string desc, command;
};
std::string menu_image(const std::string& title, const std::vector<Entry>& entries);
// The image with entry `e` as a write-back stores it: each text blank-filled.
std::string as_written(std::string image, const Entry& e);

// Equal bytes; otherwise the sizes and the first offset that differs.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected);

// What a process holds, from /proc.
struct ProcInfo {
    bool alive = false;
    long rss_kb = 0, anon_kb = 0;
    std::vector<std::string> fds;  // "N -> target", sorted
    unsigned long long cpu_ns = 0;
    std::string wchan;  // where the kernel holds it, for messages
};
ProcInfo proc_info(pid_t pid);
// Children and their children, depth first.
std::vector<pid_t> descendants(pid_t pid);
bool alive(pid_t pid);

// The pane as the user sees it: SGR codes dropped and the line-drawing
// character set (between SO and SI in capture-pane -e) shown as the box
// characters tmux draws for it. One string of UTF-8 glyphs a cell.
using Glyphs = std::vector<std::vector<std::string>>;
Glyphs displayed(const std::string& capture_e);
std::string glyph(const Glyphs& g, int col, int row);

class PaneTest : public testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return dir_ / name; }
    std::string menu_file() const { return path("QUARLO.CFG"); }

    // Starts `program args` from the pane's shell through run.sh, which
    // records its pid; `before` and `after` surround that command on the
    // shell line (environment, redirections, a subshell with ulimit), and
    // `then` runs after the exit code is noted. Waits until `shows` is on
    // the pane; a failure says why (use with ASSERT_TRUE).
    testing::AssertionResult start(const std::string& program, const std::string& args,
                                   const std::string& shows, const std::string& before = "",
                                   const std::string& after = "", const std::string& then = "");
    // A command line for the pane's shell, ended with a line feed so that it
    // runs even on a terminal left without CR translation.
    void shell(const std::string& line);
    pid_t pid() const { return pid_; }
    // The exit code the shell noted after the program, or -1 on timeout.
    int wait_exit(int timeout_ms = 10000);
    // Waits until the program has used no CPU for `quiet_ms` and runs no
    // child; false on timeout.
    bool wait_idle(int quiet_ms = 300, int timeout_ms = 60000);
    // Waits until a process under the program runs `program` (the command
    // itself, past the shell and its fork); its pid or -1. A signal sent
    // before then can reach a shell between its fork and the command's exec,
    // where the shell may drop it.
    pid_t wait_child(const std::string& program, int timeout_ms = 10000);

    // The terminal is back as it was before the program: stty -a in the
    // same pane gives the same modes (canonical input and echo on), the
    // alternate screen is left and the cursor shows.
    void expect_terminal_restored();

    std::string tmux_format(const std::string& format);

    qt::TempDir dir_;
    std::unique_ptr<e2e::Tmux> tmux_;
    std::string image_;  // the menu file as written at SetUp
    pid_t pid_ = -1;
    // Programs and child commands to end at TearDown, each with the time it
    // began: a pid given to another process since is left alone.
    struct Started {
        pid_t pid;
        unsigned long long began;
    };
    void note_started(pid_t pid);
    std::vector<Started> started_;
};

// Text of the pane's rows joined, for messages.
std::string dump(e2e::Tmux& t);

}  // namespace ft
