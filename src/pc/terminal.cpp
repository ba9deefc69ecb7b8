// The terminal display. Output goes through ncursesw on /dev/tty (so that
// redirected standard input and output keep working); input is read raw from
// the same device and decoded by KeyDecoder. Video memory is the truth: the
// display keeps a copy of what the terminal shows and sends only changes.
#include "pc/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <vector>

#include "pc/cp437.h"
#include "pc/keydecode.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace pc {

// --- pure helpers --------------------------------------------------------------

namespace {
// CGA colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int CGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t NORMAL_ATTR = 0x07;
}  // namespace

CellStyle cell_style(uint8_t attr, bool mono, int colour_depth) {
    CellStyle s;
    int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    bool bright = attr & 0x08;
    s.blink = attr & 0x80;
    if (mono || colour_depth < 8) {
        // Monochrome adapter rules: 00h/08h invisible, background 7 inverse,
        // foreground 1 underlined; intensity bold.
        s.bold = bright;
        if (mono) {
            if (fg == 0 && bg == 0) s.blank = true;
            s.reverse = bg == 7;
            s.underline = fg == 1 && bg != 7;
        } else {
            s.reverse = bg != 0;
            s.blank = fg == bg && !bright;
        }
        return s;
    }
    if ((attr & 0x7F) == NORMAL_ATTR) return s;  // the terminal's own colours
    s.bg = CGA_TO_ANSI[bg];
    if (colour_depth >= 16) {
        s.fg = CGA_TO_ANSI[fg] + (bright ? 8 : 0);
        s.pair = 1 + bg * 16 + fg + (bright ? 8 : 0);
    } else {
        s.fg = CGA_TO_ANSI[fg];
        s.bold = bright;
        // Pair 0 stands for grey on black; black on black takes its number.
        int index = bg * 8 + fg;
        s.pair = index == 0 ? NORMAL_ATTR : index;
        if (index == NORMAL_ATTR) s.pair = 0;
    }
    return s;
}

int cursor_visibility(uint16_t shape) {
    int start = shape >> 8, end = shape & 0xFF;
    if (start & 0x20) return 0;
    start &= 0x1F;
    end &= 0x1F;
    if (start > end || end - start >= 3) return 2;
    return 1;
}

std::string small_terminal_notice(int cols, int rows) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Quarlodeck needs a terminal of at least 80 x 25; this one is %d x %d. "
                  "Make it larger, or press Esc to leave.",
                  cols, rows);
    return text;
}

bool leaves_notice(uint16_t key) {
    return key == key_for_ascii(0x1B) || key == key_for_ascii(0x03);
}

std::string terminal_type(const char* term_env) {
    if (!term_env || !*term_env || std::strcmp(term_env, "dumb") == 0) return "vt100";
    return term_env;
}

// --- state shared with the signal paths -------------------------------------

namespace {

volatile sig_atomic_t g_active = 0;     // the terminal is in our mode
volatile sig_atomic_t g_raw = 0;        // and its keys raw: no ISIG
volatile sig_atomic_t g_alternate = 0;  // the alternate screen shows, a child may run
int g_tty_fd = -1;
int g_winch_write = -1;
struct termios g_saved_tty;
char g_reset[512];
size_t g_reset_len = 0;

extern "C" void on_winch(int) {
    int saved = errno;
    char c = 1;
    if (g_winch_write >= 0) (void)!::write(g_winch_write, &c, 1);
    errno = saved;
}

// tputs sink collecting into g_reset (padding expanded once, at start).
extern "C" int collect_reset(int c) {
    if (g_reset_len < sizeof g_reset) g_reset[g_reset_len++] = static_cast<char>(c);
    return c;
}

// tputs sink into the terminal's stream.
FILE* g_out = nullptr;
extern "C" int put_out(int c) {
    return std::fputc(c, g_out);
}

void append_cap(const char* name) {
    char* s = tigetstr(name);
    if (s && s != reinterpret_cast<char*>(-1)) tputs(s, 1, collect_reset);
}

int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Colours of a terminal type from its terminfo entry, without taking the
// terminal; -1 when the type is unknown or cannot address the cursor.
int probe_colours(const std::string& type) {
    TERMINAL* before = cur_term;
    int err = 0;
    int result = -1;
    if (setupterm(type.c_str(), STDERR_FILENO, &err) == OK) {
        char* cup = tigetstr("cup");
        if (cup && cup != reinterpret_cast<char*>(-1)) {
            int n = tigetnum("colors");
            int pairs = tigetnum("pairs");
            result = (n >= 8 && pairs >= 64) ? n : 0;
        }
        del_curterm(cur_term);
    }
    set_curterm(before);
    return result;
}

// The terminal type to use: $TERM if its entry can address the cursor,
// otherwise vt100, otherwise ansi; empty when none can.
std::string usable_type(int* colours) {
    std::string wanted = terminal_type(std::getenv("TERM"));
    for (const std::string& t : {wanted, std::string("vt100"), std::string("ansi")}) {
        int c = probe_colours(t);
        if (c >= 0) {
            *colours = c;
            return t;
        }
    }
    *colours = 0;
    return {};
}

// The character set of the user's locale for ncursesw. A UTF-8 locale that
// is named but not installed still means a UTF-8 terminal: C.UTF-8 stands in.
void choose_locale() {
    if (std::setlocale(LC_CTYPE, "")) return;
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

constexpr int CELLS = COLS * ROWS;
constexpr size_t BYTES = size_t(CELLS) * 2;

class Terminal final : public Backend {
   public:
    ~Terminal() override;
    void start() override;
    void show(const Screen& screen) override;
    bool wait_keys(int timeout_ms) override;
    void suspend() override;
    void resume() override;
    void beep() override;
    bool owns_stdout() const override;
    int colours() const override;
    void finish() override { finishing_ = true; }

   private:
    void take_size();
    void handle_resize();
    void paint();
    void draw_cell(int index);
    void place_cursor();
    void show_notice();
    void set_raw();
    void read_input(int64_t at_ms, std::vector<uint16_t>& keys);
    void take_back();
    void drop_unseen(std::vector<uint16_t>& keys);

    int fd_ = -1;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    int winch_read_ = -1;
    struct termios raw_ {};
    bool active_ = false;
    bool eof_ = false;
    bool finishing_ = false;
    bool utf8_ = false;
    mutable int colours_ = -2;  // -2: not probed yet
    int depth_ = 0;             // colour depth in use: 16, 8 or 0
    std::string type_;

    // What the terminal shows (or should show once it is large enough).
    std::array<uint8_t, BYTES> shadow_{};
    bool have_screen_ = false;
    bool painted_ = false;  // the terminal shows shadow_ (false: repaint all)
    bool mono_ = false;
    int cur_col_ = 0, cur_row_ = 0;
    uint16_t shape_ = 0x0607;
    int visibility_ = -1;  // last curs_set, -1 unknown
    int rows_ = 0, cols_ = 0;
    bool too_small_ = false;
    bool notice_shown_ = false;  // stdscr holds the notice, not the screen
    // The terminal shows shadow_ as handed to a child and what children
    // wrote over it: kept until video memory changes.
    bool child_wrote_ = false;

    std::array<wchar_t, 256> glyph_{};  // 0: use the seven-bit stand-in
    KeyDecoder decoder_;
    mutable int owns_stdout_ = -1;
};

Terminal::~Terminal() {
    if (!screen_) return;
    finishing_ = true;
    suspend();
    delscreen(screen_);
    screen_ = nullptr;
    if (out_) std::fclose(out_);  // closes fd_
    g_tty_fd = -1;
    if (winch_read_ >= 0) ::close(winch_read_);
    if (g_winch_write >= 0) ::close(g_winch_write);
    g_winch_write = -1;
    std::signal(SIGWINCH, SIG_DFL);
}

int Terminal::colours() const {
    if (colours_ == -2) usable_type(&colours_);
    return colours_;
}

bool Terminal::owns_stdout() const {
    if (owns_stdout_ < 0) {
        // tcgetsid succeeds only on the controlling terminal, which is /dev/tty.
        owns_stdout_ = ::isatty(STDOUT_FILENO) && ::tcgetsid(STDOUT_FILENO) != -1;
    }
    return owns_stdout_ == 1;
}

void Terminal::start() {
    if (screen_) return;
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        std::fprintf(stderr, "quarlodeck: cannot open the terminal /dev/tty (%s)\n",
                     std::strerror(errno));
        std::exit(1);
    }
    type_ = usable_type(&colours_);
    if (type_.empty()) {
        std::fprintf(stderr, "quarlodeck: no usable terminal description for TERM=%s\n",
                     std::getenv("TERM") ? std::getenv("TERM") : "(unset)");
        ::close(fd_);
        fd_ = -1;
        std::exit(1);
    }
    if (::tcgetattr(fd_, &g_saved_tty) != 0) {
        std::fprintf(stderr, "quarlodeck: /dev/tty is not a terminal (%s)\n", std::strerror(errno));
        std::exit(1);
    }
    g_tty_fd = fd_;

    choose_locale();
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;

    // Our SIGWINCH handler before newterm, so that ncurses keeps out of it.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) == 0) {
        winch_read_ = pipefd[0];
        g_winch_write = pipefd[1];
        struct sigaction sa {};
        sa.sa_handler = on_winch;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &sa, nullptr);
    }

    out_ = ::fdopen(fd_, "w+");
    use_tioctl(TRUE);
    g_active = 1;
    g_alternate = 1;
    screen_ = newterm(type_.c_str(), out_, out_);
    if (!screen_) {
        g_active = 0;
        g_alternate = 0;
        std::fprintf(stderr, "quarlodeck: cannot start the terminal display (TERM=%s)\n",
                     type_.c_str());
        std::exit(1);
    }
    set_term(screen_);
    g_reset_len = 0;
    collect_reset('\030');  // cancels a control sequence cut short
    append_cap("sgr0");
    append_cap("cnorm");
    append_cap("rmcup");

    if (has_colors() && colours_ >= 8) {
        start_color();
        use_default_colors();
        depth_ = (::COLORS >= 16 && ::COLOR_PAIRS >= 129) ? 16 : 8;
        if (depth_ == 16) {
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_pair(short(1 + bg * 16 + fg), short(CGA_TO_ANSI[fg & 7] + (fg & 8)),
                              short(CGA_TO_ANSI[bg]));
        } else {
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg) {
                    int pair = cell_style(uint8_t(bg << 4 | fg), false, 8).pair;
                    if (pair)
                        init_pair(short(pair), short(CGA_TO_ANSI[fg]), short(CGA_TO_ANSI[bg]));
                }
        }
    }
    for (int c = 0; c < 256; ++c) {
        wchar_t w = static_cast<wchar_t>(cp437_to_unicode(uint8_t(c)));
        glyph_[size_t(c)] = (utf8_ && ::wcwidth(w) == 1) ? w : 0;
    }

    nonl();
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_raw();
    active_ = true;
    take_size();
    if (too_small_) show_notice();
}

void Terminal::set_raw() {
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) t = g_saved_tty;
    t.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw_ = t;
    if (::tcsetattr(fd_, TCSADRAIN, &raw_) == 0) g_raw = 1;
    def_prog_mode();
}

void Terminal::take_size() {
    struct winsize ws {};
    int rows = 0, cols = 0;
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    } else {
        getmaxyx(stdscr, rows, cols);
    }
    if (rows != getmaxy(stdscr) || cols != getmaxx(stdscr)) resize_term(rows, cols);
    rows_ = rows;
    cols_ = cols;
    too_small_ = cols_ < COLS || rows_ < ROWS;
}

void Terminal::handle_resize() {
    take_size();
    painted_ = false;
    if (!active_) return;
    clearok(curscr, TRUE);
    if (too_small_)
        show_notice();
    else if (have_screen_)
        paint();
    else {
        take_back();
        werase(stdscr);
        notice_shown_ = false;
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void Terminal::show_notice() {
    take_back();
    werase(stdscr);
    notice_shown_ = true;
    std::string text = small_terminal_notice(cols_, rows_);
    size_t width = cols_ > 0 ? size_t(cols_) : 1;
    // Word-wrapped from the top-left corner, as much as fits.
    for (int row = 0; row < rows_ && !text.empty(); ++row) {
        size_t take = text.size();
        if (take > width) {
            take = text.rfind(' ', width);
            if (take == std::string::npos || take == 0) take = width;
        }
        mvwaddnstr(stdscr, row, 0, text.c_str(), int(take));
        text.erase(0, take);
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    }
    if (visibility_ != 0) {
        curs_set(0);
        visibility_ = 0;
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void Terminal::draw_cell(int index) {
    uint8_t ch = shadow_[size_t(index) * 2];
    CellStyle st = cell_style(shadow_[size_t(index) * 2 + 1], mono_, depth_);
    attr_t a = A_NORMAL;
    if (st.bold) a |= A_BOLD;
    if (st.blink) a |= A_BLINK;
    if (st.reverse) a |= A_REVERSE;
    if (st.underline) a |= A_UNDERLINE;
    if (st.blank) ch = ' ';
    int row = index / COLS, col = index % COLS;
    if (glyph_[ch]) {
        wchar_t text[2] = {glyph_[ch], 0};
        cchar_t cc;
        setcchar(&cc, text, a, short(st.pair), nullptr);
        mvwadd_wch(stdscr, row, col, &cc);
    } else {
        Cp437Ascii f = cp437_fallback(ch);
        chtype c = f.acs ? NCURSES_ACS(f.ch) : chtype(uint8_t(f.ch));
        mvwaddch(stdscr, row, col, c | a | chtype(COLOR_PAIR(st.pair)));
    }
}

void Terminal::place_cursor() {
    int vis = cursor_visibility(shape_);
    if (cur_row_ < 0 || cur_row_ >= ROWS || cur_col_ < 0 || cur_col_ >= COLS) vis = 0;
    if (vis) {
        leaveok(stdscr, FALSE);
        wmove(stdscr, cur_row_, cur_col_);
    } else {
        leaveok(stdscr, TRUE);
    }
    if (vis == 0 && visibility_ != 0) {
        curs_set(0);
        visibility_ = 0;
    }
    wnoutrefresh(stdscr);
    doupdate();
    if (vis != 0 && vis != visibility_) {
        if (curs_set(vis) == ERR && vis == 2) curs_set(1);
        visibility_ = vis;
    }
}

// After children wrote on the screen: attributes they left set are reset,
// the alternate screen is taken again (one may have left it) and the next
// update clears it.
void Terminal::take_back() {
    if (!child_wrote_) return;
    child_wrote_ = false;
    g_out = out_;
    for (const char* name : {"sgr0", "smcup"})
        if (const char* v = tigetstr(name); v && v != reinterpret_cast<char*>(-1))
            tputs(v, 1, put_out);
    std::fflush(out_);
    clearok(curscr, TRUE);
}

void Terminal::paint() {
    take_back();
    if (notice_shown_) {
        werase(stdscr);  // the notice may reach past column 80 or row 25
        notice_shown_ = false;
    }
    for (int i = 0; i < CELLS; ++i) draw_cell(i);
    painted_ = true;
    place_cursor();
}

void Terminal::show(const Screen& s) {
    if (!screen_ || !active_) return;
    bool changed_mode = s.mono != mono_;
    mono_ = s.mono;
    bool cursor_moved =
        s.cursor_col != cur_col_ || s.cursor_row != cur_row_ || s.cursor_shape != shape_;
    cur_col_ = s.cursor_col;
    cur_row_ = s.cursor_row;
    shape_ = s.cursor_shape;
    if (child_wrote_ && !too_small_ && !changed_mode && !cursor_moved &&
        std::memcmp(shadow_.data(), s.cells, BYTES) == 0)
        return;  // the next command goes on below what the last one wrote
    if (too_small_ || !painted_ || changed_mode || !have_screen_) {
        std::memcpy(shadow_.data(), s.cells, BYTES);
        have_screen_ = true;
        if (too_small_) {
            painted_ = false;
            return;
        }
        if (!painted_) clearok(curscr, TRUE);
        paint();
        return;
    }
    bool any = false;
    for (int i = 0; i < CELLS; ++i) {
        size_t o = size_t(i) * 2;
        if (shadow_[o] == s.cells[o] && shadow_[o + 1] == s.cells[o + 1]) continue;
        shadow_[o] = s.cells[o];
        shadow_[o + 1] = s.cells[o + 1];
        draw_cell(i);
        any = true;
    }
    if (any || cursor_moved) place_cursor();
}

void Terminal::read_input(int64_t at_ms, std::vector<uint16_t>& keys) {
    uint8_t buf[512];
    ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got > 0)
        decoder_.feed(std::span<const uint8_t>(buf, size_t(got)), at_ms, keys);
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        eof_ = true;  // hang-up or end of input: never spin on it
}

// Keys typed while the notice hides the screen never reach the program;
// Esc or Ctrl+C there ends it at once, as if it had not been started.
void Terminal::drop_unseen(std::vector<uint16_t>& keys) {
    if (!too_small_) return;
    for (uint16_t k : keys)
        if (leaves_notice(k)) end_run(0);
    keys.clear();
}

bool Terminal::wait_keys(int timeout_ms) {
    if (!screen_ || eof_) return false;
    const int64_t start = now_ms();
    std::vector<uint16_t> keys;
    for (bool polled = false;; polled = true) {
        int64_t now = now_ms();
        // Bytes already waiting belong to what the decoder holds: a sequence
        // cut by the end of a read is finished before its Esc can expire,
        // however long the program took since that read.
        if (auto held = decoder_.deadline()) {
            struct pollfd ready = {fd_, POLLIN, 0};
            if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN))
                read_input(std::min(now, *held - 1), keys);
        }
        decoder_.expire(now, keys);
        drop_unseen(keys);
        if (!keys.empty() || eof_) break;
        int wait = -1;
        if (timeout_ms >= 0) {
            int64_t left = start + timeout_ms - now;
            if (left <= 0 && polled) break;
            wait = left < 0 ? 0 : int(left);
        }
        if (auto d = decoder_.deadline()) {
            int64_t left = *d - now;
            int w = left < 0 ? 0 : int(left);
            if (wait < 0 || w < wait) wait = w;
        }
        struct pollfd fds[2] = {{fd_, POLLIN, 0}, {winch_read_, POLLIN, 0}};
        int n = ::poll(fds, winch_read_ >= 0 ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            eof_ = true;
            break;
        }
        if (n > 0 && winch_read_ >= 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(winch_read_, drain, sizeof drain) > 0) {
            }
            handle_resize();
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            read_input(now_ms(), keys);
    }
    for (uint16_t k : keys) push_key(k);
    return !(eof_ && keys.empty());
}

void Terminal::suspend() {
    if (!screen_ || !active_) return;
    visibility_ = -1;
    g_raw = 0;
    if (finishing_) {
        endwin();  // normal cursor, attributes reset, alternate screen left
        g_alternate = 0;
    } else if (!child_wrote_) {
        // A child writes on the screen that shows video memory, from the
        // BIOS cursor, as on the PC: the alternate screen stays and the
        // shell's lines below it stay untouched. Attributes are normal
        // after every update.
        if (cur_row_ < std::min(rows_, ROWS) && cur_col_ < std::min(cols_, COLS)) {
            leaveok(stdscr, FALSE);
            wmove(stdscr, cur_row_, cur_col_);
        }
        curs_set(1);
        wnoutrefresh(stdscr);
        doupdate();
        child_wrote_ = true;
    }
    ::tcsetattr(fd_, TCSADRAIN, &g_saved_tty);
    if (finishing_) ::tcflush(fd_, TCIFLUSH);  // typed-ahead keys stay out of the shell
    active_ = false;
    g_active = 0;
    painted_ = false;
}

void Terminal::resume() {
    if (!screen_ || active_) return;
    g_active = 1;
    if (::tcsetattr(fd_, TCSADRAIN, &raw_) == 0) g_raw = 1;
    reset_prog_mode();
    active_ = true;
    painted_ = false;
    visibility_ = -1;
    take_size();
    if (too_small_) show_notice();
}

void Terminal::beep() {
    if (screen_ && active_) ::beep();
}

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
    return std::make_unique<Terminal>();
}

bool terminal_keys_raw() noexcept {
    return g_raw != 0;
}

void terminal_emergency_restore() noexcept {
    if (g_tty_fd < 0 || !(g_active || g_alternate)) return;
    // While a child runs the modes are its own; the screen is still ours.
    if (g_active) ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_tty);
    write_all(g_tty_fd, g_reset, g_reset_len);
    if (g_active) ::tcflush(g_tty_fd, TCIFLUSH);
    g_active = 0;
    g_raw = 0;
    g_alternate = 0;
}

}  // namespace pc
