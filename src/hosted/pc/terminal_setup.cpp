// The terminal's set-up and restore. The state the signal paths read is
// plain data written before it is needed: a handler only sets modes and
// writes bytes collected at start.
#include "pc/terminal_setup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/machine.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace pc {

namespace {

volatile sig_atomic_t g_active = 0;     // the terminal has our modes
volatile sig_atomic_t g_raw = 0;        // and its keys are raw: no ISIG
volatile sig_atomic_t g_alternate = 0;  // the display owns the screen
volatile sig_atomic_t g_continued = 0;  // continued while the terminal was ours
int g_tty_fd = -1;
int g_winch_write = -1;
struct termios g_saved_tty;
char g_reset[512];
size_t g_reset_len = 0;

void wake_display() {
    char c = 1;
    if (g_winch_write >= 0) (void)!::write(g_winch_write, &c, 1);
}

extern "C" void on_winch(int) {
    int saved = errno;
    wake_display();
    errno = saved;
}

// Only the foreground may set the modes: from the background tcsetattr
// would stop the program, or change the modes of another job.
bool in_foreground() {
    return g_tty_fd >= 0 && ::tcgetpgrp(g_tty_fd) == ::getpgrp();
}

extern "C" void on_stop(int);

void catch_stops() {
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

// A stop (Ctrl+Z while a child has the terminal, or SIGTSTP sent): while
// the modes are ours, the terminal goes back as the shell expects it
// (normal modes, mouse reports off, cursor shown, normal screen); while a
// child has it, it is left as the child has it. Then the program stops.
extern "C" void on_stop(int) {
    int saved = errno;
    if (g_active && in_foreground()) {
        ::tcsetattr(g_tty_fd, TCSADRAIN, &g_saved_tty);
        (void)write_all(g_tty_fd, g_reset, g_reset_len);
        g_raw = 0;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until continued
    catch_stops();
    errno = saved;
}

// Continued, after a stop of ours or a SIGSTOP: when the terminal was ours,
// the display takes it back at its next wait (modes, screen, repaint);
// when a child has it, the child's modes stay.
extern "C" void on_continue(int) {
    int saved = errno;
    if (g_active) {
        g_continued = 1;
        wake_display();
    }
    errno = saved;
}

// tputs sink collecting into g_reset (padding expanded once, at start).
extern "C" int collect_reset(int c) {
    if (g_reset_len < sizeof g_reset) g_reset[g_reset_len++] = static_cast<char>(c);
    return c;
}

FILE* g_caps_out = nullptr;
extern "C" int put_caps_out(int c) {
    return std::fputc(c, g_caps_out);
}

const char* cap(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? s : nullptr;
}

void send_cap(const char* name) {
    if (const char* s = cap(name)) tputs(s, 1, put_caps_out);
}

// Colours of a terminal type from its terminfo entry, without taking the
// terminal; -1 when the type is unknown or cannot address the cursor.
int probe_colours(const std::string& type) {
    TERMINAL* before = cur_term;
    int err = 0;
    int result = -1;
    if (setupterm(type.c_str(), STDERR_FILENO, &err) == OK) {
        result = terminal_colours();
        del_curterm(cur_term);
    }
    set_curterm(before);
    return result;
}

}  // namespace

std::string terminal_type(const char* term_env) {
    if (!term_env || !*term_env || std::strcmp(term_env, "dumb") == 0) return "vt100";
    return term_env;
}

bool terminfo_entry_found(const std::string& type) {
    if (type.empty() || type.find('/') != std::string::npos) return false;
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.push_back(t);
    if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
        for (const char* p = list;;) {
            const char* colon = std::strchr(p, ':');
            std::string dir(p, colon ? size_t(colon - p) : std::strlen(p));
            if (!dir.empty()) dirs.push_back(dir);
            if (!colon) break;
            p = colon + 1;
        }
    }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        dirs.push_back(d);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
    for (const std::string& dir : dirs) {
        for (const std::string& sub : {std::string(1, type[0]), std::string(hex)}) {
            if (::access((dir + "/" + sub + "/" + type).c_str(), R_OK) == 0) return true;
        }
    }
    return false;
}

std::vector<std::string> terminal_types(const char* term_env) {
    return {terminal_type(term_env), "vt100", "ansi"};
}

int terminal_colours() {
    if (!cap("cup")) return -1;
    int n = tigetnum("colors");
    int pairs = tigetnum("pairs");
    return (n >= 8 && pairs >= 64) ? n : 0;
}

int terminal_type_colours(const std::string& type) {
    return probe_colours(type);
}

std::string usable_terminal_type(int* colours) {
    for (const std::string& t : terminal_types(std::getenv("TERM"))) {
        int c = probe_colours(t);
        if (c >= 0) {
            *colours = c;
            return t;
        }
    }
    *colours = 0;
    return {};
}

bool choose_locale() {
    if (!std::setlocale(LC_CTYPE, "")) {
        const char* name = nullptr;
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                name = v;
                break;
            }
        }
        if (name && (std::strstr(name, "UTF-8") || std::strstr(name, "utf8") ||
                     std::strstr(name, "UTF8") || std::strstr(name, "utf-8")))
            std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

bool tty_note(int fd) {
    if (::tcgetattr(fd, &g_saved_tty) != 0) return false;
    g_tty_fd = fd;
    return true;
}

void tty_note_reset_bytes() {
    g_reset_len = 0;
    collect_reset('\030');  // cancels a control sequence cut short
    for (const char* name : {"sgr0", "cnorm", "rmcup"})
        if (const char* s = cap(name)) tputs(s, 1, collect_reset);
}

void tty_buffer_updates(FILE* out) {
    const int fd = fileno(out);
    const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0 && ::dup3(null, fd, O_CLOEXEC) >= 0) {
        curs_set(0);
        endwin();
        doupdate();  // takes the screen again, resetting the palette (oc) unseen
        ::dup3(saved, fd, O_CLOEXEC);
    }
    if (null >= 0) ::close(null);
    if (saved >= 0) ::close(saved);
    // What newterm sends to start, now in one write; the first update clears.
    g_caps_out = out;
    send_cap("enacs");
    send_cap("smcup");
    if (const char* csr = cap("csr")) tputs(tiparm(csr, 0, LINES - 1), 1, put_caps_out);
    for (const char* name : {"sgr0", "rmir", "op", "civis"}) send_cap(name);
    std::fflush(out);
}

namespace {
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";
}  // namespace

bool tty_has_mouse() {
    if (!cap("kmous")) return false;
    for (const char* c = MOUSE_OFF; *c; ++c) collect_reset(*c);
    return true;
}

void tty_mouse_reports(FILE* out, bool on) {
    std::fputs(on ? MOUSE_ON : MOUSE_OFF, out);
    std::fflush(out);
}

void tty_forget() {
    g_tty_fd = -1;
}

void tty_own_screen(bool owned) {
    g_active = owned;
    g_alternate = owned;
    if (!owned) g_raw = 0;
}

void tty_raw(struct termios* raw) {
    struct termios t;
    if (::tcgetattr(g_tty_fd, &t) != 0) t = g_saved_tty;
    t.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    *raw = t;
    tty_raw_again(*raw);
}

void tty_raw_again(const struct termios& raw) {
    g_active = 1;
    if (::tcsetattr(g_tty_fd, TCSADRAIN, &raw) == 0) g_raw = 1;
}

void tty_normal(bool drop_typed_ahead) {
    g_raw = 0;
    ::tcsetattr(g_tty_fd, TCSADRAIN, &g_saved_tty);
    if (drop_typed_ahead) ::tcflush(g_tty_fd, TCIFLUSH);
    g_active = 0;
}

int tty_watch_resize() {
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    g_winch_write = pipefd[1];
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    return pipefd[0];
}

void tty_watch_stops() {
    catch_stops();
    struct sigaction sa {};
    sa.sa_handler = on_continue;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, nullptr);
}

bool tty_take_continued() {
    if (!g_continued || !in_foreground()) return false;
    g_continued = 0;
    return true;
}

void tty_stop_watching_resize(int read_end) {
    std::signal(SIGWINCH, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    if (read_end >= 0) ::close(read_end);
    if (g_winch_write >= 0) ::close(g_winch_write);
    g_winch_write = -1;
}

void tty_send_caps(FILE* out, std::initializer_list<const char*> names) {
    g_caps_out = out;
    for (const char* name : names)
        if (const char* s = cap(name)) tputs(s, 1, put_caps_out);
    std::fflush(out);
}

void tty_alternate_again(FILE* out) {
    const char* enter = cap("smcup");
    if (!enter) return;
    std::string text = enter;
    // xterm's 1049 clears the screen and saves the cursor; 1047 only
    // switches, and does nothing on the alternate screen.
    if (size_t at = text.find("\x1b[?1049h"); at != std::string::npos)
        text.replace(at, 8, "\x1b[?1047h");
    g_caps_out = out;
    tputs(text.c_str(), 1, put_caps_out);
    std::fflush(out);
}

bool terminal_keys_raw() noexcept {
    return g_raw != 0;
}

void terminal_emergency_restore() noexcept {
    if (g_tty_fd < 0 || !(g_active || g_alternate)) return;
    // The modes found at start come back, a running child's included; keys
    // typed ahead are dropped only when they were typed to us.
    if (in_foreground()) ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_tty);
    (void)write_all(g_tty_fd, g_reset, g_reset_len);
    if (g_active) ::tcflush(g_tty_fd, TCIFLUSH);
    g_active = 0;
    g_raw = 0;
    g_alternate = 0;
}

}  // namespace pc
