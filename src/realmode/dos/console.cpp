// Standard output on handle 1 (redirectable; on the console it is BIOS
// teletype output at the cursor) and standard input, both text streams.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "dos/text_stream.h"
#include "dos/textmode.h"
#include "pc/bios_data.h"
#include "realmode/crt/crt.h"
#include "realmode/dos/dos_call.h"

namespace dos {

// Streams share the heap with windows: a DOS sector each.
const size_t TEXT_BUFFER_SIZE = 512;

}  // namespace dos

extern "C" uint8_t rm_video_since_output;  // set by int86 at every video call

namespace {

dos::TextStream input;

constexpr uint16_t DEVICE = 0x80, CONSOLE_OUTPUT = 0x02;
constexpr char CRLF[] = {TEXT_CR, TEXT_LF};

int8_t on_console = -1;  // standard output is the console: 1, not: 0, not asked: -1

bool console() {
    if (on_console < 0) {
        REGS r{};
        r.ax = reg_word(rmdos::DOS_IOCTL, 0);
        r.bx = 1;
        on_console =
            rmdos::call(r) && (r.dx & (DEVICE | CONSOLE_OUTPUT)) == (DEVICE | CONSOLE_OUTPUT);
    }
    return on_console == 1;
}

// A message after the screen was drawn starts on a line of its own, not in
// the middle of what the screen left; text that continues the last write,
// or begins with its own line end, does not.
void fresh_line() {
    if (rm_video_since_output && (peek(BDA_SEGMENT, BDA_CURSOR_POS) & 0xFF) != 0)
        dos_write(1, CRLF, 2);
}

}  // namespace

// Standard output is a text stream: LF goes out as CR LF. Written run by
// run rather than through text_write, so that messages still reach the
// screen when the heap is exhausted.
void dos_write_stdout(const char* bytes, size_t count) {
    if (!bytes || count == 0) return;
    if (console() && bytes[0] != TEXT_LF) fresh_line();
    rm_video_since_output = 0;
    size_t run = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != TEXT_LF) continue;
        if (i > run) dos_write(1, bytes + run, i - run);
        dos_write(1, CRLF, 2);
        run = i + 1;
    }
    if (count > run) dos_write(1, bytes + run, count - run);
}

void dos_putc(int ch) {
    char c = char(ch);
    dos_write_stdout(&c, 1);
}

void dos_puts(const char* text) {
    dos_write_stdout(text, std::strlen(text));
}

int dos_printf(const char* format, ...) {
    char local[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n < 0) return n;
    if (size_t(n) < sizeof local) {
        dos_write_stdout(local, size_t(n));
        return n;
    }
    char* big = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!big) {
        dos_write_stdout(local, sizeof local - 1);
        return n;
    }
    va_start(args, format);
    std::vsnprintf(big, size_t(n) + 1, format, args);
    va_end(args);
    dos_write_stdout(big, size_t(n));
    std::free(big);
    return n;
}

int dos_getchar() {
    if (!input.attached() && !input.attach(0)) return -1;
    return input.getc();
}

// Nothing is buffered: every call above writes at once.
void dos_flush() {}

extern "C" volatile uint8_t rm_dos_asked;

bool dos_asked_on_screen() {
    const bool asked = rm_dos_asked != 0;
    rm_dos_asked = 0;
    return asked;
}

extern "C" void rm_leave_screen();

void dos_exit(int code) {
    rm_break_release();
    rm_leave_screen();
    REGS r{};
    r.ax = reg_word(rmdos::DOS_EXIT, uint8_t(code));
    rmdos::call(r);
    for (;;) {
    }
}
