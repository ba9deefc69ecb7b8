// Standard input and output. While the screen is on the terminal, output
// goes into video memory as BIOS teletype output; otherwise to descriptor 1.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/text_stream.h"
#include "dos/textmode.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/session.h"
#include "pc/settings.h"

namespace dos {

const size_t TEXT_BUFFER_SIZE = 4096;

namespace {

constexpr size_t OUT_LIMIT = 4096;  // buffered bytes before they go out
constexpr char BEL = 7;

std::string pending;  // bytes for descriptor 1 not yet written
TextStream input;
std::string exit_note;  // for standard error once the terminal is given back

bool on_screen() {
    if (!pc::display_started()) return false;
    pc::Backend* b = pc::backend();
    return b && b->owns_stdout();
}

void teletype(char ch) {
    REGS r{};
    r.ax = reg_word(0x0E, static_cast<uint8_t>(ch));
    r.bx = 0;
    int86(INT_VIDEO, &r, &r);
}

void to_screen(const char* bytes, size_t count) {
    size_t run = 0;  // start of the bytes not yet noted
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == BEL) {
            if (i > run) pc::console_note(bytes + run, i - run);
            run = i + 1;
            pc::backend()->beep();
            continue;
        }
        // Standard output is a text stream: LF reaches the console as CR LF.
        if (bytes[i] == TEXT_LF) teletype(TEXT_CR);
        teletype(bytes[i]);
    }
    if (count > run) pc::console_note(bytes + run, count - run);
}

void flush_at_exit() {
    dos_flush();
}

// `format` with `args` into `out`, as vsnprintf makes it; false (and `out`
// as it was) when it cannot be made.
bool format_into(std::string& out, const char* format, va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, again);
    va_end(again);
    if (n < 0) return false;
    if (size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
        return true;
    }
    out.assign(size_t(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return true;
}

}  // namespace

void console_start() {
    static bool started = false;
    if (started) return;
    started = true;
    pc::set_console_flush(dos_flush);
    std::atexit(flush_at_exit);
}

void reset_console() {
    pending.clear();
    input.detach();
}

}  // namespace dos

using namespace dos;

void dos_flush() {
    if (pending.empty()) return;
    std::string out;
    out.swap(pending);
    pc::write_all(1, out.data(), out.size());  // nowhere else to put them: dropped
}

void dos_write_stdout(const char* bytes, size_t count) {
    console_start();
    if (!bytes || count == 0) return;
    if (on_screen()) {
        // Bytes buffered before the screen came up join the screen output,
        // never the terminal the display has taken.
        if (!pending.empty()) {
            std::string early;
            early.swap(pending);
            to_screen(early.data(), early.size());
        }
        to_screen(bytes, count);
        return;
    }
    pending.append(bytes, count);
    if (pending.size() >= OUT_LIMIT) dos_flush();
}

void dos_putc(int ch) {
    char c = static_cast<char>(ch);
    dos_write_stdout(&c, 1);
}

void dos_puts(const char* text) {
    if (!text) return;
    size_t n = 0;
    while (text[n]) ++n;
    dos_write_stdout(text, n);
}

int dos_printf(const char* format, ...) {
    if (!format) return -1;
    std::string text;
    va_list args;
    va_start(args, format);
    const bool made = format_into(text, format, args);
    va_end(args);
    if (!made) return -1;
    dos_write_stdout(text.data(), text.size());
    return int(text.size());
}

int dos_getchar() {
    boot();
    dos_flush();
    if (!input.attached()) input.attach(0);
    return input.getc();
}

// The hosted DOS fails a call at once and asks nothing.
bool dos_asked_on_screen() {
    return false;
}

void dos_exit(int code) {
    console_start();
    dos_flush();
    // A printer table change that is lost for every later program fails
    // the program.
    if (!pc::shutdown() && code == 0) code = 1;
    if (!exit_note.empty()) pc::write_all(2, exit_note.data(), exit_note.size());
    std::exit(code);
}

bool dos_help_switch(const char*) {
    return false;
}

namespace {

// `text` as one word for the shell.
std::string shell_word(const std::string& text) {
    if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789_./+-,:") == std::string::npos)
        return text;
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The example menu an installed copy keeps in its share folder; "" when
// there is none.
std::string installed_examples() {
    const std::string examples = dos::share_folder();
    struct stat st {};
    return !examples.empty() && ::stat((examples + "/QUARLO.CFG").c_str(), &st) == 0 ? examples
                                                                                     : "";
}

}  // namespace

std::string dos::share_folder() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string dir(self, size_t(n));
    for (int up = 0; up < 2; ++up) {
        size_t slash = dir.rfind('/');
        if (slash == std::string::npos) return "";
        dir.erase(slash);
    }
    return dir + "/share/quarlodeck";
}

void dos_note_at_end(const char* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    format_into(line, format, args);
    va_end(args);
    pc::note_after_end("quarlodeck: " + line + "\n");
    if (pc::settings().log_runs) pc::system_log(line);
}

void dos_note_missing_menu(const char* path) {
    char host[4096];
    if (!path || dos_host_path(path, host, sizeof host) != 0) return;
    struct stat st {};
    if (::lstat(host, &st) == 0 || errno != ENOENT) return;
    exit_note = "quarlodeck: there is no menu file " + std::string(host) +
                "; make one with: quarcfg new " + shell_word(host);
    std::string examples = installed_examples();
    if (!examples.empty()) exit_note += " (or copy the example menu from " + examples + ")";
    exit_note += "\n";
}
