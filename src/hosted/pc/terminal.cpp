// The terminal display. Output goes through ncursesw on /dev/tty (so that
// redirected standard input and output keep working); input is read raw from
// the same device and decoded by KeyDecoder. Video memory is the truth: the
// display keeps a copy of what the terminal shows and sends only changes.
// The screen stands where place_screen puts it (centred, or one row left out
// on 24 rows); drawing, the cursor and the mouse all go through that place.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "pc/keydecode.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "pc/terminal_setup.h"
#include "pc/terminal_style.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace pc {
namespace {

int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A terminal the display cannot take ends the program: "quarlodeck: " and
// the message, formatted.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fail(const char* format, ...) {
    std::fputs("quarlodeck: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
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
    bool has_mouse() const override { return mouse_; }
    void set_mouse_reporting(bool on) override;
    bool write_after_child(const char* text) override;
    void sync_mouse_reporting();

   private:
    void open_screen();
    void init_colours();
    void take_size();
    int visible_cursor_row() const;
    bool screen_blank() const;
    void handle_resize();
    void paint();
    void draw_cell(int index);
    void place_cursor();
    void show_notice();
    void take_back();
    void take_back_after_stop();
    bool read_input(int64_t at_ms, std::vector<uint16_t>& keys);
    void drop_unseen(std::vector<uint16_t>& keys);

    int fd_ = -1;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    int winch_read_ = -1;
    struct termios raw_ {};
    bool active_ = false;
    bool eof_ = false;
    bool finishing_ = false;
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
    ScreenPlace place_;
    bool notice_shown_ = false;  // stdscr holds the notice, not the screen
    // The terminal shows shadow_ as handed to a child and what children
    // wrote over it: kept until video memory changes.
    bool child_wrote_ = false;

    std::array<CellGlyph, 256> glyph_{};
    KeyDecoder decoder_;
    bool mouse_ = false;            // the terminal reports the mouse when asked
    bool mouse_wanted_ = false;     // the program takes clicks now
    bool mouse_reporting_ = false;  // the terminal was told to report
    mutable int owns_stdout_ = -1;
};

Terminal::~Terminal() {
    if (!screen_) return;
    finishing_ = true;
    suspend();
    delscreen(screen_);
    screen_ = nullptr;
    if (out_) std::fclose(out_);  // closes fd_
    tty_forget();
    tty_stop_watching_resize(winch_read_);
}

int Terminal::colours() const {
    if (colours_ == -2) usable_terminal_type(&colours_);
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
    if (fd_ < 0) fail("cannot open the terminal /dev/tty (%s)", std::strerror(errno));
    if (!tty_note(fd_)) fail("/dev/tty is not a terminal (%s)", std::strerror(errno));
    bool utf8 = choose_locale();
    for (int c = 0; c < 256; ++c) glyph_[size_t(c)] = cell_glyph(uint8_t(c), utf8);
    // Our SIGWINCH, SIGTSTP and SIGCONT handlers before newterm, so that
    // ncurses keeps out of them.
    winch_read_ = tty_watch_resize();
    tty_watch_stops();
    open_screen();
    mouse_ = settings().mouse && tty_has_mouse();
    init_colours();
    nonl();
    leaveok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    tty_raw(&raw_);
    def_prog_mode();
    active_ = true;
    take_size();
    tty_buffer_updates(out_);
    visibility_ = 0;
    if (too_small_) show_notice();
}

// The terminal description is read once, by newterm, where it is found in
// terminfo's folders; elsewhere terminfo is asked first, since a newterm that
// fails cannot be undone. A type whose description is missing or cannot
// address the cursor gives way to the next.
void Terminal::open_screen() {
    out_ = ::fdopen(fd_, "w+");
    use_tioctl(TRUE);
    tty_own_screen(true);  // newterm changes the modes already
    for (const std::string& type : terminal_types(std::getenv("TERM"))) {
        if (!terminfo_entry_found(type) && terminal_type_colours(type) < 0) continue;
        screen_ = newterm(type.c_str(), out_, out_);
        if (!screen_) continue;
        set_term(screen_);
        colours_ = terminal_colours();
        if (colours_ >= 0) {
            type_ = type;
            break;
        }
        delscreen(screen_);
        screen_ = nullptr;
        tty_normal(false);
    }
    if (!screen_) {
        tty_own_screen(false);
        const char* term = std::getenv("TERM");
        fail("no usable terminal description for TERM=%s", term ? term : "(unset)");
    }
    tty_note_reset_bytes();
}

void Terminal::init_colours() {
    if (!has_colors() || colours_ < 8) return;
    start_color();
    use_default_colors();
    depth_ = (::COLORS >= 16 && ::COLOR_PAIRS >= 129) ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < depth_; ++fg) {
            CellStyle st = cell_style(uint8_t(bg << 4 | fg), false, depth_);
            if (st.pair)
                init_pair(short(st.pair), short(CGA_TO_ANSI[fg & 7] + (depth_ == 16 ? fg & 8 : 0)),
                          short(CGA_TO_ANSI[bg]));
        }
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
    too_small_ = cols_ < MIN_TERMINAL_COLS || rows_ < MIN_TERMINAL_ROWS;
    place_ = place_screen(cols_, rows_, shadow_.data(), visible_cursor_row(), mono_);
}

int Terminal::visible_cursor_row() const {
    bool shown = cursor_visibility(shape_) != 0 && cur_row_ >= 0 && cur_row_ < ROWS &&
                 cur_col_ >= 0 && cur_col_ < COLS;
    return shown ? cur_row_ : -1;
}

// The cleared screen: blanks in grey on black.
bool Terminal::screen_blank() const {
    for (int i = 0; i < CELLS; ++i) {
        uint8_t ch = shadow_[size_t(i) * 2];
        if ((ch != ' ' && ch != 0) || (shadow_[size_t(i) * 2 + 1] & 0x7F) != 0x07) return false;
    }
    return true;
}

void Terminal::handle_resize() {
    take_size();
    painted_ = false;
    if (!active_) return;
    clearok(curscr, TRUE);
    if (too_small_) {
        show_notice();
    } else if (have_screen_) {
        paint();
    } else {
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
    std::vector<std::string> lines = notice_lines(cols_, rows_);
    for (size_t row = 0; row < lines.size(); ++row)
        mvwaddnstr(stdscr, int(row), 0, lines[row].c_str(), int(lines[row].size()));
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
    int row = place_.terminal_row(index / COLS), col = place_.left + index % COLS;
    if (row < 0) return;
    const CellGlyph& g = glyph_[ch];
    if (g.wide) {
        wchar_t text[2] = {g.wide, 0};
        cchar_t cc;
        setcchar(&cc, text, a, short(st.pair), nullptr);
        mvwadd_wch(stdscr, row, col, &cc);
    } else {
        chtype c = g.acs ? NCURSES_ACS(g.ascii) : chtype(uint8_t(g.ascii));
        mvwaddch(stdscr, row, col, c | a | chtype(COLOR_PAIR(st.pair)));
    }
}

void Terminal::place_cursor() {
    int vis = visible_cursor_row() >= 0 ? cursor_visibility(shape_) : 0;
    int row = vis ? place_.terminal_row(cur_row_) : -1;
    if (row < 0) vis = 0;
    if (vis) {
        leaveok(stdscr, FALSE);
        wmove(stdscr, row, place_.left + cur_col_);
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
    tty_send_caps(out_, {"sgr0", "smcup"});
    clearok(curscr, TRUE);
}

// Continued after a stop that found the terminal ours: whatever the shell
// did with it meanwhile, the modes, the screen, the mouse reports and the
// picture are ours again.
void Terminal::take_back_after_stop() {
    tty_raw_again(raw_);
    tty_send_caps(out_, {"smcup"});
    if (mouse_) {
        tty_mouse_reports(out_, mouse_wanted_);
        mouse_reporting_ = mouse_wanted_;
    }
    visibility_ = -1;
    handle_resize();
}

void Terminal::paint() {
    take_back();
    werase(stdscr);  // the notice, or the screen in another place
    notice_shown_ = false;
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
    ScreenPlace place = place_screen(cols_, rows_, s.cells, visible_cursor_row(), mono_);
    bool moved = place != place_;
    place_ = place;
    if (child_wrote_ && !too_small_ && !changed_mode && !cursor_moved && !moved &&
        std::memcmp(shadow_.data(), s.cells, BYTES) == 0)
        return;  // the next command goes on below what the last one wrote
    if (too_small_ || !painted_ || changed_mode || !have_screen_ || moved) {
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

// Reads what the terminal sent: keys into `keys`; mouse events go to the
// driver at once, true when there were any.
bool Terminal::read_input(int64_t at_ms, std::vector<uint16_t>& keys) {
    uint8_t buf[512];
    ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got > 0)
        decoder_.feed(std::span<const uint8_t>(buf, size_t(got)), at_ms, keys);
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        eof_ = true;  // hang-up or end of input: never spin on it
    std::vector<MouseEvent> events = decoder_.take_mouse();
    if (too_small_ || !mouse_wanted_) return false;
    bool any = false;
    for (MouseEvent e : events) {
        if (!place_.pc_cell(e.col, e.row, &e.col, &e.row)) continue;  // outside the screen
        push_mouse(e);
        any = true;
    }
    return any;
}

// Keys typed while the notice hides the screen never reach the program;
// Esc or Ctrl+C there leaves the program (see set_notice_leave).
void Terminal::drop_unseen(std::vector<uint16_t>& keys) {
    if (!too_small_) return;
    for (uint16_t k : keys)
        if (leaves_notice(k)) leave_from_notice();
    keys.clear();
}

// Reports of buttons only (no motion), in the SGR form where the terminal
// has it; the terminal answers in the older form otherwise.
// The terminal is told only when the program waits, so a key that hides the
// pointer and shows it again before the next wait costs no bytes.
void Terminal::set_mouse_reporting(bool on) {
    mouse_wanted_ = on && mouse_;
}

void Terminal::sync_mouse_reporting() {
    if (active_ && mouse_wanted_ != mouse_reporting_) {
        tty_mouse_reports(out_, mouse_wanted_);
        mouse_reporting_ = mouse_wanted_;
    }
}

bool Terminal::wait_keys(int timeout_ms) {
    if (!screen_ || eof_) return false;
    sync_mouse_reporting();
    const int64_t start = now_ms();
    std::vector<uint16_t> keys;
    bool clicked = false;
    for (bool polled = false;; polled = true) {
        int64_t now = now_ms();
        // Bytes already waiting belong to what the decoder holds: a sequence
        // cut by the end of a read is finished before its Esc can expire,
        // however long the program took since that read.
        if (auto held = decoder_.deadline()) {
            struct pollfd ready = {fd_, POLLIN, 0};
            if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN))
                clicked |= read_input(std::min(now, *held - 1), keys);
        }
        decoder_.expire(now, keys);
        drop_unseen(keys);
        if (!keys.empty() || clicked || eof_) break;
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
            if (tty_take_continued())
                take_back_after_stop();
            else
                handle_resize();
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            clicked |= read_input(now_ms(), keys);
    }
    for (uint16_t k : keys) push_key(k);
    return !(eof_ && keys.empty() && !clicked);
}

void Terminal::suspend() {
    if (!screen_ || !active_) return;
    visibility_ = -1;
    if (mouse_reporting_) {
        tty_mouse_reports(out_, false);  // never a mouse byte to a child or the shell
        mouse_reporting_ = false;
    }
    if (finishing_) {
        endwin();          // normal cursor, attributes reset, alternate screen left
        tty_normal(true);  // typed-ahead keys stay out of the shell
        tty_own_screen(false);
    } else {
        if (!child_wrote_) {
            // A child writes on the screen that shows video memory, from the
            // BIOS cursor, as on the PC: the alternate screen stays and the
            // shell's lines below it stay untouched. Attributes are normal
            // after every update. On the cleared screen children write in
            // the terminal's own colours from its top-left corner, so the
            // screen is cleared in those colours.
            int row = place_.terminal_row(cur_row_), col = place_.left + cur_col_;
            if (!too_small_ && screen_blank()) {
                werase(stdscr);
                row = cur_row_;
                col = cur_col_;
            }
            if (row >= 0 && row < rows_ && col >= 0 && col < cols_) {
                leaveok(stdscr, FALSE);
                wmove(stdscr, row, col);
            }
            curs_set(1);
            wnoutrefresh(stdscr);
            doupdate();
            child_wrote_ = true;
        } else {
            // Each child starts on the screen the last one wrote on, even
            // when that one left the alternate screen itself.
            tty_alternate_again(out_);
        }
        tty_normal(false);
    }
    active_ = false;
    painted_ = false;
}

void Terminal::resume() {
    if (!screen_ || active_) return;
    tty_raw_again(raw_);
    def_prog_mode();  // ours again, whatever a stop during the child noted
    active_ = true;
    painted_ = false;
    visibility_ = -1;
    take_size();
    if (too_small_) show_notice();
}

bool Terminal::write_after_child(const char* text) {
    if (!screen_ || !active_ || !child_wrote_ || too_small_) return false;
    tty_alternate_again(out_);  // the last child may have left it
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') std::fputc('\r', out_);
        std::fputc(*p, out_);
    }
    std::fflush(out_);
    return true;
}

void Terminal::beep() {
    if (screen_ && active_) ::beep();
}

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
    return std::make_unique<Terminal>();
}

}  // namespace pc
