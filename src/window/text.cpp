// Teletype output into a window's interior, formatted output, scrolling and
// the pick list.
#include <cstdarg>
#include <cstdio>

#include "dos/dos.h"
#include "pc/pc.h"
#include "window/window.h"
#include "window/window_internal.h"

namespace {

// Writes text into a window's interior at a cursor kept in the window record, scrolls that
// interior and runs a pick list over its lines. Formatted and positioned output both end in
// win_putc, which writes one cell and advances the cursor; a line feed goes through line_feed,
// which may call win_scroll. The pick list relies on earlier output, because the cursor row left
// behind tells it which line is the last.
int ascii_lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

void line_feed(Window* win) {
    const int last = win->height - 3;  // last interior line
    if (win->cur_row >= last) {
        // On the last interior line, or on the bottom frame row where
        // win_gotoxy may have put the cursor: scroll, stay on the last line.
        win_scroll(win, K_UP);
        // With height 10 the last line is 7, and a cursor on row 7 or 8 ends on 7. A window
        // without interior lines gets row 0 rather than a negative one.
        win->cur_row = static_cast<int16_t>(last < 0 ? 0 : last);
    } else {
        ++win->cur_row;
    }
    win->cur_col = 0;
}

}  // namespace

void win_gotoxy(Window* win, int col, int row) {
    if (!win_check(win)) return;
    // The limits allow one position past the interior, where the cursor also stands after a full
    // line: at width 20 the interior is 0-17 and 18 is accepted. Anything beyond leaves the cursor
    // where it was.
    if (col < 0 || row < 0 || col >= win->width - 1 || row >= win->height - 1) return;
    win->cur_col = static_cast<int16_t>(col);
    win->cur_row = static_cast<int16_t>(row);
    scr_gotoxy(win->col + col + 1, win->row + row + 1);
}

void win_putc(Window* win, int ch) {
    if (!win_check(win)) return;
    const int w = win->width;
    const int attr = win->attr[WA_TEXT];
    ch &= 0xFF;
    if (ch == '\n') {
        line_feed(win);
    } else if (ch == '\t') {
        // Writes at least one blank and stops at the next multiple of 4 or at the right edge: from
        // column 5 it blanks 5, 6 and 7 and ends on 8.
        while (win->cur_col + 1 < w - 1) {
            win_put_cell(win, win->cur_col + 1, win->cur_row + 1, ' ', attr);
            ++win->cur_col;
            if (win->cur_col % 4 == 0) break;
        }
    } else if (win->cur_col + 1 < w - 1) {
        win_put_cell(win, win->cur_col + 1, win->cur_row + 1, ch, attr);
        ++win->cur_col;
    }
}

void win_printf(Window* win, const char* format, ...) {
    if (!win_check(win) || format == nullptr) return;
    char buf[WIN_PRINTF_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    for (const char* p = buf; *p != '\0'; ++p) win_putc(win, static_cast<unsigned char>(*p));
}

void win_print_at(Window* win, int col, int row, const char* text) {
    if (!win_check(win)) return;
    win_gotoxy(win, col, row);
    // A null text still moves the cursor.
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) win_putc(win, static_cast<unsigned char>(*p));
}

void win_scroll(Window* win, int direction) {
    if (!win_check(win)) return;
    const int w = win->width;
    const int h = win->height;
    if (w < 3 || h < 3) return;  // no interior
    const int attr = win->attr[WA_TEXT];
    const bool up = direction == K_UP;

    // The BIOS scroll changes screen memory only, so it is used just for a shown window with
    // nothing stacked above it. Otherwise some cells may lie in buffers, and the loops below move
    // them one by one.
    if (win->above == nullptr && h > 3 && win->shown) {
        REGS r{};
        r.ax = reg_word(up ? 0x06 : 0x07, 1);
        r.bx = reg_word(static_cast<uint8_t>(attr), 0);
        // The corners enclose the interior only. For a window at row 5, column 10, height 10 and
        // width 20, they are row 6, column 11 and row 13, column 28.
        r.cx = reg_word(static_cast<uint8_t>(win->row + 1), static_cast<uint8_t>(win->col + 1));
        r.dx = reg_word(static_cast<uint8_t>(win->row + h - 2),
                        static_cast<uint8_t>(win->col + w - 2));
        int86(INT_VIDEO, &r, &r);
        return;
    }

    if (up) {
        for (int j = 2; j <= h - 2; ++j) {
            for (int i = 1; i <= w - 2; ++i) {
                const uint16_t c = win_get_cell(win, i, j);
                win_put_cell(win, i, j - 1, c & 0xFF, c >> 8);
            }
        }
    } else {
        // Runs from the bottom up, so that each line is read before it is overwritten; the upward
        // scroll runs the other way for the same reason.
        for (int j = h - 2; j >= 2; --j) {
            for (int i = 1; i <= w - 2; ++i) {
                const uint16_t c = win_get_cell(win, i, j - 1);
                win_put_cell(win, i, j, c & 0xFF, c >> 8);
            }
        }
    }
    const int blank_row = up ? h - 2 : 1;
    for (int i = 1; i <= w - 2; ++i) win_put_cell(win, i, blank_row, ' ', attr);
}

void win_mark_line(Window* win, int attr) {
    if (!win_check(win)) return;
    for (int i = 1; i <= win->width - 2; ++i) {
        const uint16_t c = win_get_cell(win, i, win->sel);
        win_put_cell(win, i, win->sel, c & 0xFF, attr);
    }
}

int16_t win_pick(Window* win, int first, const char* letters) {
    if (!win_check(win)) return 0;
    win->sel = static_cast<int16_t>(first);
    for (;;) {
        win_mark_line(win, win->attr[WA_MARK]);
        const int key = kbd_getkey();
        // The bar is removed before the key is handled, so every return leaves the line in the
        // text colour.
        win_mark_line(win, win->attr[WA_TEXT]);
        switch (key) {
            case K_ENTER:
                return win->sel;
            case K_ESC:
                return 0;
            case K_LEFT:
            case K_RIGHT:
                return static_cast<int16_t>(key);
            case K_UP:
                win->sel = static_cast<int16_t>(win->sel > 1 ? win->sel - 1 : win->cur_row + 1);
                break;
            case K_DOWN:
                win->sel = static_cast<int16_t>(win->sel < win->cur_row + 1 ? win->sel + 1 : 1);
                break;
            default:
                if (letters == nullptr) break;
                for (int k = 0; letters[k] != '\0'; ++k) {
                    const int l = static_cast<unsigned char>(letters[k]);
                    // Either case of the key matches, and the first match wins. The result is the
                    // position in letters and leaves sel unchanged.
                    if (ascii_upper(key) == l || ascii_lower(key) == l) {
                        return static_cast<int16_t>(k + 1);
                    }
                }
                break;
        }
    }
}
