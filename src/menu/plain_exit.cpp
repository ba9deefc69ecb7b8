// The exit question of the plain build, asked on a cleared screen.
#include "dos/dos.h"
#include "menu/menu.h"
#include "screen/screen.h"

void confirm_exit() {
    scr_clear();
    dos_puts("Exit from this menu (Y/N)?");
    if (kbd_yes_no()) running = 0;
}
