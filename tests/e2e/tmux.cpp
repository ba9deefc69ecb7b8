/*
 * Drives a private tmux server and turns its screen into cells that tests can compare. Actions on
 * the pane go through Tmux::run, which starts one tmux client on the object's own socket and
 * returns what it prints. The wait functions poll plain captures, while cells() takes a capture
 * with escape sequences and has parse_pane turn it into characters with colours. The server lives
 * from the constructor to the destructor, and started() should be checked before anything else is
 * trusted. expect_terminal_restored needs a shell reading input in the pane, because it types its
 * own commands there.
 */
#include "tmux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace e2e {
namespace {

// Keeps socket names apart within one process; the process id in the name does so between test
// programs running at once.
std::atomic<int> g_counter{0};

// The environment for tmux itself: ours without the variables of an
// enclosing tmux, so that the private server is never confused with it, or
// of an enclosing GNU screen, which the programs would take for their own.
std::vector<std::string> tmux_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The compared lengths include the equals sign, so a variable whose name merely begins
        // with TMUX is kept.
        if (std::strncmp(*e, "TMUX=", 5) == 0 || std::strncmp(*e, "TMUX_PANE=", 10) == 0 ||
            std::strncmp(*e, "STY=", 4) == 0)
            continue;
        env.emplace_back(*e);
    }
    return env;
}

}  // namespace

// Inside single quotes the shell takes all but the quote itself literally. A quote therefore
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// string becomes '', which is still one argument.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Tmux::Tmux(const std::string& command, int cols, int rows) {
    socket_ = "quarlo-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // The empty configuration file keeps the user's tmux settings out of the test.
    run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
         std::to_string(rows), "/bin/sh -c " + shell_quote(command)});
    // Pane ids begin with a percent sign. If the server did not start, the listing is empty and
    // started_ stays false.
    started_ = run({"list-panes", "-F", "#{pane_id}"}).find('%') != std::string::npos;
}

Tmux::~Tmux() {
    run({"kill-server"});
}

// Returns the client's standard output. A failed pipe or spawn gives an empty string, just as a
// command that prints nothing does, and the client's exit status is not reported.
std::string Tmux::run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {QUARLO_TMUX, "-L", socket_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, and those of envp into `env`, so neither vector
    // may change before the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = tmux_environment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) return "";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", 0, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so QUARLO_TMUX has to be a path to the program.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // Read until the client has ended, not until end of file: a server it
    // starts keeps the pipe open.
    std::string text;
    if (rc == 0) {
        char buf[4096];
        bool ended = false;
        // While the client runs, each round waits up to 20 ms for output and then asks whether it
        // has ended. After that the timeout is 0: what is still in the pipe is read, and the first
        // poll that finds nothing ends the loop.
        for (;;) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (::poll(&p, 1, ended ? 0 : 20) > 0) {
                ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n > 0) {
                    text.append(buf, size_t(n));
                    continue;
                }
                if (n == 0) break;
            } else if (ended) {
                break;
            }
            int status;
            if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        }
        // End of file can be seen before the client's exit is, so it is still collected here and
        // leaves no zombie.
        if (!ended) {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(out[0]);
    return text;
}

// The names are tmux key names such as Escape or F2; use type() for text.
void Tmux::keys(std::initializer_list<std::string> names) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), names.begin(), names.end());
    run(args);
}

void Tmux::type(const std::string& text) {
    // With -l the text is sent as it stands, so the word Enter would arrive as five letters. The
    // -- lets the text begin with a dash.
    run({"send-keys", "-t", "0", "-l", "--", text});
}

std::string Tmux::capture(bool colours) {
    if (colours) return run({"capture-pane", "-p", "-e", "-t", "0"});
    return run({"capture-pane", "-p", "-t", "0"});
}

Pane Tmux::cells() {
    return parse_pane(capture(true));
}

// Looks at least once, even with a timeout of 0. Rows are separated by line ends in the capture,
// so text that wraps onto the next row is not found.
bool Tmux::wait_for(const std::string& text, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// An empty capture also counts as gone, so true alone does not show that the program is still
// running.
bool Tmux::wait_gone(const std::string& text, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (capture().find(text) == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void Tmux::resize(int cols, int rows) {
    run({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

namespace {

// Applies the parameters of one colour sequence to the running state. The added semicolon closes
// the last number, and an empty list becomes a single 0, which resets. For example, 1;38;5;11
// gives bold with foreground 11.
void apply_sgr(const std::string& params, Cell& st) {
    std::vector<int> v;
    int cur = 0;
    bool any = false;
    for (char c : params + ";") {
        if (c == ';' || c == ':') {
            v.push_back(any ? cur : 0);
            cur = 0;
            any = false;
        } else if (c >= '0' && c <= '9') {
            cur = cur * 10 + (c - '0');
            any = true;
        }
    }
    for (size_t i = 0; i < v.size(); ++i) {
        int p = v[i];
        if (p == 0) {
            st = Cell{};
        } else if (p == 1) {
            st.bold = true;
        } else if (p == 7) {
            st.reverse = true;
        } else if (p == 22) {
            st.bold = false;
        } else if (p == 27) {
            st.reverse = false;
        } else if (p >= 30 && p <= 37) {
            st.fg = p - 30;
        } else if (p == 39) {
            st.fg = -1;
        } else if (p >= 40 && p <= 47) {
            st.bg = p - 40;
        } else if (p == 49) {
            st.bg = -1;
        } else if (p >= 90 && p <= 97) {
            // Bright colours follow the eight normal ones: 93 becomes 11.
            st.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            st.bg = p - 100 + 8;
        } else if ((p == 38 || p == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            (p == 38 ? st.fg : st.bg) = v[i + 2];
            i += 2;
        }
    }
}

}  // namespace

// There is at least one row, and a line end after the last one adds an empty row. Each character
// becomes one cell, so columns match the screen only for characters one column wide.
Pane parse_pane(const std::string& text) {
    Pane pane(1);
    Cell st;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            pane.emplace_back();  // attributes carry over: tmux does not repeat them
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
            // Only sequences ending in m change the state; others are skipped whole.
            if (j < text.size() && text[j] == 'm') apply_sgr(text.substr(i + 2, j - i - 2), st);
            i = j + 1;
        } else if (c == 0x1B) {
            i += 2;
        } else {
            // The first byte of a UTF-8 character tells its length: ┌ begins with 0xE2 and so
            // takes 3 bytes.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            Cell cell = st;
            cell.ch = text.substr(i, len);
            pane.back().push_back(cell);
            i += len;
        }
    }
    return pane;
}

// Outside the captured text the answer is a blank in default colours, as a capture can leave out
// the end of a row.
Cell cell_at(const Pane& pane, int col, int row) {
    if (row < 0 || row >= static_cast<int>(pane.size())) return Cell{" "};
    const auto& line = pane[size_t(row)];
    if (col < 0 || col >= static_cast<int>(line.size())) return Cell{" "};
    return line[size_t(col)];
}

// Unlike cell_at this does not pad: a short row gives a shorter string. `col` must not be
// negative.
std::string pane_text(const Pane& pane, int col, int row, int count) {
    std::string s;
    if (row < 0 || row >= static_cast<int>(pane.size())) return s;
    const auto& line = pane[size_t(row)];
    for (int i = col; i < col + count && i < static_cast<int>(line.size()); ++i)
        s += line[size_t(i)].ch;
    return s;
}

namespace {

// The words of `stty -a`, without the line's separators.
std::set<std::string> stty_words(const std::string& path) {
    // A file that cannot be read gives an empty set. Order and repeats are lost, so two captures
    // compare by which words occur.
    std::ifstream in(path);
    std::set<std::string> words;
    for (std::string w; in >> w;) {
        while (!w.empty() && w.back() == ';') w.pop_back();
        if (!w.empty()) words.insert(w);
    }
    return words;
}

}  // namespace

void expect_terminal_restored(Tmux& tmux, const std::string& before, const std::string& after) {
    // A new answer each call: the text of an earlier check can come back with
    // the normal screen when a program leaves the alternate one. The typed
    // line holds the sum, the answer its value.
    static std::atomic<int> checks{0};
    const int n = ++checks;
    ::unlink(after.c_str());
    tmux.type("clear; stty -a > " + shell_quote(after) + "; echo CHECKED$((" +
              std::to_string(n - 1) + "+1))");
    tmux.keys({"Enter"});
    // The line end in the pattern keeps CHECKED1 from matching the start of CHECKED10.
    if (!tmux.wait_for("CHECKED" + std::to_string(n) + "\n", 5000)) {
        ADD_FAILURE() << "the shell does not answer after the program:\n" << tmux.capture();
        return;
    }
    const std::set<std::string> was = stty_words(before);
    const std::set<std::string> is = stty_words(after);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_FALSE(was.empty()) << "no modes saved in " << before;
    std::string lost, gained;
    for (const std::string& w : was)
        if (!is.count(w)) lost += " " + w;
    for (const std::string& w : is)
        if (!was.count(w)) gained += " " + w;
    EXPECT_TRUE(lost.empty() && gained.empty())
        << "terminal modes changed: before" << lost << "; after" << gained;
    // The comparison alone would pass if these modes had been off before as well. stty writes a
    // mode that is off with a leading dash, so the bare word means on.
    for (const char* on : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_TRUE(is.count(on)) << on << " is off after the program";
    std::string state = tmux.run(
        {"display-message", "-p", "-t", "0", "alternate #{alternate_on}, cursor #{cursor_flag}"});
    while (!state.empty() && (state.back() == '\n' || state.back() == '\r')) state.pop_back();
    EXPECT_EQ(state, "alternate 0, cursor 1")
        << "the alternate screen is left and the cursor shows";
}

}  // namespace e2e
