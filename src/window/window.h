// Text windows: framed, titled, coloured windows that overlap in a stack, are
// shown and hidden at any depth by exchanging their cell buffers with the
// screen, and take text like a small teletype.
//
// A window owns one buffer of width x height cells. While the window is hidden
// the buffer holds its own picture; while it is shown the buffer holds what
// lies beneath it, and its picture is on the screen or in the buffers of shown
// windows above it. Window positions count from the top-left frame corner; the
// text cursor counts from inside the frame.
//
// Every operation that takes a handle checks it: a null handle means the top
// window, a handle that is not an open window does nothing.
// win_put_cell / win_get_cell do not check the handle; they drop (or read as
// 0) positions outside the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

struct Field;  // data-entry field record, chained through its link to the next

// Colour slots.
constexpr int WA_FRAME = 0;  // frame characters and the top-edge filler
constexpr int WA_TITLE = 1;  // title characters
constexpr int WA_MARK = 2;   // marked cells: pick-list bar, field being edited
constexpr int WA_TEXT = 3;   // interior blanks and text
constexpr int WA_ALL = 4;    // win_set_color: all four slots
constexpr int WA_SLOTS = 4;

// win_move placements.
constexpr int WIN_KEEP = 0;
constexpr int WIN_TOP = 1;
constexpr int WIN_BOTTOM = 2;

// Frame styles 0-4.
constexpr int WIN_STYLES = 5;

constexpr int WIN_SCREEN_COLS = SCREEN_COLS;
constexpr int WIN_SCREEN_ROWS = SCREEN_ROWS;
constexpr int WIN_PRINTF_MAX = 99;  // characters win_printf writes at most

struct Window {
    int16_t shown;           // 1 while the window is on the screen
    int16_t was_hidden;      // set each time win_hide takes it off the screen
    uint16_t* cells;         // width x height cells, row-major
    const char* title;       // borrowed, never freed; null: untitled
    int16_t col;             // screen column of the left frame edge
    int16_t row;             // screen row of the top frame edge
    int16_t width;           // frame included
    int16_t height;          // frame included
    int16_t cur_row;         // text cursor row inside the frame, from 0
    int16_t sel;             // pick-list line: window row from the top frame edge
    int16_t cur_col;         // text cursor column inside the frame, from 0
    int16_t style;           // frame style 0-4
    int16_t attr[WA_SLOTS];  // colour slots: frame, title, mark, text
    int16_t old_text_attr;   // text slot when the interior was last coloured
    Window* above;           // next window up, null for the top
    Window* below;           // next window down, null for the bottom
    Field* first_field;
    Field* last_field;
};

extern Window* win_bottom;
extern Window* win_top;
extern uint16_t win_segment;  // B000h in video mode 7, else B800h

// --- records and stacking ----------------------------------------------------
// Note the argument order: column, row, height, width. The window is clamped
// onto the screen, linked on top of the stack and painted hidden. Returns null
// when memory runs out.
Window* win_open(int col, int row, int height, int width);
void win_show(Window* win);
void win_hide(Window* win);
// Frees the fields, puts back what the window covers (its picture is not
// read) and frees buffer and record.
void win_close(Window* win);
void win_close_all();
// Moves by (dcol, drow), clamped; placement WIN_KEEP, WIN_TOP or WIN_BOTTOM
// (any other value). The handle stays valid; the window is shown afterwards.
void win_move(Window* win, int dcol, int drow, int placement);
void win_put_cell(Window* win, int col, int row, int ch, int attr);
uint16_t win_get_cell(Window* win, int col, int row);

// --- frames and colours --------------------------------------------------------
void win_set_title(Window* win, const char* text);
// Note the order: background before foreground. slot 0-3, or WA_ALL.
void win_set_color(Window* win, int slot, int bg, int fg, int extra);
// Sets one colour slot (or all four for WA_ALL) like win_set_color, with its
// monochrome rule, but does not recolour: only later text takes the colours.
void win_store_color(Window* win, int slot, int bg, int fg, int extra);
void win_set_style(Window* win, int style);
void win_set_bright(Window* win, int value);
void win_clear(Window* win);

// --- text output and pick list -------------------------------------------------
void win_gotoxy(Window* win, int col, int row);
void win_putc(Window* win, int ch);
void win_printf(Window* win, const char* format, ...) __attribute__((format(printf, 2, 3)));
void win_print_at(Window* win, int col, int row, const char* text);
// K_UP scrolls the interior up one line, anything else down.
void win_scroll(Window* win, int direction);
void win_mark_line(Window* win, int attr);
// Returns the picked line, 0 for Esc, K_LEFT / K_RIGHT, or the position
// (from 1) of a typed letter in letters.
int16_t win_pick(Window* win, int first, const char* letters);

// --- allocation --------------------------------------------------------------
// Test hook: after n more successful allocations every further one fails;
// n < 0 lifts the limit.
void win_fail_allocs_after(int n);
// Blocks allocated and not yet freed.
int win_allocs_live();
