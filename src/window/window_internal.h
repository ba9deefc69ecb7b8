// The window layer's own operations, shared with the data-entry module that
// hangs field records on windows. Not for programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "window/window.h"

// Replaces a null handle by win_top; 1 when the handle is an open window.
int win_check(Window*& win);
// The cell in some window's buffer, or null when it is on the screen.
uint16_t* win_cell_ptr(Window* win, int col, int row);
void win_swap(Window* win);
void win_link_top(Window* win);
void win_link_bottom(Window* win);
void win_link_above(Window* win, Window* other);
void win_unlink(Window* win);

// win_set_color without the recolouring: the monochrome rule, the handle
// check and the slots. Returns the window whose slots were set, or null.
Window* win_store_slots(Window* win, int slot, int bg, int fg, int extra);
void win_recolor(Window* win);  // does not check its handle
void win_draw_frame(Window* win);
void win_draw_title(Window* win);

// Releases the window's field records through the registered hook, then both
// field pointers become null.
void win_free_fields(Window* win);
// The data-entry module registers how a chain of field records is released
// before it hangs the first one on a window; until then there is none to free.
void win_set_field_release(void (*release)(Field* first));

// Every allocation of the window layer (records, buffers, field records) goes
// through here. Null when memory runs out.
void* win_alloc(size_t size);
void win_free(void* block);
