// The terminal's set-up for the display and its restore: the terminal type
// and locale, the modes of /dev/tty, the resize signal, and the bytes that
// give the terminal back from any path, a signal handler's included.
#pragma once

#include <termios.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace pc {

// The terminal type the display uses for $TERM: unset, empty and "dumb"
// become "vt100" (cursor addressing is needed).
std::string terminal_type(const char* term_env);
// The types to try, in order: terminal_type($TERM), vt100, ansi.
std::vector<std::string> terminal_types(const char* term_env);
// True when the description of `type` lies where terminfo looks for it
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, the system's folders), so that
// newterm can read it without a probe first.
bool terminfo_entry_found(const std::string& type);
// The colours of a type as terminal_colours gives them, read apart, without
// taking the terminal.
int terminal_type_colours(const std::string& type);
// The colours the current terminal description offers (0 with fewer than 8
// colours or 64 pairs); -1 when it cannot address the cursor.
int terminal_colours();
// The type to use: $TERM if its terminfo entry can address the cursor,
// otherwise vt100, otherwise ansi; empty when none can. *colours: the
// colours it offers (0 with fewer than 8 colours or 64 pairs).
std::string usable_terminal_type(int* colours);
// Takes the user's locale for characters; true when it is UTF-8. A UTF-8
// locale that is named but not installed stands in as C.UTF-8.
bool choose_locale();

// Notes the terminal's modes (to give them back) and its descriptor; false
// when fd is not a terminal.
bool tty_note(int fd);
// Collects the bytes that give the screen back (attributes, cursor, normal
// screen); terminfo must be set up.
void tty_note_reset_bytes();
void tty_forget();
// The display owns the screen (the alternate screen shows), from before the
// display starts until it ends for good, children's runs included.
void tty_own_screen(bool owned);
// Keys raw (no echo, lines, signals or flow control), from the modes the
// terminal has now; the modes are kept in *raw for tty_raw_again.
void tty_raw(struct termios* raw);
void tty_raw_again(const struct termios& raw);
// The modes noted by tty_note, for a child or the end; with
// drop_typed_ahead, keys not yet read are dropped.
void tty_normal(bool drop_typed_ahead);

// Until its screen has been left once (endwin) and taken again, ncurses
// writes after every cursor movement: a frame in dozens of writes. Leaves it
// and takes it again once with its output on /dev/null, so that every update
// after goes out in one write, then sends what newterm would have sent to
// start, in one write, with the cursor hidden. Call after the modes are set,
// before the first update.
void tty_buffer_updates(FILE* out);

// A pipe whose read end becomes readable on SIGWINCH; -1 without one.
int tty_watch_resize();
// Stops and continues handled by the program (before the terminal library
// starts, so that it keeps out of them); also undone by
// tty_stop_watching_resize. A continue while the modes were ours wakes the
// resize pipe.
void tty_watch_stops();
// True once after such a continue, when the program is in the foreground:
// the display takes the terminal back (modes, screen, mouse reports).
bool tty_take_continued();
void tty_stop_watching_resize(int read_end);

// True when the terminal's description says it reports the mouse.
bool tty_has_mouse();
// Button reports on or off; the bytes that give the terminal back turn
// them off too once a terminal with a mouse is set up.
void tty_mouse_reports(FILE* out, bool on);

// The alternate screen again, for a child after one that may have left it:
// as it is when already on it, its contents kept.
void tty_alternate_again(FILE* out);

// Sends the named terminfo strings (sgr0, smcup, ...) to out, padding
// expanded; names the terminal lacks are left out.
void tty_send_caps(FILE* out, std::initializer_list<const char*> names);

}  // namespace pc
