// PAINT: times full-screen paints on DOS with the BIOS tick (18.2 Hz).
//   PAINT MENU n     n paints of the menu from QUARLO.CFG
//   PAINT MAINT n    n visits of the maintenance screen on QUARLO.CFG, each
//                    left at once with Esc
//   PAINT HELP n     n openings and closings of the maintenance screen's
//                    help window on its first topic, over a cleared screen
//   PAINT EXIT n     n exit questions over the menu, each answered N
//   PAINT INDEX n F  n loads of the help index of the file F
//   PAINT STACK n    n windows of 20 x 5 opened and shown in a stack, then
//                    closed from the top: the time for the lot and the heap
//   PAINT FLOOR n    n × 4000 waits for a fresh horizontal retrace, the
//                    floor of a snow-free paint on a colour adapter
//   PAINT PEAK 1     the menu, then the maintenance screen with its help
//                    window and an entry stored: the most heap and stack used
// Appends the milliseconds per paint to PAINT.TXT (standard output stays on
// the screen, as in the programs).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "entry/help.h"
#include "maint/maint.h"
#include "menu/menu.h"
#include "pc/pc.h"
#include "realmode/crt/crt.h"
#include "screen/screen.h"
#include "window/window.h"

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

void push_key(uint16_t key) {
    REGS r{};
    r.ax = 0x0500;
    r.cx = key;
    int86(0x16, &r, &r);
}

constexpr uint16_t KEY_WORD_ESC = 0x011B, KEY_WORD_F1 = 0x3B00, KEY_WORD_F2 = 0x3C00,
                   KEY_WORD_A = 0x1E41, KEY_WORD_N = 0x314E;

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
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "INDEX") == 0)) {
        dos_puts("usage: PAINT MENU|MAINT|HELP|EXIT|STACK|FLOOR|PEAK n, PAINT INDEX n FILE\n");
        return 2;
    }
    int n = std::atoi(argv[2]);
    std::strcpy(config_path, "QUARLO.CFG");
    load_config(config_path, &menu_record);
    scr_detect();
    const char* what = argv[1];
    if (std::strcmp(what, "HELP") == 0) {
        help_load("QUAREDT.HLP");
        help_select("select  ", 25, 7);
        scr_clear();
    } else if (std::strcmp(what, "EXIT") == 0) {
        draw_menu();
    }
    uint32_t start = tick_edge();
    if (std::strcmp(what, "STACK") == 0) {
        // Ten rounds, each opening n windows, so that a small stack still
        // takes several ticks.
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < n; ++i) {
                Window* w = win_open(i * 2 % 60, i % 20, 5, 20);
                if (w == nullptr) break;
                win_show(w);
            }
            win_close_all();
        }
        n *= 10;
    } else {
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(what, "MENU") == 0) {
                draw_menu();
            } else if (std::strcmp(what, "MAINT") == 0) {
                push_key(KEY_WORD_ESC);
                maintenance(config_path);
            } else if (std::strcmp(what, "HELP") == 0) {
                push_key(KEY_WORD_ESC);
                help_show();
            } else if (std::strcmp(what, "EXIT") == 0) {
                push_key(KEY_WORD_N);
                confirm_exit();
            } else if (std::strcmp(what, "INDEX") == 0) {
                help_load("");
                help_load(argv[3]);
            } else if (std::strcmp(what, "PEAK") == 0) {
                draw_menu();
                static const uint16_t VISIT[] = {KEY_WORD_F1, KEY_WORD_ESC, KEY_WORD_A,
                                                 KEY_WORD_F1, KEY_WORD_ESC, KEY_WORD_F2,
                                                 KEY_WORD_ESC};
                for (uint16_t key : VISIT) push_key(key);
                maintenance(config_path);
            } else {
                retrace_waits();
            }
        }
    }
    uint32_t spent = ticks() - start;
    scr_clear();
    long hundredths = long(double(spent) * MS_PER_TICK * 100.0 / n);
    char line[96];
    if (std::strcmp(what, "PEAK") == 0 || std::strcmp(what, "STACK") == 0)
        std::snprintf(line, sizeof line,
                      "%s %s: %ld.%02ld ms each, heap %u bytes, stack %u bytes\r\n", what, argv[2],
                      hundredths / 100, hundredths % 100, unsigned(heap_peak()),
                      unsigned(stack_peak()));
    else
        std::snprintf(line, sizeof line, "%s %s%s%s: %ld ticks, %ld.%02ld ms each, mode %d\r\n",
                      what, argv[2], argc == 4 ? " " : "", argc == 4 ? argv[3] : "", long(spent),
                      hundredths / 100, hundredths % 100, scr_mono ? 7 : 3);
    record(line);
    return 0;
}
