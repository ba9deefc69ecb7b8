// Video and keyboard primitives: cursor and screen through INT 10h, snow-free
// cells in text video memory, the direct writer and the key reader.
#pragma once

#include <cstdint>

// Keys as kbd_getkey returns them: the character, or for a key without one
// (character 0) its scan code with bit 7 set, 128 + scan code.
constexpr int key_scan(int scan) {
    return scan | 0x80;
}
// The key word 0000h, which Ctrl+Break leaves in the keyboard buffer: no
// character and no key. Kept apart from 128, which a typed 80h also gives.
constexpr int K_NONE = 0;
constexpr int K_BACKSPACE = 8;
constexpr int K_TAB = 9;
constexpr int K_LINE_FEED = 10;  // Ctrl+J
constexpr int K_ENTER = 13;
constexpr int K_ESC = 27;
constexpr int K_F1 = key_scan(0x3B);
constexpr int K_F2 = key_scan(0x3C);
constexpr int K_F9 = key_scan(0x43);
constexpr int K_F10 = key_scan(0x44);
constexpr int K_HOME = key_scan(0x47);
constexpr int K_UP = key_scan(0x48);
constexpr int K_PGUP = key_scan(0x49);
constexpr int K_LEFT = key_scan(0x4B);
constexpr int K_RIGHT = key_scan(0x4D);
constexpr int K_END = key_scan(0x4F);
constexpr int K_DOWN = key_scan(0x50);
constexpr int K_PGDN = key_scan(0x51);
constexpr int K_INS = key_scan(0x52);
constexpr int K_DEL = key_scan(0x53);
static_assert(K_F1 == 187 && K_DEL == 211);

// The text screen: 80 x 25 cells of two bytes (character, attribute) a row
// after the other, at B800h on a colour adapter (video mode 3) and at B000h
// on a monochrome one (mode 7).
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr uint16_t ROW_BYTES = SCREEN_COLS * 2;
constexpr int16_t MODE_COLOUR_TEXT = 3;
constexpr int16_t MODE_MONO_TEXT = 7;
constexpr uint16_t SEG_MONO_TEXT = 0xB000;
constexpr uint16_t SEG_COLOUR_TEXT = 0xB800;

// The CGA colours as attribute nibbles. ATTR_INTENSE brightens a foreground
// (CGA_BROWN with it is yellow); ATTR_BLINK blinks.
constexpr int CGA_BLACK = 0;
constexpr int CGA_BLUE = 1;
constexpr int CGA_GREEN = 2;
constexpr int CGA_CYAN = 3;
constexpr int CGA_RED = 4;
constexpr int CGA_MAGENTA = 5;
constexpr int CGA_BROWN = 6;
constexpr int CGA_GREY = 7;
constexpr int ATTR_INTENSE = 8;
constexpr int ATTR_BLINK = 0x80;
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
// kbd_getkey, or a click: while it waits, the mouse pointer shows (where a
// mouse driver answers) and a release of the left button on a cell that
// `click` turns into a key (0 for none) gives that key.
int16_t kbd_getkey_or_click(int16_t (*click)(int col, int row));
int16_t kbd_scroll_lock();
