/*
 * Drives programs inside a tmux pane and judges them from outside, through the screen, small files
 * in a temporary folder and /proc. The fixture first lays out a menu file, settings and a launch
 * script, then opens a shell in the pane. Starting a program types one shell line; its process id
 * and exit code come back through files, which the waiting methods poll until a deadline. The
 * process id from the latest start is shared by the idle and child waits, so a start has to come
 * first. Processes noted along the way are killed at teardown, before the pane closes.
 */
#include "pane.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace ft {
namespace {

using Clock = std::chrono::steady_clock;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads to the end of the stream instead of asking for a size, because /proc files report a size
// of zero. A file that cannot be opened gives an empty string, which the callers take as a process
// that has gone.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number follows the key after blanks, which atol skips, and it stops at the unit: "VmRSS:
// 1234 kB" gives 1234. A missing key gives 0.
long status_kb(const std::string& status, const char* key) {
    size_t at = status.find(key);
    if (at == std::string::npos) return 0;
    return std::atol(status.c_str() + at + std::strlen(key));
}

// When the process began, in clock ticks after boot; 0 when it has gone.
unsigned long long began(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold blanks or parentheses, so
    // counting fields is reliable only after the last one.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(stat.substr(close + 1));
    std::string field;
    // The first field after the name is number 3, so this loop eats fields 3 to 21 and the next
    // read takes field 22, the start time.
    for (int i = 3; i < 22; ++i) in >> field;  // the fields before it
    unsigned long long ticks = 0;
    in >> ticks;
    return ticks;
}

// VT100 line-drawing set: the glyph tmux draws for each letter.
const std::map<char, std::string>& acs() {
    static const std::map<char, std::string> m = {
        {'j', "┘"}, {'k', "┐"}, {'l', "┌"}, {'m', "└"}, {'n', "┼"}, {'q', "─"},
        {'t', "├"}, {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'x', "│"}, {'a', "▒"},
        {'0', "█"}, {'`', "◆"}, {'~', "·"}, {'f', "°"}, {'g', "±"}};
    return m;
}

}  // namespace

std::string menu_image(const std::string& title, const std::vector<Entry>& entries) {
    std::string image = qt::valid_config();
    qt::set_text(image, '*', title);
    for (const Entry& e : entries) qt::set_text(image, e.letter, e.desc, e.command);
    return image;
}

// Resizing pads or cuts each text to its exact field width, so the replacements never shift the
// bytes behind them: "true" becomes 4 letters and 56 blanks.
std::string as_written(std::string image, const Entry& e) {
    std::string desc = e.desc, command = e.command;
    desc.resize(30, ' ');
    command.resize(60, ' ');
    image.replace(desc_off(e.letter), 30, desc);
    image.replace(cmd_off(e.letter), 60, command);
    return image;
}

// Names the first differing offset with a short excerpt from both sides. When one string is the
// beginning of the other, the offset is the shorter length and that side's excerpt is empty.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto show = [&](const std::string& s) {
        std::string t;
        for (size_t i = at; i < s.size() && i < at + 24; ++i) {
            // Without the unsigned type, a byte from 0x80 up could turn negative and print as a
            // long run of f digits, cut off by the small buffer.
            unsigned char c = static_cast<unsigned char>(s[i]);
            char hex[8];
            std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
            t += hex;
        }
        return t;
    };
    return testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected; first difference at offset " << at << ": \"" << show(actual)
           << "\" instead of \"" << show(expected) << "\"";
}

bool alive(pid_t pid) {
    // Zero and negative ids would address process groups, and pid_ is -1 while no program has been
    // found. Signal 0 only tests whether the process can be signalled.
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    // A zombie has gone as far as the tests are concerned, and so has one
    // its parent is reaping (state X, seen for a moment after Z).
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    // In "12 (sh) S 1" the state letter stands two places after the closing parenthesis.
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

// A process that has gone leaves the other fields at their defaults. The files are read one after
// another, so a process ending midway can give a mixture of real and empty values.
ProcInfo proc_info(pid_t pid) {
    ProcInfo p;
    const std::string base = "/proc/" + std::to_string(pid);
    p.alive = alive(pid);
    if (!p.alive) return p;
    const std::string status = slurp(base + "/status");
    p.rss_kb = status_kb(status, "VmRSS:");
    p.anon_kb = status_kb(status, "RssAnon:");
    // The first number in schedstat is the time spent on the CPU in nanoseconds; the conversion
    // stops at the blank after it.
    p.cpu_ns = std::strtoull(slurp(base + "/schedstat").c_str(), nullptr, 10);
    p.wchan = slurp(base + "/wchan");
    if (DIR* d = ::opendir((base + "/fd").c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[512] = {};
            // readlink adds no terminator, so the returned length decides how much of the buffer
            // counts.
            ssize_t n = ::readlink((base + "/fd/" + e->d_name).c_str(), target, sizeof target - 1);
            p.fds.push_back(std::string(e->d_name) + " -> " +
                            (n > 0 ? std::string(target, size_t(n)) : std::string("?")));
        }
        ::closedir(d);
    }
    // Sorted as text, so "10 -> " comes before "2 -> "; the fixed order lets two snapshots be
    // compared whatever order the folder was read in.
    std::sort(p.fds.begin(), p.fds.end());
    return p;
}

// Walks the tree depth first, putting each child ahead of its own descendants. The result is a
// snapshot: a process that has gone contributes no children.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> all;
    std::istringstream in(
        slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child; in >> child;) {
        all.push_back(child);
        for (pid_t grandchild : descendants(child)) all.push_back(grandchild);
    }
    return all;
}

// Turns captured text with escape sequences into rows of glyphs, one string per character, so that
// a column can be looked up by index. Escape sequences and character set switches take no column.
Glyphs displayed(const std::string& text) {
    Glyphs rows(1);
    bool line_set = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();  // the character set carries over
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            // A control sequence runs to its first byte from 0x40 to 0x7E, so "ESC[1;31m" is
            // skipped through the "m". An unfinished one moves the index past the end and stops
            // the loop.
            size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
            i = j + 1;
        } else if (c == 0x1B) {
            i += 2;
        } else if (c == 0x0E || c == 0x0F) {
            // Shift-out (0x0E) turns the line-drawing set on and shift-in (0x0F) turns it off.
            line_set = c == 0x0E;
            ++i;
        } else {
            // The lead byte gives the UTF-8 length: "┌" starts with 0xE2 and takes 3 bytes. Only
            // single bytes are looked up in the line-drawing set.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::string g = text.substr(i, len);
            if (line_set && len == 1) {
                auto it = acs().find(g[0]);
                if (it != acs().end()) g = it->second;
            }
            rows.back().push_back(g);
            i += len;
        }
    }
    return rows;
}

std::string glyph(const Glyphs& g, int col, int row) {
    if (row < 0 || row >= int(g.size()) || col < 0 || col >= int(g[size_t(row)].size())) return "";
    return g[size_t(row)][size_t(col)];
}

std::string dump(e2e::Tmux& t) {
    return "\n----- pane -----\n" + t.capture() + "----------------";
}

void PaneTest::SetUp() {
    image_ = menu_image("Fault Test Disk",
                        {{'A', "Harmless", "true"},
                         {'B', "Runs for ever", "echo RUNNING-$((6*7)); sleep 1000"},
                         {'C', "Break, then more", "sleep 1000~touch after-break"},
                         {'D', "Killed", "sleep 1000"},
                         {'E', "Leaves the terminal raw", "stty raw -echo; kill -9 $$"},
                         {'P', "Last entry", "true"}});
    qt::write_file(menu_file(), image_);
    qt::write_file(path("QUAREDT.HLP"),
                   qt::read_file(std::string(QUARLO_SOURCE_DIR) + "/examples/QUAREDT.HLP"));
    qt::write_file(path("pc.ini"),
                   "[video]\ndisplay = terminal\nadapter = colour\n[state]\ndir = " +
                       path("state") + "\n[clock]\ndate = 1990-03-07\n");
    // The script writes its own process id and then replaces itself through exec, so the id in the
    // file is that of the program under test.
    qt::write_file(path("run.sh"), "echo $$ > pid\nprogram=$1; shift\nexec env QUARLO_PC=" +
                                       e2e::shell_quote(path("pc.ini")) +
                                       " COMSPEC=/bin/sh \"$program\" \"$@\"\n");
    // Variables inherited from the test run that could change colours, language or settings are
    // removed, and the prompt is fixed because the wait below looks for it.
    const std::string shell = "cd " + e2e::shell_quote(dir_.path) +
                              " && exec env -u NO_COLOR -u QUARLO_PC -u LC_ALL -u LC_CTYPE"
                              " -u LANGUAGE LANG=C.UTF-8 TERM=tmux-256color PS1='ft$ ' /bin/sh";
    tmux_ = std::make_unique<e2e::Tmux>(shell);
    ASSERT_TRUE(tmux_->started()) << "tmux did not start";
    ASSERT_TRUE(tmux_->wait_for("ft$")) << dump(*tmux_);
}

void PaneTest::TearDown() {
    std::vector<pid_t> all;
    for (const Started& s : started_) {
        // A different start time means the id now belongs to another process, which must not be
        // killed.
        if (s.began == 0 || began(s.pid) != s.began) continue;
        // Descendants are gathered before the first kill, since children of a dead parent are
        // handed to another process and could no longer be found from here.
        for (pid_t d : descendants(s.pid)) all.push_back(d);
        all.push_back(s.pid);
    }
    for (pid_t p : all)
        if (alive(p)) ::kill(p, SIGKILL);
    tmux_.reset();
}

// The before and after texts wrap the launch: "(ulimit -f 1; " and ")" confine the limit to a
// subshell. Old pid and exit-code files are removed first, or a second start in the same test
// would read the previous run's answers.
testing::AssertionResult PaneTest::start(const std::string& program, const std::string& args,
                                         const std::string& shows, const std::string& before,
                                         const std::string& after, const std::string& then) {
    const std::string bin = qt::bin(program);
    if (!qt::file_exists(bin)) return testing::AssertionFailure() << bin << " is missing";
    ::unlink(path("pid").c_str());
    ::unlink(path("exit-code").c_str());
    shell("clear; stty -a > stty-before.txt; " + before + "sh run.sh " + e2e::shell_quote(bin) +
          " " + args + after + "; echo $? > exit-code; echo \"exit=$(cat exit-code)\"" + then);
    pid_ = -1;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end; pause_ms(10)) {
        std::string text = qt::file_exists(path("pid")) ? qt::read_file(path("pid")) : "";
        // The closing newline shows that the whole number has been written; a file caught half
        // written is read again.
        if (!text.empty() && text.back() == '\n') {
            pid_ = std::atoi(text.c_str());
            break;
        }
    }
    if (pid_ <= 0)
        return testing::AssertionFailure() << program << " did not start" << dump(*tmux_);
    // Noted before the screen is checked, so that teardown also ends a program that never showed
    // the expected text.
    note_started(pid_);
    if (!tmux_->wait_for(shows))
        return testing::AssertionFailure()
               << program << " started but \"" << shows << "\" never showed" << dump(*tmux_);
    return testing::AssertionSuccess();
}

void PaneTest::shell(const std::string& line) {
    tmux_->type(line);
    // Ctrl-J sends the line feed itself, so the line ends even when a program has left the
    // terminal no longer translating carriage returns.
    tmux_->keys({"C-j"});
}

void PaneTest::note_started(pid_t pid) {
    started_.push_back({pid, began(pid)});
}

// Returns -1 on timeout, which no shell exit status (0 to 255) can equal.
int PaneTest::wait_exit(int timeout_ms) {
    for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
         pause_ms(20)) {
        std::string text =
            qt::file_exists(path("exit-code")) ? qt::read_file(path("exit-code")) : "";
        if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
    }
    return -1;
}

// Idle means no CPU time used and no descendants for quiet_ms on end. Descendants count as
// activity because a program waiting for its child uses no CPU itself. A program that has gone is
// idle at once.
bool PaneTest::wait_idle(int quiet_ms, int timeout_ms) {
    // No real reading is expected to equal this value, so the first pass starts the quiet period
    // afresh.
    unsigned long long last = ~0ULL;
    auto since = Clock::now();
    for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
         pause_ms(50)) {
        ProcInfo p = proc_info(pid_);
        if (!p.alive) return true;
        if (p.cpu_ns != last || !descendants(pid_).empty()) {
            last = p.cpu_ns;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(quiet_ms)) {
            return true;
        }
    }
    return false;
}

pid_t PaneTest::wait_child(const std::string& program, int timeout_ms) {
    for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
         pause_ms(10)) {
        std::vector<pid_t> kids = descendants(pid_);
        for (pid_t k : kids) {
            std::string argv0 = slurp("/proc/" + std::to_string(k) + "/cmdline");
            // Arguments in cmdline are separated by NULs: "/bin/sleep", NUL, "1000" is cut to the
            // path and then to "sleep". A name without a slash is compared whole.
            argv0 = argv0.substr(0, argv0.find('\0'));
            if (argv0.substr(argv0.rfind('/') + 1) != program) continue;
            // The whole set is noted, not just the match, so teardown still finds these processes
            // if the program dies first and leaves them behind.
            for (pid_t kid : kids) note_started(kid);
            return k;
        }
    }
    return -1;
}

std::string PaneTest::tmux_format(const std::string& format) {
    std::string s = tmux_->run({"display-message", "-p", "-t", "0", format});
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void PaneTest::expect_terminal_restored() {
    // Compares against the settings that start() saves just before the launch, so it needs an
    // earlier start().
    e2e::expect_terminal_restored(*tmux_, path("stty-before.txt"), path("stty-after.txt"));
}

}  // namespace ft
