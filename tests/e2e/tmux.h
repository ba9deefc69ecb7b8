// A private tmux server with one pane, for driving programs as a user would.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

// One cell of a captured pane: its text (UTF-8) and colours (-1: default).
struct Cell {
    std::string ch;
    int fg = -1, bg = -1;
    bool bold = false, reverse = false;
};
using Pane = std::vector<std::vector<Cell>>;

class Tmux {
   public:
    // Starts a tmux server of its own (a socket no other server uses) with
    // one cols x rows pane running `command` through /bin/sh.
    explicit Tmux(const std::string& command, int cols = 80, int rows = 25);
    // Ends this server, and only this one.
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    bool started() const { return started_; }
    // Key names as send-keys takes them ("Escape", "Enter", "F1", "a").
    void keys(std::initializer_list<std::string> names);
    // Text typed literally.
    void type(const std::string& text);
    // The pane's text, one line per row; with colours, SGR sequences included.
    std::string capture(bool colours = false);
    // The pane as cells with their colours.
    Pane cells();
    // Polls the pane until `text` shows (true) or timeout_ms pass (false).
    bool wait_for(const std::string& text, int timeout_ms = 10000);
    // Polls until `text` no longer shows.
    bool wait_gone(const std::string& text, int timeout_ms = 10000);
    void resize(int cols, int rows);
    // Runs tmux on this server's socket with `args`; its standard output.
    std::string run(const std::vector<std::string>& args);

   private:
    std::string socket_;
    bool started_ = false;
};

// After a program has ended in the pane's shell: runs `stty -a > after` there
// and checks that the terminal modes equal those the shell saved in `before`
// (both absolute paths) with the line discipline's modes on, and that the
// alternate screen is left and the cursor shows. Failures are test failures.
void expect_terminal_restored(Tmux& tmux, const std::string& before, const std::string& after);

// `s` quoted for /bin/sh.
std::string shell_quote(const std::string& s);
// Parses capture-pane -e output into cells.
Pane parse_pane(const std::string& text);
// The cell at (col, row); a default blank where the capture has none
// (capture-pane leaves out blanks at the end of a line).
Cell cell_at(const Pane& pane, int col, int row);
// The text of `count` cells from (col, row).
std::string pane_text(const Pane& pane, int col, int row, int count);

}  // namespace e2e
