// Data-entry fields and forms: fields with masks and type letters hung on a
// window, the field editor, the form loop, number and date checks and the
// error box.
//
// A field shows a fixed-length data buffer through its mask: every "_" is one
// editable position, every other mask character is drawn unchanged and
// skipped by the cursor. The data buffer holds exactly one character per "_"
// and a terminating NUL; no operation changes that length. Masks and data
// buffers are borrowed from the caller; field records belong to the window
// and are freed by form_begin and win_close.
#pragma once

#include <cstdint>

#include "window/window.h"

struct Field {
    const char* mask;               // template, not owned
    int16_t display_only;           // nonzero: drawn, passed over by the form loop
    char* data;                     // one character per "_" and a NUL, not owned
    int16_t type;                   // a FIELD_ letter; any other letter: number
    int16_t row;                    // window row inside the frame, from 0
    int16_t col;                    // window column of the first mask character
    void (*f1_action)(char* data);  // run on F1 in this field, or null
    const char* help_topic;         // 8-character help topic name, or null
    int16_t help_col;               // screen position of the field's help window
    int16_t help_row;
    int16_t (*validate)(char* data);  // nonzero keeps the cursor in the field
    Field* next;
    Field* prev;
};

// Type letters. The text types take every character; the others digits only,
// formatted when the field is left.
constexpr int16_t FIELD_UPPER = 'A';   // text, a to z typed as A to Z
constexpr int16_t FIELD_TEXT = 'a';    // text as typed
constexpr int16_t FIELD_AMOUNT = 'C';  // two decimals, "." ends the whole part
constexpr int16_t FIELD_DATE = 'D';    // MMDDYY, checked by check_date
constexpr int16_t FIELD_ZEROS = 'Z';   // a number with leading zeros

extern int16_t insert_mode;  // 1: typed characters are inserted; 0: overtype
extern Window* error_win;    // the open error box, or null
extern const int16_t days_in_month[12];

// --- building a form ------------------------------------------------------------
void form_begin(Window* win);
// Appends a field to the window's list. Null when no memory is left (or the
// window, mask or data is missing); nothing is attached then.
Field* form_add_field(Window* win, int col, int row, const char* mask, char* data, int type);
void form_set_help(Field* field, const char* topic, int col, int row);

// --- drawing, at the window's text cursor in its text colour ------------------------
// Draws the mask from `mask` to its end, taking a data character from `data`
// onward for every "_".
void form_draw_from(Window* win, const char* data, const char* mask);
void form_draw_field(Window* win, Field* field);
void form_draw_all(Window* win);
void form_blank_all(Window* win);

// --- editing ----------------------------------------------------------------------
// Edits one field; returns the key that ended the edit: an exit key, K_LEFT
// (Left at the first position), K_RIGHT (past the last position), or -1
// for a refused date.
int16_t field_edit(Window* win, Field* field);
int16_t is_exit_key(int key);
// The form loop from the first field; returns the key that ended the form.
// A window without an editable field returns K_ESC at once.
int16_t form_run(Window* win);

void justify_blank(char* text);
void justify_zero(char* text);
int16_t is_blank(const char* text);
// MMDDYY; 0 = accepted, -1 = refused after showing "Invalid date". 29
// February is a date in every year the calendar makes a leap year.
int16_t check_date(const char* data);
void set_edit_cursor();

// --- messages -----------------------------------------------------------------
// Opens the error box with the message (written literally) and beeps. A box
// that cannot be opened is skipped; the beep still sounds.
void show_error(const char* message);
void clear_error();
