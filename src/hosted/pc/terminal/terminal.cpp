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
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "pc/terminal/keydecode.h"
#include "pc/terminal/painter.h"
#include "pc/terminal/terminal_setup.h"
#include "pc/terminal/terminal_style.h"
#include "pc/terminal/terminfo.h"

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
    bool screen_blank() const;
    void handle_resize();
    void show_notice();
    void take_back();
    void take_back_after_stop();
    bool read_input(int64_t at_ms, std::vector<uint16_t>& keys);
    void drop_unseen(std::vector<uint16_t>& keys);

    // Output: everything goes into out_ and leaves in one write.
    void flush();

    int fd_ = -1;
    bool started_ = false;
    int winch_read_ = -1;
    struct termios raw_ {};
    bool active_ = false;
    bool eof_ = false;
    bool finishing_ = false;
    TerminalCaps caps_;
    std::string out_;
    // What the terminal shows (or should show once it is large enough).
    Painter painter_{caps_, out_};
    bool have_screen_ = false;
    int rows_ = 0, cols_ = 0;
    bool too_small_ = false;
    // The terminal shows the painter's frame as handed to a child and what
    // children wrote over it: kept until video memory changes.
    bool child_wrote_ = false;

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
    for (const auto& [bytes, key] : caps_.keys) decoder_.add_described(bytes, key);
    const bool utf8 = locale_takes_utf8();
    std::array<CellGlyph, 256> glyphs;
    for (int c = 0; c < 256; ++c) {
        glyphs[size_t(c)] = cell_glyph(uint8_t(c), utf8);
        // Another character set shows what it holds of the code page.
        const int native = utf8 ? -1 : locale_byte(cp437_to_unicode(uint8_t(c)));
        if (native >= 0) glyphs[size_t(c)] = CellGlyph{0, char(native), false};
    }
    painter_.set_up(glyphs);
    winch_read_ = tty_watch_resize();
    tty_watch_stops();
    mouse_ =
        settings().mouse && caps_.mouse &&
        !holds_lone_esc_for_mouse(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"));
    tty_note_reset_bytes(caps_.sgr0 + caps_.cnorm + caps_.own_shape + caps_.rmcup, mouse_);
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
    painter_.take_terminal();
    out_ += caps_.rmir;
    out_ += caps_.op;
    painter_.set_visibility(0);
    if (too_small_) show_notice();
}

// The description of $TERM, or of the first type after it that can address
// the cursor: read once, from where terminfo keeps it.
void Terminal::open_description() {
    Terminfo t;
    const char* term = std::getenv("TERM");
    const std::vector<std::string> types = terminal_types(term);
    for (const std::string& type : types) {
        if (!read_terminfo(type, &t) || !caps_.take(t)) continue;
        // Never a plainer screen in silence: a type named but not found.
        if (type != types[0] && term && *term && terminal_type(term) == term)
            std::fprintf(stderr, "quarlodeck: %s\n",
                         missing_description_notice(term, type).c_str());
        return;
    }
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
    painter_.set_size(cols_, rows_);
}

// The cleared screen: blanks in grey on black.
bool Terminal::screen_blank() const {
    const uint8_t* cells = painter_.cells();
    for (int i = 0; i < CELLS; ++i) {
        uint8_t ch = cells[size_t(i) * 2];
        if ((ch != ' ' && ch != 0) || (cells[size_t(i) * 2 + 1] & 0x7F) != 0x07) return false;
    }
    return true;
}

void Terminal::handle_resize() {
    take_size();
    painter_.forget();
    if (!active_) return;
    if (!child_wrote_) painter_.take_terminal();  // take_back does after a child
    if (too_small_) {
        show_notice();
        return;
    }
    take_back();
    if (have_screen_)
        painter_.repaint();
    else
        painter_.clear_screen();
    flush();
}

void Terminal::show_notice() {
    take_back();
    painter_.set_visibility(0);
    painter_.clear_screen();
    std::vector<std::string> lines = notice_lines(cols_, rows_);
    for (size_t row = 0; row < lines.size(); ++row) {
        painter_.move_to(int(row), 0);
        out_ += lines[row];
        painter_.wrote_text();
    }
    flush();
}

// After children wrote on the screen: attributes they left set are reset,
// the alternate screen is taken again (one may have left it) and cleared.
void Terminal::take_back() {
    if (!child_wrote_) return;
    child_wrote_ = false;
    out_ += caps_.smcup;
    painter_.take_terminal();
}

// Continued after a stop that found the terminal ours: whatever the shell
// did with it meanwhile, the modes, the screen, the mouse reports and the
// picture are ours again.
void Terminal::take_back_after_stop() {
    tty_raw_again(raw_);
    out_ += caps_.smcup;
    if (mouse_) {
        tty_mouse_reports(out_, mouse_wanted_);
        mouse_reporting_ = mouse_wanted_;
    }
    handle_resize();
}

void Terminal::show(const Screen& s) {
    if (!started_ || !active_) return;
    const ScreenPlace place = place_screen(cols_, rows_, s.cells, visible_cursor_row(s), s.mono);
    if (child_wrote_ && !too_small_ && painter_.holds(s, place))
        return;  // the next command goes on below what the last one wrote
    have_screen_ = true;
    if (too_small_) {
        painter_.hold(s, place);
        return;
    }
    take_back();
    painter_.show(s, place);
    flush();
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
        if (!painter_.place().pc_cell(e.col, e.row, &e.col, &e.row)) continue;  // outside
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
        painter_.normal_pen();
        painter_.move_to(rows_ - 1, 0);
        out_ += caps_.cnorm;
        painter_.restore_shape();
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
            const ScreenPlace& place = painter_.place();
            int col = painter_.pc_cursor_col(), row = painter_.pc_cursor_row();
            if (!too_small_ && screen_blank()) {
                painter_.clear_screen();
            } else {
                row = place.terminal_row(row);
                col += place.left;
            }
            painter_.normal_pen();
            if (row >= 0 && row < rows_ && col >= 0 && col < cols_) painter_.move_to(row, col);
            painter_.own_cursor();
            child_wrote_ = true;
        } else {
            // Each child starts on the screen the last one wrote on, even
            // when that one left the alternate screen itself.
            out_ += tty_alternate_again(caps_.smcup);
        }
        flush();
        tty_normal(false);
    }
    painter_.forget();
    active_ = false;
}

void Terminal::resume() {
    if (!started_ || active_) return;
    tty_raw_again(raw_);
    active_ = true;
    painter_.forget();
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
