// Window frames, titles, colour slots and recolouring in place.
#include <cstring>

#include "window/window.h"
#include "window/window_internal.h"

namespace {

// Top-left, top-right, bottom-right, bottom-left, vertical, horizontal.
enum { TL, TR, BR, BL, VERT, HORZ };

// Paints frames and titles cell by cell and changes a window's look while keeping its text. The
// setters that repaint check the handle, change the record and then call win_recolor, which
// rewrites the interior and redraws the frame. Drawing goes through win_put_cell, so it works
// alike for hidden and shown windows. win_store_slots sets colours without painting, and
// win_set_color repaints only when it gets a window back.
constexpr uint8_t FRAME_CHARS[WIN_STYLES][6] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},  // single line
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},  // double line
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},  // double vertical, single horizontal
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},  // single vertical, double horizontal
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},  // single line, T-pieces on top
};

// A style outside the table falls back to row 0, so the index stays within FRAME_CHARS whatever
// the record holds.
const uint8_t* frame_of(const Window* win) {
    const int style = win->style >= 0 && win->style < WIN_STYLES ? win->style : 0;
    return FRAME_CHARS[style];
}

}  // namespace

void win_draw_title(Window* win) {
    if (!win_check(win)) return;
    const int w = win->width;
    const int horz = frame_of(win)[HORZ];
    const int frame_attr = win->attr[WA_FRAME];
    int col = 1;
    if (win->title != nullptr) {
        const int n = static_cast<int>(std::strlen(win->title));
        // Centres the title between the corners. With w = 20 and "Menu", lead is (18 - 4) / 2 = 7:
        // filler in columns 1-7, title in 8-11, filler in 12-18. A longer title starts at column 1
        // and is cut after w - 2 characters.
        const int lead = n > w - 2 ? 0 : (w - 2 - n) / 2;
        for (int k = 0; k < lead; ++k) win_put_cell(win, col++, 0, horz, frame_attr);
        for (const char* t = win->title; *t != '\0' && col < w - 1; ++t) {
            win_put_cell(win, col++, 0, static_cast<unsigned char>(*t), win->attr[WA_TITLE]);
        }
    }
    for (; col <= w - 2; ++col) win_put_cell(win, col, 0, horz, frame_attr);
}

void win_draw_frame(Window* win) {
    if (!win_check(win)) return;
    const uint8_t* f = frame_of(win);
    const int w = win->width;
    const int h = win->height;
    const int a = win->attr[WA_FRAME];
    win_put_cell(win, 0, 0, f[TL], a);
    win_draw_title(win);
    win_put_cell(win, w - 1, 0, f[TR], a);
    for (int j = 1; j <= h - 2; ++j) {
        win_put_cell(win, 0, j, f[VERT], a);
        win_put_cell(win, w - 1, j, f[VERT], a);
    }
    win_put_cell(win, 0, h - 1, f[BL], a);
    for (int i = 1; i <= w - 2; ++i) win_put_cell(win, i, h - 1, f[HORZ], a);
    // In a window one cell wide and high all corners share one cell, and this last one stays.
    win_put_cell(win, w - 1, h - 1, f[BR], a);
}

void win_clear(Window* win) {
    if (!win_check(win)) return;
    for (int j = 1; j <= win->height - 2; ++j) {
        for (int i = 1; i <= win->width - 2; ++i) win_put_cell(win, i, j, ' ', win->attr[WA_TEXT]);
    }
}

void win_recolor(Window* win) {
    for (int j = 1; j <= win->height - 2; ++j) {
        for (int i = 1; i <= win->width - 2; ++i) {
            const uint16_t c = win_get_cell(win, i, j);
            // A cell still in the old text colour takes the new one; every other colour counts as
            // marked. With old text 0x0F, a cell 0x0F41 gets the text slot and 0x7041 the mark
            // slot.
            const int slot = (c >> 8) == (win->old_text_attr & 0xFF) ? WA_TEXT : WA_MARK;
            win_put_cell(win, i, j, c & 0xFF, win->attr[slot]);
        }
    }
    win_draw_frame(win);
    // Updated only after the interior loop, which still needs the old value to tell text from
    // marks.
    win->old_text_attr = win->attr[WA_TEXT];
}

void win_set_title(Window* win, const char* text) {
    if (!win_check(win)) return;
    win->title = text;
    win_recolor(win);
}

void win_store_color(Window* win, int slot, int bg, int fg, int extra) {
    win_store_slots(win, slot, bg, fg, extra);
}

Window* win_store_slots(Window* win, int slot, int bg, int fg, int extra) {
    if (scr_video_mode() == MODE_MONO_TEXT && ((bg != 0 && bg != 7) || (fg != 0 && fg != 7)))
        return nullptr;
    if (!win_check(win)) return nullptr;
    if (slot < 0 || slot > WA_ALL) return nullptr;
    // Background goes in the high four bits: bg 1, fg 14, extra 0 gives 0x1E.
    const auto value = static_cast<int16_t>((bg << 4) | fg | extra);
    if (slot == WA_ALL) {
        for (int s = 0; s < WA_SLOTS; ++s) win->attr[s] = value;
    } else {
        win->attr[slot] = value;
    }
    // win_check may have replaced a null handle by the top window, so the caller must repaint this
    // one.
    return win;
}

void win_set_color(Window* win, int slot, int bg, int fg, int extra) {
    if (Window* w = win_store_slots(win, slot, bg, fg, extra)) win_recolor(w);
}

void win_set_style(Window* win, int style) {
    if (!win_check(win)) return;
    if (style < 0 || style >= WIN_STYLES) return;
    win->style = static_cast<int16_t>(style);
    win_recolor(win);
}

void win_set_bright(Window* win, int value) {
    if (!win_check(win)) return;
    for (int s = 0; s < WA_SLOTS; ++s) {
        // Bit 3 is cleared before value is merged in: 0x70 with 8 becomes 0x78, 0x0F with 0
        // becomes 0x07.
        win->attr[s] = static_cast<int16_t>((win->attr[s] & ~0x08) | value);
    }
    win_recolor(win);
}
