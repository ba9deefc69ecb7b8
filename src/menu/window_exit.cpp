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
    for (;;) {
        int key = kbd_getkey();
        if (key >= 'a' && key <= 'z') key -= 32;
        if (key == 'Y') {
            running = 0;
            break;
        }
        if (key == 'N') break;
    }
    if (win != nullptr) win_close(win);
}
