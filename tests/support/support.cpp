/*
 * Prepares the in-process PC for a test, turns its screen into comparable text, and runs real
 * programs in child processes with their settings, input and output in temporary folders. Both
 * ways end in a Dump: screen copies the live cells, while run parses the screen file that the
 * child leaves. picture and colours then cut an area out of a Dump, and same_picture reports the
 * rows that differ. The remaining helpers handle files and build or check menu file images as
 * plain byte strings.
 */
#include "support/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "dos/dos_test.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/machine.h"

extern char** environ;

namespace qt {

namespace {
// The programs refuse settings files that others may write; the files the
// tests write must not depend on the umask they are run with.
[[maybe_unused]] const mode_t TEST_UMASK = ::umask(022);
}  // namespace

void reset_pc(bool mono, const pc::Settings* settings) {
    // Works on a copy, so the caller's settings stay as they were. The display is forced to
    // headless even if they ask for another.
    pc::Settings s = settings ? *settings : pc::Settings{};
    s.display = pc::DisplayKind::Headless;
    if (s.state_dir.empty()) {
        // Never the user's own kept printer table.
        static TempDir state;
        // One folder serves all resets in this process and goes away at exit, so state kept in it
        // can carry over from one test to the next.
        s.state_dir = state.path;
    }
    pc::use_settings(s);
    pc::reset_for_test(mono);
    // DOS starts on drive C at its root (or at the host's directory).
    auto c = s.drives.find('C');
    dos_reset_for_test(s.drives,
                       c != s.drives.end() ? c->second : std::filesystem::current_path().string());
}

// The whole script is parsed before anything is queued, so a bad one throws and leaves the
// keyboard as it was. Snap marks are dropped because they are not keys; a test calls screen()
// instead.
void push_keys(const std::string& script) {
    std::string error;
    std::vector<uint16_t> words;
    if (!pc::parse_key_script(script, error, words)) throw std::runtime_error(error);
    for (uint16_t w : words)
        if (w != pc::KEY_SNAP) pc::push_key(w);
}

std::string Dump::row_text(int row) const {
    return std::string(reinterpret_cast<const char*>(ch[row]), 80);
}

std::string Dump::text_at(int col, int row, int count) const {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Positions run on across row ends, as video memory does: column 78 of row 3 plus 2 is
        // 320, which is column 0 of row 4. Past the last of the 2000 cells the text is cut short.
        int pos = row * 80 + col + i;
        if (pos >= 2000) break;
        out += static_cast<char>(ch[pos / 80][pos % 80]);
    }
    return out;
}

// The label and the video mode are left out, so a labelled dump from a run can equal one taken
// in-process.
bool Dump::operator==(const Dump& o) const {
    return std::memcmp(ch, o.ch, sizeof ch) == 0 && std::memcmp(attr, o.attr, sizeof attr) == 0 &&
           cur_col == o.cur_col && cur_row == o.cur_row && shape == o.shape;
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string picture(const Dump& d, Area a) {
    // The leading line break matches the one after the opening of a raw string literal. The area
    // must lie within the 80 by 25 screen, since nothing clips it.
    std::string out = "\n";
    for (int r = a.row; r < a.row + a.height; ++r) {
        std::string line;
        for (int c = a.col; c < a.col + a.width; ++c) pc::append_cp437_utf8(line, d.ch[r][c]);
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string colours(const Dump& d, const std::string& legend, Area a) {
    char letter[256];
    std::memset(letter, '?', sizeof letter);
    std::istringstream in(legend);
    // Entries are split at white space, so a blank cannot serve as a letter. If an attribute is
    // listed twice, the later entry wins.
    for (std::string entry; in >> entry;) {
        unsigned attr = 0;
        char shown = 0;
        if (std::sscanf(entry.c_str(), "%2x=%c", &attr, &shown) != 2)
            throw std::runtime_error("bad colour legend entry " + entry);
        letter[attr & 0xFF] = shown;
    }
    std::string out = "\n";
    for (int r = a.row; r < a.row + a.height; ++r) {
        for (int c = a.col; c < a.col + a.width; ++c) out += letter[d.attr[r][c]];
        out += "\n";
    }
    return out;
}

::testing::AssertionResult same_picture(const char* actual_text, const char* expected_text,
                                        const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const std::vector<std::string> got = lines_of(actual), want = lines_of(expected);
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // The macro passes the source text of its arguments. A raw literal starts with R and would
    // print the whole block here, so it is named in words.
    failure << actual_text << " differs from "
            << (expected_text[0] == 'R' ? "the picture" : expected_text) << ":\n";
    const size_t rows = std::max(got.size(), want.size());
    for (size_t i = 0; i < rows; ++i) {
        const std::string g = i < got.size() ? got[i] : "(no line)";
        const std::string w = i < want.size() ? want[i] : "(no line)";
        if (g != w)
            failure << "line " << i << ":\n  expected |" << w << "|\n  actual   |" << g << "|\n";
    }
    return failure << "The actual picture:\nR\"(" << actual << ")\"\n";
}

Dump screen() {
    pc::Screen s = pc::current_screen();
    Dump d;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // Each cell is a character byte followed by its attribute: row 1, column 0 is at bytes
            // 160 and 161.
            d.ch[r][c] = s.cells[(r * 80 + c) * 2];
            d.attr[r][c] = s.cells[(r * 80 + c) * 2 + 1];
        }
    d.cur_col = s.cursor_col;
    d.cur_row = s.cursor_row;
    d.shape = s.cursor_shape;
    d.mode = pc::video_mode();
    return d;
}

namespace {

// Each dump is a "screen" line with its label, an "attributes" line and 25 hex rows, a heading and
// 25 rows of characters, then the cursor line. Rows cut short leave zeros in the Dump.
std::vector<Dump> parse_dumps(const std::string& text) {
    std::vector<Dump> out;
    std::istringstream in(text);
    std::string line;
    // Two hex digits make a cell, so "1E07" fills columns 0 and 1. The lambda shares the stream
    // and the line buffer with the loop below and leaves the stream just after its rows.
    auto hex_rows = [&](uint8_t(&dst)[25][80]) {
        for (int r = 0; r < 25 && std::getline(in, line); ++r)
            for (int c = 0; c < 80 && size_t(2 * c + 1) < line.size(); ++c)
                dst[r][c] = static_cast<uint8_t>(std::stoi(line.substr(2 * c, 2), nullptr, 16));
    };
    while (std::getline(in, line)) {
        if (line.rfind("screen ", 0) != 0) continue;
        Dump d;
        d.label = line.substr(7);
        while (std::getline(in, line) && line != "attributes") {
        }
        hex_rows(d.attr);
        std::getline(in, line);  // characters
        hex_rows(d.ch);
        if (std::getline(in, line)) {
            unsigned shape = 0;
            std::sscanf(line.c_str(), "cursor %d %d %x mode %d", &d.cur_col, &d.cur_row, &shape,
                        &d.mode);
            d.shape = static_cast<uint16_t>(shape);
        }
        out.push_back(d);
    }
    return out;
}

}  // namespace

// The reference points into screens, so the Run must outlive it.
const Dump& Run::last() const {
    if (screens.empty()) throw std::runtime_error("the run left no screen");
    return screens.back();
}

std::string bin(const std::string& program) {
    if (!program.empty() && program[0] == '/') return program;
    return std::string(QUARLO_BIN_DIR) + "/" + program;
}

Run run(const RunSpec& spec) {
    TempDir tmp;
    // The program's default working folder is apart from tmp, so it does not find the settings and
    // capture files there. Both folders vanish on return, which is why all results are read into
    // the Run first.
    TempDir work;
    std::string cwd = spec.cwd.empty() ? work.path : spec.cwd;
    std::string screen_file = tmp / "screen.txt";
    // ini_extra comes last, so lines in it without a section heading of their own fall under
    // [clock].
    std::string ini = "[video]\ndisplay = headless\n[headless]\nkeys = " + spec.keys +
                      "\nscreen = " + screen_file + "\n[state]\ndir = " + tmp.path +
                      "/state\n[clock]\ndate = 1990-03-07\n" + spec.ini_extra + "\n";
    mkdir((tmp / "state").c_str(), 0700);
    write_file(tmp / "pc.ini", ini);
    write_file(tmp / "stdin", spec.stdin_text);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("QUARLO_PC=", 0) == 0 || v.rfind("NO_COLOR=", 0) == 0 ||
            v.rfind("COMSPEC=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("QUARLO_PC=" + tmp.path + "/pc.ini");
    for (const std::string& e : spec.env) {
        std::string name = e.substr(0, e.find('='));
        // The '=' is part of the match, so unsetting FOO leaves FOOBAR alone. This runs after
        // QUARLO_PC is added, so a test can replace or remove that too.
        std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        if (e.find('=') != std::string::npos) env.push_back(e);
    }
    std::string path = bin(spec.program);
    // argv and envp hold pointers into path, args and env, so those strings must not change or
    // move before execve.
    std::vector<char*> argv{path.data()};
    std::vector<std::string> args = spec.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string in_file = tmp / "stdin", out_file = tmp / "stdout", err_file = tmp / "stderr";
    // Runs may start from several threads at once: between fork and exec the
    // child makes only async-signal-safe calls (no allocation, which can
    // deadlock on a lock another thread held at the fork), and closes the
    // descriptors other threads had open.
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_file.c_str(), O_RDONLY);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit codes 124, 125 and 126 tell a failed redirection, chdir or execve apart in
        // Run::status.
        if (in < 0 || out < 0 || err < 0) _exit(124);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Must follow the dup2 calls, since it closes everything from descriptor 3 up, including
        // the files just opened.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        // A new session has no controlling terminal, so the program cannot reach the tester's
        // through /dev/tty.
        setsid();
        if (chdir(cwd.c_str()) != 0) _exit(125);
        execve(path.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the static destructors, which would
        // otherwise remove the parent's shared state folder from within the child.
        _exit(126);
    }
    Run r;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.timeout_s);
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays behind. Its status becomes 128 + 9 =
            // 137.
            waitpid(pid, &status, 0);
            r.err = "qt::run: timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_file);
    // Appended, so a timeout message stays in front of what the program wrote.
    r.err += read_file(err_file);
    if (file_exists(screen_file)) r.screens = parse_dumps(read_file(screen_file));
    return r;
}

TempDir::TempDir() {
    // mkdtemp writes the unique name over the X's in place, so it needs a string of its own to
    // change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarlotest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away its own rights to the folder, which would block the removal. The
    // error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, with no error.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string clean_signal_status() {
    std::ifstream status("/proc/self/status");
    unsigned long long ignored = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
    unsigned long long reserved = 0;
    // Signal n is bit n - 1 of the mask. With SIGRTMIN at 34, signals 32 and 33 give 0x180000000.
    for (int sig = 32; sig < SIGRTMIN; ++sig) reserved |= 1ULL << (sig - 1);
    char lines[64];
    std::snprintf(lines, sizeof lines, "SigBlk:\t%016llx\nSigIgn:\t%016llx\n", 0ULL,
                  ignored & reserved);
    return lines;
}

// True for folders too. stat follows links, so a link to nothing counts as absent.
bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int entries_in(const std::string& dir) {
    return int(std::distance(std::filesystem::directory_iterator(dir),
                             std::filesystem::directory_iterator()));
}

std::string valid_config() {
    std::string image(RECORD_SIZE, '\0');
    image[MARKER_OFF] = '@';
    return image;
}

std::string first_load(const std::string& file) {
    std::string record(RECORD_SIZE, '\0');
    size_t stored = 0;
    // The limit counts bytes read, not bytes stored: ten CRs among the first 1505 leave at most
    // 1495 stored and zeros at the end.
    for (size_t i = 0; i < file.size() && i < RECORD_SIZE; ++i) {
        if (file[i] == 13) continue;
        if (file[i] == 26) break;
        record[stored++] = file[i];
    }
    return record;
}

bool has_marker(const std::string& record) {
    // The size is tested first because the zero checked after the marker is at 1504, the last byte
    // of a full record.
    return record.size() >= RECORD_SIZE && record[MARKER_OFF] == '@' &&
           record[MARKER_OFF + 1] == '\0';
}

void set_text(std::string& image, char letter, const std::string& desc,
              const std::string& command) {
    // Overwrites in place and adds a zero; older bytes after it stay. The text must be shorter
    // than its field: a 31-character title would put its zero on the marker at 1503.
    auto put = [&image](size_t off, const std::string& text) {
        image.replace(off, text.size(), text);
        image[off + text.size()] = '\0';
    };
    if (letter == '*') {
        put(TITLE_OFF, desc);
        return;
    }
    // For 'B' the description starts at 92 and the command at 92 + 31 = 123. An omitted command is
    // stored as empty, replacing the old one.
    put(desc_off(letter), desc);
    put(cmd_off(letter), command);
}

}  // namespace qt
