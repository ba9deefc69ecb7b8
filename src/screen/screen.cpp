// Video and keyboard primitives over the BIOS, video memory and port 3DAh.
#include "screen/screen.h"

#include "dos/dos.h"
#include "pc/pc.h"

int16_t scr_mono = 0;
uint16_t scr_segment = 0;
int16_t scr_attr = 0;
uint8_t scr_clear_attr = 7;
int16_t kbd_hot_key = 0;
void (*kbd_hot_handler)() = nullptr;
int16_t kbd_in_hot_handler = 0;

namespace {

REGS regs;  // shared register record of the BIOS requests

constexpr uint16_t CGA_STATUS_PORT = 0x3DA;

void video_call() {
    int86(INT_VIDEO, &regs, &regs);
}

// Waits for the start of a fresh horizontal retrace.
void wait_retrace() {
    while (inportb(CGA_STATUS_PORT) & 1) {
    }
    while (!(inportb(CGA_STATUS_PORT) & 1)) {
    }
}

}  // namespace

void scr_gotoxy(int col, int row) {
    regs.ax = 0x0200;
    regs.bx = 0;
    regs.dx = reg_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
    video_call();
}

void scr_getxy(int16_t* col, int16_t* row) {
    regs.ax = 0x0300;
    regs.bx = 0;
    video_call();
    *col = reg_lo(regs.dx);
    *row = reg_hi(regs.dx);
}

void scr_set_cursor(uint16_t shape) {
    regs.ax = 0x0100;
    regs.cx = shape;
    video_call();
}

int16_t scr_hide_cursor() {
    regs.ax = 0x0300;
    regs.bx = 0;
    video_call();
    uint16_t old = regs.cx;
    scr_set_cursor(CURSOR_OFF);
    return static_cast<int16_t>(old);
}

void scr_clear() {
    scr_gotoxy(0, 0);
    regs.ax = reg_word(0x09, ' ');
    regs.bx = scr_clear_attr;
    regs.cx = 2000;
    video_call();
}

int16_t scr_video_mode() {
    regs.ax = 0x0F00;
    video_call();
    return reg_lo(regs.ax);
}

void scr_detect() {
    scr_mono = scr_video_mode() == MODE_MONO_TEXT ? 1 : 0;
    scr_segment = scr_mono ? SEG_MONO_TEXT : SEG_COLOUR_TEXT;
}

void vid_poke(uint16_t segment, uint16_t offset, uint16_t cell) {
    if (segment == SEG_MONO_TEXT) {
        poke(segment, offset, cell);
        return;
    }
    wait_retrace();
    pokeb(segment, offset, reg_lo(cell));
    wait_retrace();
    pokeb(segment, static_cast<uint16_t>(offset + 1), reg_hi(cell));
}

uint16_t vid_peek(uint16_t segment, uint16_t offset) {
    if (segment == SEG_MONO_TEXT) return peek(segment, offset);
    wait_retrace();
    uint8_t ch = peekb(segment, offset);
    wait_retrace();
    uint8_t attr = peekb(segment, static_cast<uint16_t>(offset + 1));
    return reg_word(attr, ch);
}

void scr_set_attr(int fg, int bg, int extra) {
    if (scr_mono == 1) {
        if (fg != 0) fg = 7;
        if (bg != 7) bg = 0;
    }
    scr_attr = static_cast<int16_t>((bg << 4) | fg | extra);
}

void scr_putc_at(int col, int row, int ch) {
    uint16_t cell = static_cast<uint16_t>(((scr_attr & 0xFF) << 8) | (ch & 0xFF));
    vid_poke(scr_segment, static_cast<uint16_t>(row * ROW_BYTES + col * 2), cell);
}

void scr_puts_at(const char* text, int col, int row) {
    for (; *text; ++text, ++col) scr_putc_at(col, row, static_cast<unsigned char>(*text));
}

int16_t kbd_getkey() {
    for (;;) {
        REGS k;
        for (;;) {
            k.ax = 0x0100;
            k.flags = 0;
            int86(INT_KEYBOARD, &k, &k);
            if (!(k.flags & FLAG_ZERO)) break;
            REGS idle{};
            int86(INT_IDLE, &idle, &idle);
        }
        k.ax = 0x0000;
        int86(INT_KEYBOARD, &k, &k);
        int16_t key = reg_lo(k.ax)   ? reg_lo(k.ax)
                      : reg_hi(k.ax) ? static_cast<int16_t>(key_scan(reg_hi(k.ax)))
                                     : static_cast<int16_t>(K_NONE);
        if (key == kbd_hot_key && kbd_hot_handler && kbd_in_hot_handler == 0) {
            kbd_in_hot_handler = 1;
            kbd_hot_handler();
            kbd_in_hot_handler = 0;
            continue;
        }
        return key;
    }
}

namespace {

// 1 when a mouse driver answered the reset with a mouse, 0 when none did or
// no driver is installed (a null vector, or one at an IRET), -1 not asked yet.
int16_t mouse_state = -1;

bool mouse_present() {
    if (mouse_state < 0) {
        uint16_t off = peek(0, INT_MOUSE * 4), seg = peek(0, INT_MOUSE * 4 + 2);
        mouse_state = 0;
        if ((off | seg) != 0 && peekb(seg, off) != 0xCF) {
            REGS m{};
            m.ax = MOUSE_RESET;
            int86(INT_MOUSE, &m, &m);
            mouse_state = m.ax == 0xFFFF ? 1 : 0;
        }
    }
    return mouse_state == 1;
}

void mouse_call(uint16_t function, REGS* m) {
    m->ax = function;
    int86(INT_MOUSE, m, m);
}

// The driver's text pointer: the usual one (the cell's colours swapped), or
// one that leaves the cell as it is, for a mouse nobody has touched yet.
bool pointer_touched = false;

void set_pointer(bool visible) {
    REGS m{};
    m.bx = 0;  // drawn into the cell: screen mask, then pointer mask
    m.cx = visible ? 0x77FF : 0xFFFF;
    m.dx = visible ? 0x7700 : 0x0000;
    mouse_call(MOUSE_TEXT_POINTER, &m);
}

}  // namespace

int16_t kbd_getkey_or_click(int16_t (*click)(int col, int row)) {
    if (!click || !mouse_present()) return kbd_getkey();
    REGS m{};
    mouse_call(MOUSE_RELEASES, &m);  // releases before the wait do not count
    mouse_call(MOUSE_STATUS, &m);
    const uint16_t start_x = m.cx, start_y = m.dx;
    set_pointer(pointer_touched);
    mouse_call(MOUSE_SHOW, &m);
    int16_t key = 0;
    for (;;) {
        REGS k{};
        k.ax = 0x0100;
        int86(INT_KEYBOARD, &k, &k);
        const bool key_waiting = !(k.flags & FLAG_ZERO);
        if (!pointer_touched) {
            m = REGS{};
            mouse_call(MOUSE_STATUS, &m);
            if (m.cx != start_x || m.dx != start_y || m.bx != 0) {
                pointer_touched = true;
                set_pointer(true);
            }
        }
        // A click is looked at before a key that came with it: the key stays
        // in the buffer, while the click would be forgotten by the next wait.
        m = REGS{};
        m.bx = 0;  // the left button
        mouse_call(MOUSE_RELEASES, &m);
        if (m.bx != 0) {
            key = click(m.cx / 8, m.dx / 8);
            if (key) break;
        }
        if (key_waiting) break;
        REGS idle{};
        int86(INT_IDLE, &idle, &idle);
    }
    mouse_call(MOUSE_HIDE, &m);
    return key ? key : kbd_getkey();
}

int16_t kbd_yes_no() {
    for (;;) {
        const int key = ascii_upper(kbd_getkey());
        if (key == 'Y') return 1;
        if (key == 'N') return 0;
    }
}

int16_t kbd_scroll_lock() {
    regs.ax = 0x0200;
    int86(INT_KEYBOARD, &regs, &regs);
    return static_cast<int16_t>(reg_lo(regs.ax) & 0x10);
}
