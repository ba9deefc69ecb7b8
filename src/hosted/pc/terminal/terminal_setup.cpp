// The terminal's set-up and restore. The state the signal paths read is
// plain data written before it is needed: a handler only sets modes and
// writes bytes collected at start.
#include "pc/terminal/terminal_setup.h"

#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "pc/machine.h"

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
// child has it, it is left as the child has it, and the stop goes to the
// child's process group (ours) too, so that a stop sent to the program
// alone never leaves the child reading beside the shell. Then the program
// stops.
extern "C" void on_stop(int) {
    int saved = errno;
    if (g_active && in_foreground()) {
        ::tcsetattr(g_tty_fd, TCSADRAIN, &g_saved_tty);
        (void)write_all(g_tty_fd, g_reset, g_reset_len);
        g_raw = 0;
    } else if (!g_active && g_alternate) {
        ::kill(0, SIGTSTP);  // pending here until the raise below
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

void collect_reset(const char* bytes, size_t n) {
    for (size_t i = 0; i < n && g_reset_len < sizeof g_reset; ++i)
        g_reset[g_reset_len++] = bytes[i];
}

}  // namespace

std::string terminal_type(const char* term_env) {
    if (!term_env || !*term_env || std::strcmp(term_env, "dumb") == 0) return "vt100";
    return term_env;
}

const char* terminal_family(const std::string& type) {
    // Terminals whose types are often missing on the machine the display
    // runs on (over ssh) but which take what xterm-256color says.
    static const char* const XTERM_LIKE[] = {"xterm",   "xterm-kitty", "kitty",   "foot",
                                             "wezterm", "alacritty",   "ghostty", "xterm-ghostty",
                                             "contour", "rio",         "konsole", "vte",
                                             "gnome",   "iterm2",      "mintty",  "st"};
    auto in_family = [&](const char* family) {
        size_t n = std::strlen(family);
        return type.compare(0, n, family) == 0 && (type.size() == n || type[n] == '-');
    };
    for (const char* family : XTERM_LIKE)
        if (in_family(family)) return "xterm-256color";
    for (const char* family : {"tmux", "screen"})
        if (in_family(family)) return "screen";
    return nullptr;
}

std::vector<std::string> terminal_types(const char* term_env) {
    std::vector<std::string> types = {terminal_type(term_env)};
    if (const char* family = terminal_family(types[0]); family && types[0] != family)
        types.push_back(family);
    types.push_back("vt100");
    types.push_back("ansi");
    return types;
}

bool holds_lone_esc_for_mouse(const char* term_env, const char* sty_env, const char* tmux_env) {
    if (sty_env && *sty_env) return true;
    const bool screen_type = term_env && std::strncmp(term_env, "screen", 6) == 0;
    return screen_type && !(tmux_env && *tmux_env);
}

std::string missing_description_notice(const char* term_env, const std::string& used) {
    return std::string("no terminal description for TERM=") + term_env + "; drawing as " + used +
           ". Install the terminal's description (the ncurses-term package holds most), or set "
           "TERM to a type this machine knows.";
}

namespace {
// A locale name that says UTF-8 ("en_GB.UTF-8", "C.utf8"), whether or not
// the locale is installed.
bool names_utf8(const char* name) {
    for (const char* p = name; *p; ++p)
        if (::strncasecmp(p, "UTF-8", 5) == 0 || ::strncasecmp(p, "UTF8", 4) == 0) return true;
    return false;
}

// The user's locale for characters, as LC_ALL, LC_CTYPE and LANG name it.
const char* ctype_locale_name() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}
}  // namespace

bool locale_takes_utf8() {
    const char* name = ctype_locale_name();
    // The common names answer without loading the locale's tables.
    if (names_utf8(name)) return true;
    if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
    if (!std::setlocale(LC_CTYPE, "")) return false;
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

int locale_byte(const char* locale, char32_t u) {
    if (u < 0xA0) return -1;
    if (locale_t loc = ::newlocale(LC_CTYPE_MASK, locale, locale_t(0))) {
        locale_t was = ::uselocale(loc);
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = std::wcrtomb(bytes, wchar_t(u), &state);
        ::uselocale(was);
        ::freelocale(loc);
        return n == 1 && uint8_t(bytes[0]) >= 0xA0 ? uint8_t(bytes[0]) : -1;
    }
    // Not installed: the Latin-1 sets by their names ("de_DE.ISO-8859-1",
    // "fr_FR.iso885915@euro"), which hold U+00A0 to U+00FF as those bytes.
    const char* dot = std::strchr(locale, '.');
    if (!dot || u > 0xFF) return -1;
    std::string set;
    for (const char* p = dot + 1; *p && *p != '@'; ++p)
        if (std::isalnum(uint8_t(*p))) set += char(std::tolower(uint8_t(*p)));
    if (set == "iso88591") return int(u);
    // ISO-8859-15 put other letters (and the euro) in eight of them.
    static constexpr char32_t REPLACED[] = {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE};
    if (set == "iso885915" &&
        std::find(std::begin(REPLACED), std::end(REPLACED), u) == std::end(REPLACED))
        return int(u);
    return -1;
}

int locale_byte(char32_t u) {
    return locale_byte(ctype_locale_name(), u);
}

bool tty_note(int fd) {
    if (::tcgetattr(fd, &g_saved_tty) != 0) return false;
    g_tty_fd = fd;
    return true;
}

namespace {
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";
}  // namespace

void tty_note_reset_bytes(const std::string& bytes, bool mouse) {
    g_reset_len = 0;
    collect_reset("\030", 1);  // cancels a control sequence cut short
    collect_reset(bytes.data(), bytes.size());
    if (mouse) collect_reset(MOUSE_OFF, sizeof MOUSE_OFF - 1);
}

void tty_mouse_reports(std::string& out, bool on) {
    out += on ? MOUSE_ON : MOUSE_OFF;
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
    struct termios t = g_saved_tty;
    t.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_oflag &= ~tcflag_t(ONLCR);  // the display moves the cursor itself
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

std::string tty_alternate_again(const std::string& smcup) {
    std::string text = smcup;
    // xterm's 1049 clears the screen and saves the cursor; 1047 only
    // switches, and does nothing on the alternate screen.
    if (size_t at = text.find("\x1b[?1049h"); at != std::string::npos)
        text.replace(at, 8, "\x1b[?1047h");
    return text;
}

void terminal_wake() noexcept {
    int saved = errno;
    wake_display();
    errno = saved;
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
