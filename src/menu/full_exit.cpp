// The exit question of the full build, asked in a framed window over the menu.
#include "menu/menu.h"
#include "screen/screen.h"
#include "window/window.h"

void confirm_exit() {
    Window* win = win_open(20, 5, 9, 40);
    // Without memory for the window nothing is shown; a null handle would
    // address whatever window is on top, so the window calls are skipped.
    if (win != nullptr) {
        win_print_at(win, 3, 3, "Exit from this menu (Y/N)?");
        win_show(win);
    }
    if (kbd_yes_no()) running = 0;
    if (win != nullptr) win_close(win);
}
