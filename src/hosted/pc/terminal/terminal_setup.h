// The terminal's set-up for the display and its restore: the terminal type
// and locale, the modes of /dev/tty, the resize signal, and the bytes that
// give the terminal back from any path, a signal handler's included.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace pc {

// The terminal type the display uses for $TERM: unset, empty and "dumb"
// become "vt100" (cursor addressing is needed).
std::string terminal_type(const char* term_env);
// The description to draw with when `type` has none, for the families of
// terminals that follow xterm (kitty, foot, wezterm, alacritty, ghostty,
// contour, rio, konsole, vte, gnome, iterm2, mintty, st and xterm's own
// types: xterm-256color) or screen (tmux, screen: screen); nullptr for
// others. A family is its name alone or followed by '-'.
const char* terminal_family(const std::string& type);
// The types to try, in order: terminal_type($TERM), its family's, vt100,
// ansi.
std::vector<std::string> terminal_types(const char* term_env);
// True inside GNU screen ($STY set, or a screen type outside tmux): while
// mouse reports are on it holds a lone Esc until the next key and sends
// the two together, so the display asks for no mouse reports there.
bool holds_lone_esc_for_mouse(const char* term_env, const char* sty_env, const char* tmux_env);
// What standard error is told when $TERM names a type without a usable
// description and `used` is drawn with instead.
std::string missing_description_notice(const char* term_env, const std::string& used);
// True when the user's locale for characters (LC_ALL, LC_CTYPE, LANG) is
// UTF-8: by its name where the name says, otherwise as the C library sets
// it up. A UTF-8 locale that is named but not installed counts.
bool locale_takes_utf8();
// The byte that shows Unicode character u (U+00A0 on) in a locale whose
// character set is not UTF-8, as the C library encodes it there; without
// the locale installed, by its name for ISO-8859-1 and -15. -1 when the
// set lacks it. The second form: the user's locale.
int locale_byte(const char* locale, char32_t u);
int locale_byte(char32_t u);

// Notes the terminal's modes (to give them back) and its descriptor; false
// when fd is not a terminal.
bool tty_note(int fd);
// Notes the bytes that give the screen back from a signal handler
// (attributes, cursor, normal screen), with mouse reports off when the
// terminal has a mouse.
void tty_note_reset_bytes(const std::string& bytes, bool mouse);
void tty_forget();
// The display owns the screen (the alternate screen shows), from before the
// display starts until it ends for good, children's runs included.
void tty_own_screen(bool owned);
// Keys raw (no echo, lines, signals or flow control), from the modes noted
// by tty_note; the modes are kept in *raw for tty_raw_again.
void tty_raw(struct termios* raw);
void tty_raw_again(const struct termios& raw);
// The modes noted by tty_note, for a child or the end; with
// drop_typed_ahead, keys not yet read are dropped.
void tty_normal(bool drop_typed_ahead);

// A pipe whose read end becomes readable on SIGWINCH; -1 without one.
int tty_watch_resize();
// Stops and continues handled by the program (before the display takes
// the terminal); also undone by tty_stop_watching_resize. A continue while
// the modes were ours wakes the resize pipe.
void tty_watch_stops();
// True once after such a continue, when the program is in the foreground:
// the display takes the terminal back (modes, screen, mouse reports).
bool tty_take_continued();
void tty_stop_watching_resize(int read_end);

// Button reports on or off, appended to out.
void tty_mouse_reports(std::string& out, bool on);

// The alternate screen again, for a child after one that may have left it:
// as it is when already on it, its contents kept. smcup: the terminal's
// string for entering it.
std::string tty_alternate_again(const std::string& smcup);

}  // namespace pc
