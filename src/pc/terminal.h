// The terminal display: ncursesw output on /dev/tty, raw input decoded into
// BIOS key words. make_terminal_backend and terminal_emergency_restore are
// declared in pc/machine.h; the helpers below are the pure parts, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc {

// How one cell's attribute byte is shown. fg and bg are ANSI colour numbers
// (fg 0-15 with bright colours 8-15 on 16-colour terminals); pair is the
// colour pair the terminal display uses, 0 being the terminal's own colours.
struct CellStyle {
    int fg = -1, bg = -1;
    int pair = 0;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool blank = false;  // foreground invisible: show a blank
};

// colour_depth: 16 (16 foregrounds), 8 (8 colours, intensity as bold) or 0
// (no colours: emphasis only). A monochrome screen never uses colours.
// Attribute 07h (light grey on black, the normal attribute) is shown in the
// terminal's own normal colours.
CellStyle cell_style(uint8_t attr, bool mono, int colour_depth);

// Cursor for an INT 10h shape word: 0 hidden (bit 5 of the start line), 1
// underline, 2 block (four or more scan lines tall).
int cursor_visibility(uint16_t shape);

// The notice shown instead of the screen on a terminal smaller than 80 x 25:
// the size needed, the size now and how to leave.
std::string small_terminal_notice(int cols, int rows);
// True for the keys that leave the program from the notice (Esc, Ctrl+C).
bool leaves_notice(uint16_t key);

// The terminal type the display uses for $TERM: unset, empty and "dumb"
// become "vt100" (cursor addressing is needed).
std::string terminal_type(const char* term_env);

}  // namespace pc
