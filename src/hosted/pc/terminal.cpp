// The terminal display, on /dev/tty (so that redirected standard input and
// output keep working). Video memory is the truth: the display keeps a copy
// of what the terminal shows and sends only the cells that changed, in the
// terminal's own strings from its terminfo description, each frame in one
// write. Input is read raw from the same device and decoded by KeyDecoder.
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

#include "pc/cp437.h"
#include "pc/keydecode.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "pc/terminal_setup.h"
#include "pc/terminal_style.h"
#include "pc/terminfo.h"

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

// The seven-bit stand-ins of the line-drawing letters for a terminal without
// that set, or without the letter in it: letter, stand-in, ... ('+' for the
// rest: corners, tees, crossings, the diamond).
constexpr char ACS_STAND_INS[] = "a:f'g#h#i#0#o~p-q-r-s_x|y<,<z>+>{*|!}f~o.v-^";

char acs_stand_in(char letter) {
    for (const char* p = ACS_STAND_INS; p[0] && p[1]; p += 2)
        if (p[0] == letter) return p[1];
    return '+';
}

// The strings of the terminal's description that the display uses, padding
// removed (the display never delays).
struct Caps {
    std::string cup, csr, setaf, setab;  // parameterised
    std::string sgr0, smcup, rmcup, civis, cnorm, cvvis, enacs, op, rmir, bel, flash;
    std::string smacs, rmacs, bold, blink, rev, smul, clear, el;
    std::string insert, end_insert;  // one character inserted: before it, after it
    bool am = false, xenl = false, bce = false, mouse = false;
    int colours = 0;  // 0 with fewer than 8 colours or 64 pairs
    int pairs = 0;
    int lines = 24, cols = 80;    // the size the description gives
    std::array<char, 128> acs{};  // line-drawing letter as the terminal has it; 0: none

    // False when the description cannot address the cursor.
    bool take(const Terminfo& t) {
        auto str = [&](int index) {
            const char* v = t.string(index);
            return v ? ti_unpadded(v) : std::string();
        };
        auto raw = [&](int index) {
            const char* v = t.string(index);
            return v ? std::string(v) : std::string();
        };
        cup = raw(ti::CUP);
        if (cup.empty()) return false;
        csr = raw(ti::CSR);
        setaf = raw(ti::SETAF);
        setab = raw(ti::SETAB);
        sgr0 = str(ti::SGR0);
        smcup = str(ti::SMCUP);
        rmcup = str(ti::RMCUP);
        civis = str(ti::CIVIS);
        cnorm = str(ti::CNORM);
        cvvis = str(ti::CVVIS);
        enacs = str(ti::ENACS);
        op = str(ti::OP);
        rmir = str(ti::RMIR);
        bel = str(ti::BEL);
        flash = str(ti::FLASH);
        smacs = str(ti::SMACS);
        rmacs = str(ti::RMACS);
        bold = str(ti::BOLD);
        blink = str(ti::BLINK);
        rev = str(ti::REV);
        smul = str(ti::SMUL);
        clear = str(ti::CLEAR);
        el = str(ti::EL);
        if (!str(ti::SMIR).empty() && !rmir.empty()) {
            insert = str(ti::SMIR);
            end_insert = rmir;
        } else if (!str(ti::ICH1).empty()) {
            insert = str(ti::ICH1);
        } else if (t.string(ti::ICH)) {
            insert = ti_unpadded(ti_expand(t.string(ti::ICH), {1}));
        }
        if (clear.empty()) {
            std::string home = str(ti::HOME), ed = str(ti::ED);
            if (!ed.empty())
                clear = (home.empty() ? ti_unpadded(ti_expand(cup.c_str(), {0, 0})) : home) + ed;
        }
        am = t.flag(ti::AM);
        xenl = t.flag(ti::XENL);
        bce = t.flag(ti::BCE);
        mouse = t.string(ti::KMOUS) != nullptr;
        const int n = t.number(ti::COLORS);
        pairs = t.number(ti::PAIRS);
        if (t.number(ti::LINES) > 0 && t.number(ti::COLS) > 0) {
            lines = t.number(ti::LINES);
            cols = t.number(ti::COLS);
        }
        colours = (n >= 8 && pairs >= 64 && !setaf.empty() && !setab.empty()) ? n : 0;
        if (const char* a = t.string(ti::ACSC); a && !smacs.empty())
            for (; a[0] && a[1]; a += 2)
                if (uint8_t(a[0]) < 128) acs[uint8_t(a[0])] = a[1];
        return true;
    }
};

// The terminal's attributes and colours as last sent; -1 unknown (colours:
// -1 the terminal's own, -2 unknown).
struct Pen {
    int attrs = -1;
    int fg = -2, bg = -2;
    int acs = -1;
};
constexpr int ATTR_BOLD = 1, ATTR_BLINK = 2, ATTR_REVERSE = 4, ATTR_UNDERLINE = 8;

int attrs_of(const CellStyle& st) {
    return (st.bold ? ATTR_BOLD : 0) | (st.blink ? ATTR_BLINK : 0) |
           (st.reverse ? ATTR_REVERSE : 0) | (st.underline ? ATTR_UNDERLINE : 0);
}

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
    void open_description();
    void take_size();
    int visible_cursor_row() const;
    bool screen_blank() const;
    void handle_resize();
    void paint();
    void draw_cell(int index);
    void put_cell(int index);
    int blank_tail(int row) const;
    void erase_tail(int index);
    void place_cursor();
    void show_notice();
    void take_back();
    void take_back_after_stop();
    bool read_input(int64_t at_ms, std::vector<uint16_t>& keys);
    void drop_unseen(std::vector<uint16_t>& keys);

    // Output: everything goes into out_ and leaves in one write.
    void flush();
    void move_to(int row, int col);
    void set_pen(int attrs, int fg, int bg, int acs);
    void reset_pen();
    void clear_screen();
    void set_visibility(int vis);

    int fd_ = -1;
    bool started_ = false;
    int winch_read_ = -1;
    struct termios raw_ {};
    bool active_ = false;
    bool eof_ = false;
    bool finishing_ = false;
    int depth_ = 0;  // colour depth in use: 16, 8 or 0
    Caps caps_;
    std::array<std::string, 16> setaf_;  // the colours the cells use, expanded once
    std::array<std::string, 8> setab_;
    std::string out_;
    Pen pen_;
    int at_row_ = -1, at_col_ = -1;  // the terminal's cursor; -1 unknown

    // What the terminal shows (or should show once it is large enough).
    std::array<uint8_t, BYTES> shadow_{};
    bool have_screen_ = false;
    bool painted_ = false;  // the terminal shows shadow_ (false: repaint all)
    bool mono_ = false;
    int cur_col_ = 0, cur_row_ = 0;
    uint16_t shape_ = 0x0607;
    int visibility_ = -1;  // last sent, -1 unknown
    int rows_ = 0, cols_ = 0;
    bool too_small_ = false;
    ScreenPlace place_;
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
    if (!started_) return;
    finishing_ = true;
    suspend();
    ::close(fd_);
    tty_forget();
    tty_stop_watching_resize(winch_read_);
}

int Terminal::colours() const {
    return caps_.colours;
}

bool Terminal::owns_stdout() const {
    if (owns_stdout_ < 0) {
        // tcgetsid succeeds only on a terminal, and there only on the
        // controlling one, which is /dev/tty.
        owns_stdout_ = ::tcgetsid(STDOUT_FILENO) != -1;
    }
    return owns_stdout_ == 1;
}

void Terminal::flush() {
    if (out_.empty()) return;
    (void)write_all(fd_, out_.data(), out_.size());
    out_.clear();
}

void Terminal::start() {
    if (started_) return;
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open the terminal /dev/tty (%s)", std::strerror(errno));
    if (!tty_note(fd_)) fail("/dev/tty is not a terminal (%s)", std::strerror(errno));
    open_description();
    bool utf8 = locale_takes_utf8();
    for (int c = 0; c < 256; ++c) glyph_[size_t(c)] = cell_glyph(uint8_t(c), utf8);
    winch_read_ = tty_watch_resize();
    tty_watch_stops();
    mouse_ = settings().mouse && caps_.mouse;
    tty_note_reset_bytes(caps_.sgr0 + caps_.cnorm + caps_.rmcup, mouse_);
    if (caps_.colours >= 8) {
        depth_ = (caps_.colours >= 16 && caps_.pairs >= 129) ? 16 : 8;
        for (int c = 0; c < depth_; ++c)
            setaf_[size_t(c)] = ti_unpadded(ti_expand(caps_.setaf.c_str(), {c}));
        for (int c = 0; c < 8; ++c)
            setab_[size_t(c)] = ti_unpadded(ti_expand(caps_.setab.c_str(), {c}));
    }
    tty_own_screen(true);
    tty_raw(&raw_);
    started_ = true;
    active_ = true;
    take_size();
    // Sent with the first frame: the line-drawing set on, the alternate
    // screen, the whole screen to scroll, normal attributes and colours, no
    // insert mode, the cursor hidden.
    out_ += caps_.enacs;
    out_ += caps_.smcup;
    if (!caps_.csr.empty()) out_ += ti_unpadded(ti_expand(caps_.csr.c_str(), {0, rows_ - 1}));
    reset_pen();
    out_ += caps_.rmir;
    out_ += caps_.op;
    out_ += caps_.civis;
    visibility_ = 0;
    at_row_ = at_col_ = -1;  // csr homes the cursor on some terminals, not all
    if (too_small_) show_notice();
}

// The description of $TERM, or of the first type after it that can address
// the cursor: read once, from where terminfo keeps it.
void Terminal::open_description() {
    Terminfo t;
    for (const std::string& type : terminal_types(std::getenv("TERM")))
        if (read_terminfo(type, &t) && caps_.take(t)) return;
    const char* term = std::getenv("TERM");
    fail("no usable terminal description for TERM=%s", term ? term : "(unset)");
}

void Terminal::take_size() {
    struct winsize ws {};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    } else if (rows_ == 0) {  // a terminal that does not say: as its description does
        rows_ = caps_.lines;
        cols_ = caps_.cols;
    }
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

void Terminal::move_to(int row, int col) {
    if (row == at_row_ && col == at_col_) return;
    if (col == 0 && at_row_ >= 0 && (row == at_row_ || (row == at_row_ + 1 && row < rows_))) {
        // Carriage return (and line feed): also from a column not known,
        // as after the last column, and never scrolling (not the last row).
        out_ += row == at_row_ ? "\r" : "\r\n";
    } else {
        out_ += ti_unpadded(ti_expand(caps_.cup.c_str(), {row, col}));
    }
    at_row_ = row;
    at_col_ = col;
}

void Terminal::reset_pen() {
    out_ += caps_.sgr0;
    pen_ = Pen{0, -1, -1, 0};  // sgr0 also ends colours and the line-drawing set
}

void Terminal::set_pen(int attrs, int fg, int bg, int acs) {
    if (pen_.attrs < 0 || (pen_.attrs & ~attrs) != 0) reset_pen();
    const int add = attrs & ~pen_.attrs;
    if (add & ATTR_BOLD) out_ += caps_.bold;
    if (add & ATTR_BLINK) out_ += caps_.blink;
    if (add & ATTR_REVERSE) out_ += caps_.rev;
    if (add & ATTR_UNDERLINE) out_ += caps_.smul;
    pen_.attrs = attrs;
    if (depth_ > 0 && (fg != pen_.fg || bg != pen_.bg)) {
        if (fg < 0 || bg < 0) {
            out_ += caps_.op;
            pen_.fg = pen_.bg = -1;
        }
        if (fg >= 0 && fg != pen_.fg) out_ += setaf_[size_t(fg)];
        if (bg >= 0 && bg != pen_.bg) out_ += setab_[size_t(bg)];
        pen_.fg = fg;
        pen_.bg = bg;
    }
    if (acs != pen_.acs) {
        out_ += acs ? caps_.smacs : caps_.rmacs;
        pen_.acs = acs;
    }
}

// The whole terminal cleared in its own colours, the cursor at the top left.
void Terminal::clear_screen() {
    set_pen(0, -1, -1, 0);
    if (!caps_.clear.empty()) {
        out_ += caps_.clear;
        at_row_ = at_col_ = 0;
        return;
    }
    for (int row = 0; row < rows_; ++row) {  // a terminal without clear
        move_to(row, 0);
        out_.append(size_t(cols_ - (row == rows_ - 1 && caps_.am && !caps_.xenl)), ' ');
        at_col_ = -1;
    }
}

void Terminal::set_visibility(int vis) {
    if (vis == visibility_) return;
    if (vis == 0)
        out_ += caps_.civis;
    else if (vis == 2 && !caps_.cvvis.empty())
        out_ += caps_.cnorm + caps_.cvvis;
    else
        out_ += caps_.cnorm;
    visibility_ = vis;
}

void Terminal::handle_resize() {
    take_size();
    painted_ = false;
    if (!active_) return;
    if (too_small_) {
        show_notice();
    } else if (have_screen_) {
        paint();
    } else {
        take_back();
        clear_screen();
        flush();
    }
}

void Terminal::show_notice() {
    take_back();
    set_visibility(0);
    clear_screen();
    std::vector<std::string> lines = notice_lines(cols_, rows_);
    for (size_t row = 0; row < lines.size(); ++row) {
        move_to(int(row), 0);
        out_ += lines[row];
        at_col_ = -1;
    }
    flush();
}

// The cell's colours and glyph, where the cursor stands.
void Terminal::put_cell(int index) {
    uint8_t ch = shadow_[size_t(index) * 2];
    CellStyle st = cell_style(shadow_[size_t(index) * 2 + 1], mono_, depth_);
    if (st.blank) ch = ' ';
    const CellGlyph& g = glyph_[ch];
    const char acs = g.acs ? caps_.acs[uint8_t(g.ascii) & 0x7F] : 0;
    set_pen(attrs_of(st), st.pair ? st.fg : -1, st.pair ? st.bg : -1, acs ? 1 : 0);
    if (g.wide)
        append_cp437_utf8(out_, ch);
    else
        out_ += acs ? acs : g.acs ? acs_stand_in(g.ascii) : g.ascii;
}

void Terminal::draw_cell(int index) {
    int row = place_.terminal_row(index / COLS), col = place_.left + index % COLS;
    if (row < 0) return;
    if (row == rows_ - 1 && col == cols_ - 1 && caps_.am && !caps_.xenl) {
        // A terminal that scrolls once its last cell is written: the cell is
        // written one to the left, and the cell that belongs there inserted
        // before it. Without a way to insert, the last cell stays as it is.
        if (index % COLS == 0 || caps_.insert.empty()) return;
        move_to(row, col - 1);
        put_cell(index);
        at_col_ = -1;
        move_to(row, col - 1);
        out_ += caps_.insert;
        put_cell(index - 1);
        out_ += caps_.end_insert;
        at_col_ = -1;
        return;
    }
    move_to(row, col);
    put_cell(index);
    if (col + 1 < cols_) {
        at_col_ = col + 1;
    } else if (caps_.am && !caps_.xenl) {
        ++at_row_;  // wrapped at once (never from the last row: see above)
        at_col_ = 0;
    } else {
        at_col_ = caps_.am ? -1 : col;  // a wrap pending: the column is not known
    }
}

// Where the blanks that end PC row `row` in one style begin (the index of
// the cell after the row when there are too few for an erase to pay):
// erased with the colours set, on a terminal that erases in them and where
// the screen reaches the terminal's right edge.
int Terminal::blank_tail(int row) const {
    const int first = row * COLS, end = first + COLS;
    if (!caps_.bce || caps_.el.empty() || place_.left + COLS != cols_ ||
        place_.terminal_row(row) < 0)
        return end;
    const uint8_t attr = shadow_[size_t(end - 1) * 2 + 1];
    const CellStyle st = cell_style(attr, mono_, depth_);
    if (st.reverse || st.underline || st.blink) return end;
    int tail = end;
    while (tail > first) {
        if (shadow_[size_t(tail - 1) * 2 + 1] != attr ||
            !(st.blank || blank_glyph(shadow_[size_t(tail - 1) * 2])))
            break;
        --tail;
    }
    return end - tail > int(caps_.el.size()) ? tail : end;
}

void Terminal::erase_tail(int index) {
    const CellStyle st = cell_style(shadow_[size_t(index) * 2 + 1], mono_, depth_);
    move_to(place_.terminal_row(index / COLS), place_.left + index % COLS);
    set_pen(attrs_of(st), st.pair ? st.fg : -1, st.pair ? st.bg : -1, 0);
    out_ += caps_.el;
}

void Terminal::place_cursor() {
    int vis = visible_cursor_row() >= 0 ? cursor_visibility(shape_) : 0;
    int row = vis ? place_.terminal_row(cur_row_) : -1;
    if (row < 0) vis = 0;
    if (vis) {
        move_to(row, place_.left + cur_col_);
        set_visibility(vis);
    } else {
        set_visibility(0);
    }
    flush();
}

// After children wrote on the screen: attributes they left set are reset,
// the alternate screen is taken again (one may have left it) and cleared.
void Terminal::take_back() {
    if (!child_wrote_) return;
    child_wrote_ = false;
    reset_pen();
    out_ += caps_.smcup;
    at_row_ = at_col_ = -1;
    visibility_ = -1;
    painted_ = false;
}

// Continued after a stop that found the terminal ours: whatever the shell
// did with it meanwhile, the modes, the screen, the mouse reports and the
// picture are ours again.
void Terminal::take_back_after_stop() {
    tty_raw_again(raw_);
    out_ += caps_.smcup;
    pen_ = Pen{};
    at_row_ = at_col_ = -1;
    if (mouse_) {
        tty_mouse_reports(out_, mouse_wanted_);
        mouse_reporting_ = mouse_wanted_;
    }
    visibility_ = -1;
    handle_resize();
}

void Terminal::paint() {
    take_back();
    clear_screen();
    for (int row = 0; row < ROWS; ++row) {
        const int first = row * COLS, tail = blank_tail(row);
        for (int i = first; i < tail; ++i) draw_cell(i);
        if (tail < first + COLS) erase_tail(tail);
    }
    painted_ = true;
    place_cursor();
}

void Terminal::show(const Screen& s) {
    if (!started_ || !active_) return;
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
        paint();
        return;
    }
    bool any = false;
    int last = -1;  // the cell drawn last
    for (int i = 0; i < CELLS; ++i) {
        size_t o = size_t(i) * 2;
        if (shadow_[o] == s.cells[o] && shadow_[o + 1] == s.cells[o + 1]) continue;
        // A short run of unchanged cells in the colours just drawn is sent
        // again rather than a cursor movement over it.
        if (last >= 0 && i / COLS == last / COLS && i - last <= 4) {
            bool same = true;
            for (int j = last + 1; j < i && same; ++j)
                same = shadow_[size_t(j) * 2 + 1] == shadow_[size_t(last) * 2 + 1] &&
                       !glyph_[shadow_[size_t(j) * 2]].acs;
            if (same)
                for (int j = last + 1; j < i; ++j) draw_cell(j);
        }
        shadow_[o] = s.cells[o];
        shadow_[o + 1] = s.cells[o + 1];
        draw_cell(i);
        last = i;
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
    flush();
}

bool Terminal::wait_keys(int timeout_ms) {
    if (!started_ || eof_) return false;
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
        if (!keys.empty() || clicked || eof_ || end_requested()) break;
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
            if (end_requested()) break;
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
    if (!started_ || !active_) return;
    if (mouse_reporting_) {
        tty_mouse_reports(out_, false);  // never a mouse byte to a child or the shell
        mouse_reporting_ = false;
    }
    if (finishing_) {
        // Normal attributes, the cursor on the last line and shown, the
        // alternate screen left.
        set_pen(0, -1, -1, 0);
        move_to(rows_ - 1, 0);
        out_ += caps_.cnorm;
        out_ += caps_.rmcup;
        flush();
        tty_normal(true);  // typed-ahead keys stay out of the shell
        tty_own_screen(false);
    } else {
        if (!child_wrote_) {
            // A child writes on the screen that shows video memory, from the
            // BIOS cursor, as on the PC: the alternate screen stays and the
            // shell's lines below it stay untouched. Attributes are normal.
            // On the cleared screen children write in the terminal's own
            // colours from its top-left corner, so the screen is cleared in
            // those colours.
            int row = place_.terminal_row(cur_row_), col = place_.left + cur_col_;
            if (!too_small_ && screen_blank()) {
                clear_screen();
                row = cur_row_;
                col = cur_col_;
            }
            set_pen(0, -1, -1, 0);
            if (row >= 0 && row < rows_ && col >= 0 && col < cols_) move_to(row, col);
            set_visibility(1);
            child_wrote_ = true;
        } else {
            // Each child starts on the screen the last one wrote on, even
            // when that one left the alternate screen itself.
            out_ += tty_alternate_again(caps_.smcup);
        }
        flush();
        tty_normal(false);
    }
    visibility_ = -1;
    pen_ = Pen{};
    at_row_ = at_col_ = -1;
    active_ = false;
    painted_ = false;
}

void Terminal::resume() {
    if (!started_ || active_) return;
    tty_raw_again(raw_);
    active_ = true;
    painted_ = false;
    visibility_ = -1;
    take_size();
    if (too_small_) show_notice();
}

bool Terminal::write_after_child(const char* text) {
    if (!started_ || !active_ || !child_wrote_ || too_small_) return false;
    out_ += tty_alternate_again(caps_.smcup);  // the last child may have left it
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out_ += '\r';
        out_ += *p;
    }
    flush();
    return true;
}

void Terminal::beep() {
    if (!started_ || !active_) return;
    out_ += caps_.bel.empty() ? caps_.flash : caps_.bel;
    flush();
}

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
    return std::make_unique<Terminal>();
}

}  // namespace pc
