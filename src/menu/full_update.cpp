// F9 of the full build: the maintenance screen on the menu's file, then the
// menu's own record is read again from what it wrote. A file the screen
// cannot load is told over the menu, which stays as it was.
#include <cstring>

#include "maint/maint.h"
#include "menu/menu.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

constexpr int NOTICE_WIDTH = 78;  // the window's interior

// The message in the maintenance screen's message colours over the foot of
// the menu, until a key. A message too long for the line keeps its end,
// which names the cause.
void tell_not_loaded(const char* text) {
    Window* win = win_open(1, 20, 4, 80);
    if (win == nullptr) return;
    win_set_color(win, WA_ALL, CGA_RED, CGA_BROWN, ATTR_INTENSE);
    const size_t len = std::strlen(text);
    if (len > NOTICE_WIDTH)
        win_printf(win, "...%s", text + len - (NOTICE_WIDTH - 3));
    else
        win_printf(win, "%s", text);
    win_print_at(win, 0, 1, " Press any key to return to the menu.");
    win_show(win);
    kbd_getkey();
    win_close(win);
}

}  // namespace

// A visit that wrote nothing it stored leaves the menu's record as it was:
// the file may be anything by now, and reading it could end the menu.
void menu_update() {
    const int end = maintenance(config_file);
    if (end == MAINT_NOT_LOADED) tell_not_loaded(maint_load_failure());
    if (end != MAINT_DONE) return;
    load_config(config_file, &menu_record);
}
