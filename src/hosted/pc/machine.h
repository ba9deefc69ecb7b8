// The hosted PC seen from the host side: power-on, the display and keyboard
// backends, and the hooks that tests and the hosted DOS use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios_data.h"
#include "pc/hostio.h"
#include "pc/pc.h"
#include "pc/terminal/mousedecode.h"

namespace pc {

constexpr uint32_t MEM_SIZE = 1u << 20;
constexpr uint16_t SEG_COLOUR = 0xB800;
constexpr uint16_t SEG_MONO = 0xB000;
constexpr int COLS = 80;
constexpr int ROWS = 25;
constexpr uint16_t CGA_STATUS = 0x3DA;

// One screen's worth of the adapter's state, as the display shows it.
struct Screen {
    const uint8_t* cells;  // 4000 bytes: character, attribute, ...
    bool mono;
    int cursor_col, cursor_row;
    uint16_t cursor_shape;  // INT 10h 01h shape word
};

// A display and keyboard. Video memory is the truth; a backend shows it.
class Backend {
   public:
    virtual ~Backend() = default;
    // Takes the terminal (or whatever shows the screen). Called at most once.
    virtual void start() = 0;
    // Shows the screen as it is now; a backend sends only what changed.
    virtual void show(const Screen& screen) = 0;
    // Waits at most timeout_ms (-1: for ever) for key words; pushes each
    // decoded key with push_key. Returns false when input has ended for good.
    virtual bool wait_keys(int timeout_ms) = 0;
    // Hands the terminal back in its normal mode (a child runs, or the end).
    virtual void suspend() = 0;
    // Takes the terminal again after suspend. What the child wrote stays
    // until video memory changes; the next show after that repaints all.
    virtual void resume() = 0;
    virtual void beep() = 0;
    // True when bytes written to standard output would land on this display.
    virtual bool owns_stdout() const = 0;
    // Colours the terminal can show (for choosing colour or monochrome);
    // asked after start().
    virtual int colours() const = 0;
    // Headless: standard output bytes are copied to descriptor 1 as well.
    virtual bool mirrors_stdout() const { return false; }
    // The program ends: called once before the last suspend().
    virtual void finish() {}
    virtual bool is_headless() const { return false; }
    // A mouse whose reports reach push_mouse; asked after start().
    virtual bool has_mouse() const { return false; }
    // Mouse reports on (the program takes clicks now) or off.
    virtual void set_mouse_reporting(bool) {}
    // Writes `text` (LF ends a line) below what children wrote, while the
    // display still shows their output; false, and nothing written, when
    // it does not.
    virtual bool write_after_child(const char*) { return false; }
};

// The terminal display (terminal.cpp) and its async-signal-safe restore
// (terminal_setup.cpp).
std::unique_ptr<Backend> make_terminal_backend();
void terminal_emergency_restore() noexcept;
// True while the terminal display holds the keys raw (no interrupt or quit
// characters); async-signal-safe.
bool terminal_keys_raw() noexcept;
// Wakes the terminal's key wait; async-signal-safe.
void terminal_wake() noexcept;
// True when a hang-up or terminate waits for the program's flow to save
// (set_signal_save) or to end a command first: the key wait returns at once.
bool end_requested() noexcept;
// While a command runs: a SIGHUP is only noted, and makes hangup_fd()
// readable, so that the program can end the command before it ends.
void watch_hangup(bool on);
int hangup_fd();
// Ends the program as signal `sig` would, after the visit's save (see
// set_signal_save) and with the terminal given back.
[[noreturn]] void end_by_signal(int sig);

// --- machine -----------------------------------------------------------------
// Loads the settings, fills the BIOS data area and installs the exit and
// signal handling. Idempotent; every entry point of the PC calls it.
void power_on();
// Replaces the backend (tests); the machine owns it.
void set_backend(Backend* backend);
Backend* backend();
// True once the display has been started (first video BIOS call or write to
// video memory).
bool display_started();
// Starts the display if it is not running yet.
void ensure_display();
// Shows video memory now, if the display runs.
void show_screen();
// Called by the exit and signal paths: keeps the printer table and gives
// the terminal back. False when the printer table a program changed could
// not be kept.
bool shutdown();
// Standard output bytes that went onto the screen; those written since the
// last key wait are printed again after the terminal is given back at exit,
// so a fatal message stays readable.
void console_note(const char* bytes, size_t count);
// Text for standard error once the terminal is given back at the end.
void note_after_end(const std::string& text);
// The console's buffered standard output is flushed through this before
// the display starts and before every key wait.
void set_console_flush(void (*flush)());
// Ends the run now (exit code), through the normal exit path.
[[noreturn]] void end_run(int code);
// The user left from the small-terminal notice: the program's handler (see
// set_notice_leave), else the run ends with exit code 0.
[[noreturn]] void leave_from_notice();

// --- tests -------------------------------------------------------------------
// A fresh machine: memory cleared, BIOS data area filled, video mode 3 (7 when
// mono), the headless display, no keys, counters zero. Settings stay as set.
void reset_for_test(bool mono);
constexpr uint16_t KEY_SNAP = 0xFFFF;

// --- memory ------------------------------------------------------------------
std::span<uint8_t, MEM_SIZE> memory();
constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (MEM_SIZE - 1);
}
uint16_t video_segment();  // B000h in mode 7, else B800h
uint8_t video_mode();
Screen current_screen();

// --- ports -------------------------------------------------------------------
uint64_t port_reads(uint16_t port);
void reset_port_counts();

// --- keyboard ----------------------------------------------------------------
// Appends a BIOS key word (scan << 8 | character) to the type-ahead buffer.
void push_key(uint16_t key);
bool key_waiting();
void clear_keys();

// --- mouse -------------------------------------------------------------------
// A button pressed or released at a text cell, for the INT 33h driver; cells
// outside the 80 x 25 screen are not its.
void push_mouse(const MouseEvent& event);

// --- interrupts --------------------------------------------------------------
// Counts of interrupt calls by (intno << 8 | AH), for tests.
uint64_t int_count(int intno, int ah);
void reset_int_counts();
// Writes one byte as BIOS teletype output at the cursor (INT 10h 0Eh).
void teletype(uint8_t ch);

}  // namespace pc
