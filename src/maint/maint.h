// The maintenance screen: the disk title and the sixteen entries of a menu
// configuration file are edited in a form, stored with F2 and written back to
// the file once, on Esc, when something was stored.
#pragma once

#include <cstdint>

#include "config/config.h"
#include "window/window.h"

constexpr int SEL_LEN = 1;
constexpr int DESC_LEN = DESC_SIZE - 1;    // 30
constexpr int CMD_LEN = COMMAND_SIZE - 1;  // 60

extern MenuConfig maint_config;  // the screen's own image of the file
extern char sel_buf[SEL_LEN + 1];
extern char desc_buf[DESC_LEN + 1];
extern char cmd_buf[CMD_LEN + 1];
extern char last_sel;    // selection last loaded into the edit buffers, 0 = none
extern int16_t updated;  // 1 once F2 has stored something in this visit
extern Window* maint_win;
extern Window* msg_win;  // null while the message window is not open

// One visit of the screen on the file at path; returns after Esc. A missing
// or invalid file, or one that cannot be written back, ends the program with
// exit code 1.
void maintenance(const char* path);

void maint_draw_screen();
void maint_draw_list();
// Validator of the select field; works on sel_buf, ignores its argument.
int16_t maint_check_selection(char* data);
void maint_apply_update();

// Sets one colour slot (or all four for WA_ALL) like win_set_color, with its
// monochrome rule, but does not recolour: only later text takes the colours.
void win_store_color(Window* win, int slot, int bg, int fg, int extra);
