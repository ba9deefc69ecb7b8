/* The least a menu's start can do: the terminal in raw mode, the first screen
 * in one write, keys read until y or Enter, the modes given back. Built
 * static by run with the bytes to write in floor_paint.h (PAINT, PAINT_SIZE):
 * the first paint of the menu it stands beside, or one carriage return to
 * time the launcher itself. */
#include <termios.h>
#include <unistd.h>

#include "floor_paint.h"

int main(void) {
    struct termios saved, raw;
    char c;
    if (tcgetattr(0, &saved) != 0) return 1;
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    if (write(1, PAINT, PAINT_SIZE) != (ssize_t)PAINT_SIZE) return 1;
    while (read(0, &c, 1) == 1 && c != 'y' && c != '\r') {
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
