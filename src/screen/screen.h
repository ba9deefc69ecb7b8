// Video and keyboard primitives: cursor and screen through INT 10h, snow-free
// cells in text video memory, the direct writer and the key reader.
#pragma once

#include <cstdint>

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_F1 = 187;
constexpr int KEY_F2 = 188;
constexpr int KEY_F9 = 195;
constexpr int KEY_HOME = 199;
constexpr int KEY_UP = 200;
constexpr int KEY_PGUP = 201;
constexpr int KEY_LEFT = 203;
constexpr int KEY_RIGHT = 205;
constexpr int KEY_END = 207;
constexpr int KEY_DOWN = 208;
constexpr int KEY_PGDN = 209;
constexpr int KEY_INS = 210;
constexpr int KEY_DEL = 211;

constexpr uint16_t SEG_MONO_TEXT = 0xB000;
constexpr uint16_t SEG_COLOUR_TEXT = 0xB800;
constexpr uint16_t CURSOR_NORMAL = 0x0607;
constexpr uint16_t CURSOR_BLOCK = 0x0106;
constexpr uint16_t CURSOR_OFF = 0x2000;

extern int16_t scr_mono;
extern uint16_t scr_segment;
extern int16_t scr_attr;
extern uint8_t scr_clear_attr;
extern int16_t kbd_hot_key;
extern void (*kbd_hot_handler)();
extern int16_t kbd_in_hot_handler;

void scr_gotoxy(int col, int row);
void scr_getxy(int16_t* col, int16_t* row);
void scr_set_cursor(uint16_t shape);
int16_t scr_hide_cursor();
void scr_clear();
int16_t scr_video_mode();
void scr_detect();

void vid_poke(uint16_t segment, uint16_t offset, uint16_t cell);
uint16_t vid_peek(uint16_t segment, uint16_t offset);
void scr_set_attr(int fg, int bg, int extra);
void scr_putc_at(int col, int row, int ch);
void scr_puts_at(const char* text, int col, int row);

int16_t kbd_getkey();
// Waits for Y or N in either case, passing over every other key; 1 for Y.
int16_t kbd_yes_no();
int16_t kbd_scroll_lock();
