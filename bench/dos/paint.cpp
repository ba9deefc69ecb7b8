// PAINT: times full-screen paints on DOS with the BIOS tick (18.2 Hz).
//   PAINT MENU n     n paints of the menu from QUARLO.CFG
//   PAINT MAINT n    n visits of the maintenance screen on QUARLO.CFG, each
//                    left at once with Esc
//   PAINT FLOOR n    n × 4000 waits for a fresh horizontal retrace, the
//                    floor of a snow-free paint on a colour adapter
// Appends the milliseconds per paint to PAINT.TXT (standard output stays on
// the screen, as in the programs).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "maint/maint.h"
#include "menu/menu.h"
#include "pc/pc.h"
#include "screen/screen.h"

namespace {

constexpr double MS_PER_TICK = 1000.0 / 18.2065;

uint32_t ticks() {
    return uint32_t(peek(0x40, 0x6C)) | (uint32_t(peek(0x40, 0x6E)) << 16);
}

// Starts on a tick edge so that a run is measured to within one tick.
uint32_t tick_edge() {
    uint32_t t = ticks();
    while (ticks() == t) {
    }
    return ticks();
}

void push_esc() {
    REGS r{};
    r.ax = 0x0500;
    r.cx = 0x011B;
    int86(0x16, &r, &r);
}

void retrace_waits() {
    for (int i = 0; i < 4000; ++i) {
        while (inportb(0x3DA) & 1) {
        }
        while (!(inportb(0x3DA) & 1)) {
        }
    }
}

// Appends `text` to PAINT.TXT, made when missing.
void record(const char* text) {
    static const char NAME[] = "PAINT.TXT";
    int h = dos_open(NAME, DOS_WRITE);
    if (h < 0) {
        REGS r{};
        r.ax = 0x3C00;
        r.dx = uint16_t(reinterpret_cast<uintptr_t>(NAME));
        int86(0x21, &r, &r);
        if (r.cflag) return;
        h = r.ax;
    }
    dos_seek(h, 0, DOS_SEEK_END);
    dos_write(h, text, std::strlen(text));
    dos_close(h);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        dos_puts("usage: PAINT MENU|MAINT|FLOOR n\n");
        return 2;
    }
    const int n = std::atoi(argv[2]);
    std::strcpy(config_path, "QUARLO.CFG");
    load_config(config_path, &menu_record);
    scr_detect();
    const char* what = argv[1];
    uint32_t start = tick_edge();
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(what, "MENU") == 0) {
            draw_menu();
        } else if (std::strcmp(what, "MAINT") == 0) {
            push_esc();
            maintenance(config_path);
        } else {
            retrace_waits();
        }
    }
    uint32_t spent = ticks() - start;
    scr_clear();
    long hundredths = long(double(spent) * MS_PER_TICK * 100.0 / n);
    char line[80];
    std::snprintf(line, sizeof line, "%s %d: %ld ticks, %ld.%02ld ms each, mode %d\r\n", what, n,
                  long(spent), hundredths / 100, hundredths % 100, scr_mono ? 7 : 3);
    record(line);
    return 0;
}
