// Window records, the stack, showing and hiding by buffer exchange, moving,
// and the two cell operations every window drawing goes through.
#include "window/window.h"

#include <cstdlib>
#include <cstring>

#include "window/window_internal.h"

// Keeps the open windows in a doubly linked stack and resolves each cell access to the place where
// that cell currently lives. A hidden window's cells are in its own buffer; a shown window's cell
// is in the buffer of the nearest shown window covering it, or else in video memory. Showing and
// hiding therefore only exchange the window's buffer with those places, at any depth, without
// repainting other windows. Opening links and paints a hidden window, and closing restores what
// was covered before the record is unlinked and freed.
Window* win_bottom = nullptr;
Window* win_top = nullptr;
uint16_t win_segment = 0;

namespace {

char empty_title[] = "";

int alloc_budget = -1;  // allocations left before failing; < 0: no limit
int alloc_live = 0;
void (*field_release)(Field* first) = nullptr;

int16_t i16(int v) {
    return static_cast<int16_t>(v);
}

bool in_window(const Window* win, int col, int row) {
    return col >= 0 && row >= 0 && col < win->width && row < win->height;
}

uint16_t screen_offset(const Window* win, int col, int row) {
    // Each cell takes two bytes, hence the column times 2.
    return static_cast<uint16_t>((win->row + row) * ROW_BYTES + (win->col + col) * 2);
}

}  // namespace

// --- allocation --------------------------------------------------------------

void* win_alloc(size_t size) {
    if (alloc_budget == 0) return nullptr;
    // A request for 0 bytes still gets a block, so null means failure and nothing else.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    // Only successful allocations use up the budget. With a limit of 1, win_open gets its record
    // but not its cell buffer.
    if (alloc_budget > 0) --alloc_budget;
    ++alloc_live;
    return block;
}

void win_free(void* block) {
    if (block == nullptr) return;
    --alloc_live;
    std::free(block);
}

void win_fail_allocs_after(int n) {
    alloc_budget = n < 0 ? -1 : n;
}

int win_allocs_live() {
    return alloc_live;
}

// --- stack -------------------------------------------------------------------

int win_check(Window*& win) {
    if (win == nullptr) {
        win = win_top;
        return win != nullptr;
    }
    // Compares addresses only and does not read through win, so a handle that is not in the stack
    // is rejected without touching its memory.
    for (Window* w = win_bottom; w != nullptr; w = w->above) {
        if (w == win) return 1;
    }
    return 0;
}

void win_link_top(Window* win) {
    // The link functions expect a window whose own links are null; at the end of the stack they
    // leave the outer link as it is.
    if (win_top != nullptr) {
        win->below = win_top;
        win_top->above = win;
    }
    win_top = win;
    if (win_bottom == nullptr) win_bottom = win;
}

void win_link_bottom(Window* win) {
    if (win_bottom != nullptr) {
        win->above = win_bottom;
        win_bottom->below = win;
    }
    win_bottom = win;
    if (win_top == nullptr) win_top = win;
}

void win_link_above(Window* win, Window* other) {
    win->below = other;
    win->above = other->above;
    other->above = win;
    // With nothing above other, the new window becomes the top; otherwise the old upper neighbour
    // must point down to it.
    if (win->above == nullptr) {
        win_top = win;
    } else {
        win->above->below = win;
    }
}

void win_unlink(Window* win) {
    if (win->above != nullptr) win->above->below = win->below;
    if (win->below != nullptr) win->below->above = win->above;
    // The ends must move before the links are cleared, because they take their new values from
    // them.
    if (win == win_bottom) win_bottom = win->above;
    if (win == win_top) win_top = win->below;
    win->above = nullptr;
    win->below = nullptr;
}

// --- cells -------------------------------------------------------------------

uint16_t* win_cell_ptr(Window* win, int col, int row) {
    if (!win->shown) return &win->cells[row * win->width + col];
    const int x = win->col + col;
    const int y = win->row + row;
    // The search runs upward, so the lowest shown window covering the position wins. Its buffer
    // holds what lies directly beneath it, which is this window's cell.
    for (Window* u = win->above; u != nullptr; u = u->above) {
        if (!u->shown) continue;
        if (x >= u->col && x < u->col + u->width && y >= u->row && y < u->row + u->height) {
            return &u->cells[(y - u->row) * u->width + (x - u->col)];
        }
    }
    // No shown window covers the cell, so it is in video memory and the callers use vid_peek or
    // vid_poke.
    return nullptr;
}

void win_put_cell(Window* win, int col, int row, int ch, int attr) {
    if (!in_window(win, col, row)) return;
    // The attribute is the high byte and the character the low one: 'A' in 0x0F is 0x0F41.
    const auto cell = static_cast<uint16_t>(((attr & 0xFF) << 8) | (ch & 0xFF));
    uint16_t* p = win_cell_ptr(win, col, row);
    if (p != nullptr) {
        *p = cell;
    } else {
        vid_poke(win_segment, screen_offset(win, col, row), cell);
    }
}

uint16_t win_get_cell(Window* win, int col, int row) {
    if (!in_window(win, col, row)) return 0;
    const uint16_t* p = win_cell_ptr(win, col, row);
    if (p != nullptr) return *p;
    return vid_peek(win_segment, screen_offset(win, col, row));
}

void win_swap(Window* win) {
    for (int j = 0; j < win->height; ++j) {
        for (int i = 0; i < win->width; ++i) {
            uint16_t* p = &win->cells[j * win->width + i];
            // The picture cell is saved first, because the next line overwrites it with what is on
            // the other side.
            const uint16_t a = *p;
            *p = win_get_cell(win, i, j);
            win_put_cell(win, i, j, a & 0xFF, a >> 8);
        }
    }
}

namespace {

// Takes a shown window off the screen for good: what it covers goes back
// where its picture is, and the picture, about to be freed, is not read.
void put_back(Window* win) {
    for (int j = 0; j < win->height; ++j) {
        for (int i = 0; i < win->width; ++i) {
            const uint16_t a = win->cells[j * win->width + i];
            win_put_cell(win, i, j, a & 0xFF, a >> 8);
        }
    }
    win->shown = 0;
}

}  // namespace

// --- opening and closing -----------------------------------------------------

Window* win_open(int col, int row, int height, int width) {
    win_segment = scr_video_mode() == MODE_MONO_TEXT ? SEG_MONO_TEXT : SEG_COLOUR_TEXT;
    auto* win = static_cast<Window*>(win_alloc(sizeof(Window)));
    if (win == nullptr) return nullptr;
    std::memset(win, 0, sizeof *win);
    win->title = empty_title;

    // At least one cell, so that every frame position lies in the buffer.
    if (height > WIN_SCREEN_ROWS) height = WIN_SCREEN_ROWS;
    if (width > WIN_SCREEN_COLS) width = WIN_SCREEN_COLS;
    if (height < 1) height = 1;
    if (width < 1) width = 1;
    // The right limit is applied before the left one, using the clamped width, so the whole window
    // fits on the screen.
    if (col > WIN_SCREEN_COLS - width) col = WIN_SCREEN_COLS - width;
    if (col < 0) col = 0;
    if (row > WIN_SCREEN_ROWS - height) row = WIN_SCREEN_ROWS - height;
    if (row < 0) row = 0;
    win->col = i16(col);
    win->row = i16(row);
    win->width = i16(width);
    win->height = i16(height);

    win->sel = 1;
    win->attr[WA_FRAME] = 15;
    win->attr[WA_TITLE] = 15;
    win->attr[WA_MARK] = 0x70;
    win->attr[WA_TEXT] = 15;
    win->old_text_attr = 15;

    win->cells = static_cast<uint16_t*>(win_alloc(sizeof(uint16_t) * size_t(width * height)));
    if (win->cells == nullptr) {
        // The record is not linked yet, so freeing it is enough to undo the open.
        win_free(win);
        return nullptr;
    }
    std::memset(win->cells, 0, sizeof(uint16_t) * size_t(width * height));

    win_link_top(win);
    win_clear(win);
    win_draw_frame(win);
    return win;
}

void win_show(Window* win) {
    if (!win_check(win) || win->shown) return;
    // Must be set before the exchange: for a hidden window win_cell_ptr returns the window's own
    // buffer, and the swap would exchange each cell with itself.
    win->shown = 1;
    win_swap(win);
}

void win_hide(Window* win) {
    if (!win_check(win) || !win->shown) return;
    // Exchanges while still marked as shown, for the same reason; afterwards the buffer holds the
    // picture again.
    win_swap(win);
    win->was_hidden = 1;
    win->shown = 0;
}

void win_set_field_release(void (*release)(Field* first)) {
    field_release = release;
}

void win_free_fields(Window* win) {
    if (field_release != nullptr && win->first_field != nullptr) field_release(win->first_field);
    win->first_field = nullptr;
    win->last_field = nullptr;
}

void win_close(Window* win) {
    if (!win_check(win)) return;
    win_free_fields(win);
    // Needs both the buffer and the place in the stack, so it comes before the free and the
    // unlink.
    if (win->shown) put_back(win);
    win_free(win->cells);
    win->cells = nullptr;
    win_unlink(win);
    win_free(win);
}

void win_close_all() {
    Window* win = win_top;
    while (win != nullptr) {
        // Read before closing, since win_close frees the record.
        Window* next = win->below;
        win_close(win);
        win = next;
    }
}

void win_move(Window* win, int dcol, int drow, int placement) {
    if (!win_check(win)) return;
    // Builds a second window at the new position and later copies it into the old record. If
    // memory runs out, the old window is left as it was.
    Window* n = win_open(win->col + dcol, win->row + drow, win->height, win->width);
    if (n == nullptr) return;

    n->title = win->title;
    n->style = win->style;
    for (int s = 0; s < WA_SLOTS; ++s) n->attr[s] = win->attr[s];
    n->old_text_attr = win->old_text_attr;
    n->cur_row = win->cur_row;
    n->cur_col = win->cur_col;
    n->first_field = win->first_field;
    n->last_field = win->last_field;

    if (placement == WIN_KEEP) {
        // win_open has put n on top, so the other placements take it out and link it again.
        win_unlink(n);
        win_link_above(n, win);
    } else if (placement != WIN_TOP) {
        win_unlink(n);
        win_link_bottom(n);
    }

    // Reads the picture through win_get_cell, because a shown window's own buffer holds what it
    // covers. n is still hidden, so the writes go into its buffer.
    for (int j = 0; j < n->height; ++j) {
        for (int i = 0; i < n->width; ++i) {
            const uint16_t c = win_get_cell(win, i, j);
            win_put_cell(n, i, j, c & 0xFF, c >> 8);
        }
    }
    n->shown = 1;
    win_swap(n);

    // Done with n already shown and linked: where n covers the old window, the restored cells go
    // into n's buffer instead of over its picture.
    if (win->shown) put_back(win);
    win_free(win->cells);
    win_unlink(win);

    *win = *n;
    // The copy brought along n's links, so the old record is linked in properly above n, and n
    // then drops out. The caller's handle thus takes over n's place and buffer, which is why only
    // the record of n is freed.
    win_link_above(win, n);
    win_unlink(n);
    win_free(n);
}
