// The hosted PC: real-mode memory, ports, the BIOS video and keyboard
// services and INT 28h, power-on and the exit paths.
#include "pc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "pc/bda_state.h"
#include "pc/headless.h"
#include "pc/session.h"
#include "pc/settings.h"

namespace pc {
namespace {

alignas(16) std::array<uint8_t, MEM_SIZE> g_mem{};
bool g_powered = false;
std::map<uint16_t, uint64_t> g_port_reads;
// The CGA status port is read twice a cell on colour: its count is kept
// apart from the map of the others.
uint64_t g_status_reads = 0;
uint8_t g_status_bit = 0;
std::deque<uint16_t> g_keys;
// The INT 33h driver's state: buttons down, and per button the presses and
// releases since the program last asked, with where the last one was.
struct Mouse {
    bool reset = false;  // a reset found the mouse
    bool shown = false;
    bool fresh = false;  // an event since the program last asked
    uint16_t buttons = 0;
    int col = 0, row = 0;
    struct Count {
        uint16_t count = 0;
        int col = 0, row = 0;
    } presses[3], releases[3];
};
Mouse g_mouse;
std::map<int, uint64_t> g_int_counts;
std::unique_ptr<Backend> g_backend;
void (*g_console_flush)() = nullptr;
bool g_display_started = false;
bool g_shut_down = false;
std::string g_pending_console;
bool g_resetting = false;

constexpr uint32_t VIDEO_LO = uint32_t(SEG_MONO) << 4;
constexpr uint32_t VIDEO_HI = (uint32_t(SEG_COLOUR) << 4) + 0x8000;

uint8_t bda_b(uint16_t off) {
    return g_mem[linear(BDA_SEGMENT, off)];
}
void set_bda_b(uint16_t off, uint8_t v) {
    g_mem[linear(BDA_SEGMENT, off)] = v;
}
uint16_t bda_w(uint16_t off) {
    return static_cast<uint16_t>(bda_b(off) | (bda_b(static_cast<uint16_t>(off + 1)) << 8));
}
void set_bda_w(uint16_t off, uint16_t v) {
    set_bda_b(off, static_cast<uint8_t>(v & 0xFF));
    set_bda_b(static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

uint8_t* page() {
    return &g_mem[uint32_t(video_segment()) << 4];
}

void fill_page(uint8_t* p) {
    for (int i = 0; i < COLS * ROWS; ++i) {
        p[2 * i] = ' ';
        p[2 * i + 1] = 7;
    }
}

uint8_t choose_mode(const Settings& s) {
    if (s.adapter == Adapter::Mono) return 7;
    if (s.adapter == Adapter::Colour) return 3;
    if (const char* nc = std::getenv("NO_COLOR"); nc && *nc) return 7;
    return 3;
}

void fill_bda(uint8_t mode) {
    // The mouse driver's vector (INT 33h) is set: the driver answers a reset,
    // saying whether there is a mouse.
    g_mem[0x33 * 4 + 1] = 0xE0;
    g_mem[0x33 * 4 + 3] = 0xF0;
    set_bda_b(BDA_VIDEO_MODE, mode);
    set_bda_w(0x4A, COLS);
    set_bda_w(BDA_CURSOR_POS, 0);
    set_bda_w(BDA_CURSOR_SHAPE, 0x0607);
    fill_page(&g_mem[uint32_t(SEG_COLOUR) << 4]);
    fill_page(&g_mem[uint32_t(SEG_MONO) << 4]);
}

// set_signal_save: while armed, a hang-up or terminate only notes itself
// and wakes the key wait; the program's flow then saves and ends.
volatile sig_atomic_t g_save_armed = 0;
volatile sig_atomic_t g_end_signal = 0;
void (*g_signal_save)() = nullptr;
std::string g_end_note;

// watch_hangup: while a command runs, a hang-up is noted and wakes the
// wait for the command through this pipe.
volatile sig_atomic_t g_child_armed = 0;
int g_hangup_pipe[2] = {-1, -1};

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void*) {
    if ((sig == SIGHUP || sig == SIGTERM) && g_save_armed) {
        if (g_end_signal == 0) g_end_signal = sig;
        terminal_wake();
        return;
    }
    if (sig == SIGHUP && g_child_armed) {
        if (g_end_signal == 0) g_end_signal = sig;
        const int saved = errno;
        const char c = 1;
        (void)!::write(g_hangup_pipe[1], &c, 1);
        errno = saved;
        return;
    }
    // An interrupt or quit from the terminal while its keys are raw was typed
    // before they became raw: the line discipline decides on the signal, may
    // let the mode change pass, then sends it. It belongs to the child that
    // had the terminal, never to the program.
    if ((sig == SIGINT || sig == SIGQUIT) && info && info->si_code == SI_KERNEL &&
        terminal_keys_raw())
        return;
    if (g_display_started && !g_shut_down) terminal_emergency_restore();
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT) _exit(128 + sig);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void at_exit() {
    shutdown();
}

void install_handlers() {
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
        sigaction(sig, &sa, nullptr);
    if (::pipe2(g_hangup_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_hangup_pipe[0] = g_hangup_pipe[1] = -1;
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit makes a write fail (EFBIG) instead of killing the
    // program halfway through rewriting a file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::atexit(at_exit);
}

// Scrolls the rectangle up (dir > 0) or down by `lines` (0 clears it).
void scroll(int top, int left, int bottom, int right, int lines, uint8_t attr, bool up) {
    if (right >= COLS) right = COLS - 1;
    if (bottom >= ROWS) bottom = ROWS - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    uint8_t* p = page();
    auto cell = [&](int r, int c) { return p + r * COLS * 2 + c * 2; };
    if (up) {
        for (int r = top; r <= bottom - lines; ++r)
            std::memmove(cell(r, left), cell(r + lines, left), size_t(right - left + 1) * 2);
        for (int r = bottom - lines + 1; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) cell(r, c)[0] = ' ', cell(r, c)[1] = attr;
    } else {
        for (int r = bottom; r >= top + lines; --r)
            std::memmove(cell(r, left), cell(r - lines, left), size_t(right - left + 1) * 2);
        for (int r = top; r < top + lines; ++r)
            for (int c = left; c <= right; ++c) cell(r, c)[0] = ' ', cell(r, c)[1] = attr;
    }
}

// Ends the program as signal `sig` would have, after what the program
// asked to keep is saved and the terminal is given back.
[[noreturn]] void end_saving(int sig) {
    g_end_signal = sig;
    if (void (*save)() = g_signal_save) {
        g_signal_save = nullptr;  // a signal while it runs only notes itself
        save();
    }
    shutdown();
    // A command's end (a hang-up) finds the terminal lent: given back too.
    terminal_emergency_restore();
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    _exit(128 + sig);
}

// A request noted while the program could not end (a visit, a command)
// ends it at its next key wait.
void take_end_request() {
    if (g_end_signal != 0 && (g_signal_save || !g_save_armed)) end_saving(g_end_signal);
}

void wait_for_key(bool block) {
    take_end_request();
    if (!g_keys.empty()) return;
    ensure_display();
    if (g_console_flush) g_console_flush();
    show_screen();
    g_pending_console.clear();
    // A locked session ends after its idle minutes without a key.
    const int idle_ms = block && settings().locked ? settings().idle_minutes * idle_minute_ms() : 0;
    const auto started = std::chrono::steady_clock::now();
    const bool input = g_backend->wait_keys(idle_ms > 0 ? idle_ms : block ? -1 : 0);
    take_end_request();
    if (idle_ms > 0 && input && g_keys.empty() &&
        std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(idle_ms)) {
        system_log("user " + user_name() + " pressed no key for " +
                   std::to_string(settings().idle_minutes) + " minutes: the session ends");
        // A visit (quaredt run by an entry) keeps what F2 stored, as on a hang-up.
        if (void (*save)() = g_signal_save) {
            g_signal_save = nullptr;
            save();
        }
        end_run(0);
    }
    if (!input && g_keys.empty()) {
        if (!block) return;
        // The terminal hung up, perhaps before its SIGHUP came.
        if (g_signal_save) end_saving(SIGHUP);
        std::fprintf(stderr, "quarlodeck: keyboard input has ended\n");
        end_run(1);
    }
}

void int10(const REGS* in, REGS* out) {
    ensure_display();
    uint8_t ah = reg_hi(in->ax), al = reg_lo(in->ax);
    *out = *in;
    switch (ah) {
        case 0x01:
            set_bda_w(BDA_CURSOR_SHAPE, in->cx);
            break;
        case 0x02: {
            set_bda_w(BDA_CURSOR_POS, in->dx);
            break;
        }
        case 0x03:
            out->dx = bda_w(BDA_CURSOR_POS);
            out->cx = bda_w(BDA_CURSOR_SHAPE);
            break;
        case 0x06:
        case 0x07:
            scroll(reg_hi(in->cx), reg_lo(in->cx), reg_hi(in->dx), reg_lo(in->dx), al,
                   reg_hi(in->bx), ah == 0x06);
            break;
        case 0x09: {
            uint16_t pos = bda_w(BDA_CURSOR_POS);
            int row = reg_hi(pos), col = reg_lo(pos);
            if (row >= ROWS || col >= COLS) break;
            long start = row * COLS + col;
            uint8_t* p = page();
            for (long i = start; i < start + in->cx && i < COLS * ROWS; ++i) {
                p[2 * i] = al;
                p[2 * i + 1] = reg_lo(in->bx);
            }
            break;
        }
        case 0x0E:
            teletype(al);
            break;
        case 0x0F:
            out->ax = reg_word(COLS, video_mode());
            out->bx = static_cast<uint16_t>(out->bx & 0x00FF);
            break;
        default:
            break;
    }
}

void int16(const REGS* in, REGS* out) {
    take_end_request();  // before keys typed ahead of it
    uint8_t ah = reg_hi(in->ax);
    *out = *in;
    switch (ah) {
        case 0x00:
        case 0x10:
            while (g_keys.empty()) wait_for_key(true);
            out->ax = g_keys.front();
            g_keys.pop_front();
            break;
        case 0x01:
        case 0x11:
            if (g_keys.empty()) wait_for_key(false);
            if (g_keys.empty()) {
                out->flags = static_cast<uint16_t>(in->flags | FLAG_ZERO);
            } else {
                out->flags = static_cast<uint16_t>(in->flags & ~FLAG_ZERO);
                out->ax = g_keys.front();
            }
            break;
        case 0x02:  // the shift flags, as the BIOS keeps them
            out->ax = static_cast<uint16_t>((in->ax & 0xFF00) | bda_b(BDA_SHIFT_FLAGS));
            break;
        default:
            break;
    }
}

}  // namespace

// --- machine -----------------------------------------------------------------

void power_on() {
    if (g_powered) return;
    g_powered = true;
    // Closed standard descriptors get /dev/null, so that no file the machine
    // opens later (the terminal, a menu file) can take their numbers.
    struct pollfd std_fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = ::poll(std_fds, 3, 0) >= 0;  // one call for the three
    for (int fd = 0; fd <= 2; ++fd)
        if (polled ? (std_fds[fd].revents & POLLNVAL) != 0
                   : fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int null_fd = ::open("/dev/null", O_RDWR);
            if (null_fd >= 0 && null_fd != fd) {
                ::dup2(null_fd, fd);
                ::close(null_fd);
            }
        }
    const Settings& s = settings();
    fill_bda(choose_mode(s));
    bda_state_load();
    if (!g_resetting) install_handlers();
}

void set_backend(Backend* b) {
    g_backend.reset(b);
    g_display_started = false;
}

// The display is made when first needed: programs that never show a screen
// never touch the terminal.
static void make_backend() {
    if (g_backend) return;
    if (settings().display == DisplayKind::Headless)
        g_backend = make_headless_backend();
    else
        g_backend = make_terminal_backend();
}

void set_console_flush(void (*flush)()) {
    g_console_flush = flush;
}

Backend* backend() {
    power_on();
    make_backend();
    return g_backend.get();
}

bool display_started() {
    return g_display_started;
}

void ensure_display() {
    power_on();
    if (g_display_started) return;
    make_backend();
    if (g_console_flush) g_console_flush();
    g_display_started = true;
    g_shut_down = false;
    g_backend->start();
    // A terminal of fewer than 8 colours gets the monochrome adapter.
    if (settings().adapter == Adapter::Auto && video_mode() != 7 && g_backend->colours() < 8)
        set_bda_b(BDA_VIDEO_MODE, 7);
}

void show_screen() {
    if (!g_display_started || g_shut_down) return;
    g_backend->show(current_screen());
}

bool shutdown() {
    if (!g_powered) return true;
    const bool kept = bda_state_save_if_changed();
    if (g_display_started && !g_shut_down) {
        show_screen();
        g_backend->finish();
        g_backend->suspend();
        g_shut_down = true;
        if (!g_pending_console.empty() && g_backend->owns_stdout()) {
            write_all(1, g_pending_console.data(), g_pending_console.size());
            g_pending_console.clear();
        }
    }
    if (!g_end_note.empty()) {
        write_all(2, g_end_note.data(), g_end_note.size());
        g_end_note.clear();
    }
    return kept;
}

void note_after_end(const std::string& text) {
    g_end_note += text;
}

bool end_requested() noexcept {
    return g_end_signal != 0;
}

void watch_hangup(bool on) {
    g_child_armed = on && g_hangup_pipe[1] >= 0;
}

int hangup_fd() {
    return g_hangup_pipe[0];
}

void end_by_signal(int sig) {
    end_saving(sig);
}

void console_note(const char* bytes, size_t count) {
    if (g_backend && g_backend->mirrors_stdout()) {
        write_all(1, bytes, count);
        return;
    }
    if (g_pending_console.size() < 65536) g_pending_console.append(bytes, count);
}

void end_run(int code) {
    std::exit(code);
}

void reset_for_test(bool mono) {
    g_resetting = g_powered;
    g_mem.fill(0);
    g_keys.clear();
    g_port_reads.clear();
    g_status_reads = 0;
    g_int_counts.clear();
    g_pending_console.clear();
    g_mouse = Mouse{};
    if (!g_backend || !g_backend->is_headless()) g_backend = make_headless_backend();
    g_display_started = false;
    g_shut_down = false;
    g_powered = false;
    power_on();
    g_resetting = false;
    fill_bda(mono ? 7 : 3);
}

// --- memory ------------------------------------------------------------------

std::span<uint8_t, MEM_SIZE> memory() {
    return std::span<uint8_t, MEM_SIZE>(g_mem);
}
uint8_t video_mode() {
    return bda_b(BDA_VIDEO_MODE);
}
uint16_t video_segment() {
    return video_mode() == 7 ? SEG_MONO : SEG_COLOUR;
}

Screen current_screen() {
    uint16_t pos = bda_w(BDA_CURSOR_POS);
    return Screen{page(), video_mode() == 7, reg_lo(pos), reg_hi(pos), bda_w(BDA_CURSOR_SHAPE)};
}

// --- ports -------------------------------------------------------------------

uint64_t port_reads(uint16_t port) {
    if (port == CGA_STATUS) return g_status_reads;
    auto it = g_port_reads.find(port);
    return it == g_port_reads.end() ? 0 : it->second;
}
void reset_port_counts() {
    g_port_reads.clear();
    g_status_reads = 0;
}

// --- keyboard ------------------------------------------------------------------

// --- mouse ---------------------------------------------------------------------

namespace {

// An event the program has not asked the driver about yet: the idle call
// returns for it as for a key.
bool mouse_waiting() {
    return g_mouse.shown && g_mouse.fresh;
}

// Positions are given in the driver's virtual pixels: eight to a text cell.
void int33(const REGS* in, REGS* out) {
    ensure_display();
    *out = *in;
    if (in->ax >= 0x0003) g_mouse.fresh = false;
    auto counted = [&](Mouse::Count* counts) {
        out->ax = g_mouse.buttons;
        if (in->bx > 2) return;
        Mouse::Count& c = counts[in->bx];
        out->bx = c.count;
        out->cx = uint16_t(c.col * 8);
        out->dx = uint16_t(c.row * 8);
        c.count = 0;
    };
    switch (in->ax) {
        case MOUSE_RESET:
            g_mouse = Mouse{};
            g_mouse.reset = g_backend->has_mouse();
            out->ax = g_mouse.reset ? 0xFFFF : 0;
            out->bx = g_mouse.reset ? 2 : 0;
            break;
        case MOUSE_SHOW:
        case MOUSE_HIDE:
            if (!g_mouse.reset) break;
            g_mouse.shown = in->ax == MOUSE_SHOW;
            g_backend->set_mouse_reporting(g_mouse.shown);
            break;
        case MOUSE_STATUS:
            out->bx = g_mouse.buttons;
            out->cx = uint16_t(g_mouse.col * 8);
            out->dx = uint16_t(g_mouse.row * 8);
            break;
        case MOUSE_PRESSES:
            counted(g_mouse.presses);
            break;
        case MOUSE_RELEASES:
            counted(g_mouse.releases);
            break;
        default:
            break;
    }
}

}  // namespace

void push_mouse(const MouseEvent& e) {
    if (!g_mouse.reset || e.button < 0 || e.button > 2) return;
    if (e.col < 0 || e.col >= COLS || e.row < 0 || e.row >= ROWS) return;
    g_mouse.col = e.col;
    g_mouse.row = e.row;
    uint16_t bit = uint16_t(1u << e.button);
    g_mouse.buttons =
        e.pressed ? uint16_t(g_mouse.buttons | bit) : uint16_t(g_mouse.buttons & ~bit);
    Mouse::Count& c = (e.pressed ? g_mouse.presses : g_mouse.releases)[e.button];
    if (c.count < 0xFFFF) ++c.count;
    c.col = e.col;
    c.row = e.row;
    g_mouse.fresh = true;
}

void push_key(uint16_t key) {
    if (g_keys.size() < 4096) g_keys.push_back(key);
}
bool key_waiting() {
    return !g_keys.empty();
}
void clear_keys() {
    g_keys.clear();
}

// --- interrupts --------------------------------------------------------------

uint64_t int_count(int intno, int ah) {
    auto it = g_int_counts.find((intno << 8) | ah);
    return it == g_int_counts.end() ? 0 : it->second;
}
void reset_int_counts() {
    g_int_counts.clear();
}

void teletype(uint8_t ch) {
    ensure_display();
    uint16_t pos = bda_w(BDA_CURSOR_POS);
    int row = reg_hi(pos), col = reg_lo(pos);
    if (row >= ROWS) row = ROWS - 1;
    if (col >= COLS) col = COLS - 1;
    uint8_t* p = page();
    switch (ch) {
        case 7:
            g_backend->beep();
            return;
        case 8:
            if (col > 0) --col;
            break;
        case 13:
            col = 0;
            break;
        case 10:
            ++row;
            break;
        default:
            p[(row * COLS + col) * 2] = ch;
            ++col;
            if (col >= COLS) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row >= ROWS) {
        uint8_t attr = p[((ROWS - 1) * COLS + col) * 2 + 1];
        scroll(0, 0, ROWS - 1, COLS - 1, 1, attr, true);
        row = ROWS - 1;
    }
    set_bda_w(BDA_CURSOR_POS, reg_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col)));
}

}  // namespace pc

// --- the DOS program's view --------------------------------------------------

void int86(int intno, const REGS* in, REGS* out) {
    pc::power_on();
    REGS regs = *in;
    ++pc::g_int_counts[(intno << 8) | reg_hi(regs.ax)];
    switch (intno) {
        case INT_VIDEO:
            pc::int10(&regs, out);
            break;
        case INT_KEYBOARD:
            pc::int16(&regs, out);
            break;
        case INT_IDLE:
            *out = regs;
            if (pc::g_keys.empty() && !pc::mouse_waiting()) pc::wait_for_key(true);
            break;
        case INT_MOUSE:
            pc::int33(&regs, out);
            break;
        default:
            *out = regs;
            out->cflag = 1;
            break;
    }
}

namespace pc {
namespace {
// The LPT1 and LPT2 words: taken from the kept table at first access.
constexpr uint32_t PRINTERS_LO = (uint32_t(BDA_SEGMENT) << 4) + BDA_LPT1;
constexpr uint32_t PRINTERS_HI = (uint32_t(BDA_SEGMENT) << 4) + BDA_LPT2 + 2;
}  // namespace
}  // namespace pc

// Memory and port access are the hot paths of every paint: the power-on and
// display checks are tested here before any call.
uint8_t peekb(uint16_t segment, uint16_t offset) {
    if (!pc::g_powered) pc::power_on();
    uint32_t lin = pc::linear(segment, offset);
    if (lin >= pc::PRINTERS_LO && lin < pc::PRINTERS_HI) pc::bda_printers_take();
    return pc::g_mem[lin];
}

void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
    if (!pc::g_powered) pc::power_on();
    uint32_t lin = pc::linear(segment, offset);
    if (lin >= pc::VIDEO_LO && lin < pc::VIDEO_HI && !pc::g_display_started) pc::ensure_display();
    if (lin >= pc::PRINTERS_LO && lin < pc::PRINTERS_HI) pc::bda_printers_take();
    pc::g_mem[lin] = value;
}

uint16_t peek(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(peekb(segment, offset) |
                                 (peekb(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void poke(uint16_t segment, uint16_t offset, uint16_t value) {
    pokeb(segment, offset, static_cast<uint8_t>(value & 0xFF));
    pokeb(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t inportb(uint16_t port) {
    if (!pc::g_powered) pc::power_on();
    if (port == pc::CGA_STATUS) {
        ++pc::g_status_reads;
        // Bit 0 reads 0, 1, 0, 1, ...: every retrace wait ends within two reads.
        uint8_t v = pc::g_status_bit;
        pc::g_status_bit ^= 1;
        return static_cast<uint8_t>(v | 0x08 * v);
    }
    ++pc::g_port_reads[port];
    return 0xFF;
}

void outportb(uint16_t, uint8_t) {
    pc::power_on();
}

namespace {
void (*notice_leave)() = nullptr;
}  // namespace

void set_notice_leave(void (*handler)()) {
    notice_leave = handler;
}

void pc::leave_from_notice() {
    if (notice_leave != nullptr) {
        void (*handler)() = notice_leave;
        notice_leave = nullptr;  // a key while it runs ends the program
        handler();
    }
    end_run(0);
}

void set_signal_save(void (*save)()) {
    pc::g_signal_save = save;
    pc::g_save_armed = save != nullptr;
    // A request that came after the save was done (an Esc's write-back)
    // ends the program now, as it would have then.
    if (!save && pc::g_end_signal != 0) pc::end_saving(pc::g_end_signal);
}

// The terminal's Ctrl+C is a key while its keys are raw: no signal to keep.
void break_as_key(int) {}

void hold_signals(int hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
