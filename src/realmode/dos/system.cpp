// Date, the environment and running COMSPEC through INT 21h.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/textmode.h"
#include "realmode/crt/crt.h"
#include "realmode/dos/dos_call.h"

// Answers date and environment requests and runs commands through the command interpreter.
// dos_getenv looks in a small cache first, then scans the environment block with far reads and
// keeps a heap copy of what it finds. dos_run_comspec gets the interpreter's path that way, builds
// the command tail and parameter block in static memory and starts it with rm_exec. A failed start
// becomes an error text; after a successful one DOS is asked for the child's exit code.
extern "C" int rm_exec(const char* program, void* param_block);

namespace {

// EXEC's parameter block: environment segment and three far pointers.
struct __attribute__((packed)) ExecBlock {
    // A segment of 0 gives the child a copy of this program's environment.
    uint16_t env;
    uint16_t tail_off, tail_seg;
    uint16_t fcb1_off, fcb1_seg;
    uint16_t fcb2_off, fcb2_seg;
};

constexpr int CACHED_NAMES = 8;
constexpr size_t VALUE_MAX = 128;

// Values are copied into the program's segment once; their pointers stay
// valid until the program ends.
struct CachedValue {
    // Holds 15 characters and the terminator; dos_getenv turns longer names away before copying.
    char name[16];
    char* value;  // null: unset
};
CachedValue cache[CACHED_NAMES];
int cached = 0;

// The value of `name` in the environment block, copied into `out`; false
// when unset.
bool lookup(const char* name, char* out, size_t size) {
    // The word at 2Ch of the program segment prefix is the environment's segment. In the tiny
    // model the prefix begins the program's own segment.
    uint16_t env = peek(rmdos::own_segment(), 0x2C);
    if (env == 0) return false;
    size_t len = std::strlen(name);
    uint16_t off = 0;
    // The block is a row of zero-terminated strings closed by an empty one; the offset limit ends
    // the scan if that is not found.
    while (off < 0x7FF0 && peekb(env, off) != 0) {
        bool match = true;
        for (size_t i = 0; i < len && match; ++i)
            match = peekb(env, uint16_t(off + i)) == uint8_t(name[i]);
        // The name must be followed directly by the equals sign, so that PATH does not match
        // "PATHEXT=".
        if (match && peekb(env, uint16_t(off + len)) == '=') {
            uint16_t v = uint16_t(off + len + 1);
            size_t n = 0;
            // The room check comes first and keeps a byte for the terminator: a 128-byte buffer
            // takes 127 characters, and the rest is cut off.
            for (uint8_t c; n + 1 < size && (c = peekb(env, v)) != 0; ++v) out[n++] = char(c);
            out[n] = '\0';
            return true;
        }
        while (off < 0x7FF0 && peekb(env, off) != 0) ++off;
        // Steps over the terminator to the next string, or to the empty one that ends the loop.
        ++off;
    }
    return false;
}

}  // namespace

void dos_getdate(int* year, int* month, int* day) {
    REGS r{};
    r.ax = reg_word(rmdos::DOS_GET_DATE, 0);
    rmdos::call(r);
    *year = r.cx;
    *month = reg_hi(r.dx);
    *day = reg_lo(r.dx);
}

const char* dos_getenv(const char* name) {
    if (!name || std::strlen(name) >= sizeof cache[0].name) return nullptr;
    // An entry with a null value also counts as a hit, so a name found unset is not searched for
    // again.
    for (int i = 0; i < cached; ++i)
        if (std::strcmp(cache[i].name, name) == 0) return cache[i].value;
    char value[VALUE_MAX];
    bool found = lookup(name, value, sizeof value);
    char* copy = nullptr;
    if (found) {
        copy = static_cast<char*>(std::malloc(std::strlen(value) + 1));
        // Returns before the cache is touched, so that a lack of memory is not remembered as unset
        // and a later call tries again.
        if (!copy) return nullptr;
        std::strcpy(copy, value);
    }
    if (cached < CACHED_NAMES) {
        std::strcpy(cache[cached].name, name);
        cache[cached].value = copy;
        ++cached;
    }
    return copy;
}

namespace {

// EXEC's error codes, as the user reads them.
const char* exec_reason(uint16_t code) {
    switch (code) {
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 8:
            return "not enough memory";
        case 10:
            return "bad environment";
        case 11:
            return "bad program format";
        default:
            // No wording for this code; the caller then prints its number.
            return nullptr;
    }
}

}  // namespace

int dos_run_comspec(const char* command) {
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec) {
        dos_set_error("COMSPEC is not set");
        return -1;
    }
    if (!comspec[0]) {
        dos_set_error("COMSPEC is empty");
        return -1;
    }
    if (!command) return -1;
    // The command tail: a length byte, " /C command", a CR; 126 bytes at most.
    static char tail[128];
    size_t n = std::strlen(command);
    if (n + 4 > 126) {
        dos_set_error("the command is too long");
        return -1;
    }
    std::memcpy(tail + 1, " /C ", 4);
    std::memcpy(tail + 5, command, n);
    tail[0] = char(n + 4);
    tail[n + 5] = TEXT_CR;
    const uint16_t seg = rmdos::own_segment();
    static ExecBlock block;
    block = ExecBlock{0, rmdos::near_ptr(tail), seg, 0x5C, seg, 0x6C, seg};
    dos_flush();
    rm_break_for_child(true);
    int error = rm_exec(comspec, &block);
    rm_break_for_child(false);
    if (error != 0) {
        static char reason[VALUE_MAX + 40];
        if (const char* why = exec_reason(uint16_t(error)))
            std::snprintf(reason, sizeof reason, "COMSPEC=%s: %s", comspec, why);
        else
            std::snprintf(reason, sizeof reason, "COMSPEC=%s: DOS error %d", comspec, error);
        dos_set_error(reason);
        return -1;
    }
    REGS r{};
    r.ax = reg_word(rmdos::DOS_CHILD_STATUS, 0);
    rmdos::call(r);
    return reg_lo(r.ax);
}

// COMMAND.COM gives no status worth a pause.
bool dos_show_failed_status(int) {
    return false;
}

void dos_note_after_commands(const char* text) {
    dos_puts(text);
}

bool dos_help_switch(const char* arg) {
    return std::strcmp(arg, "/?") == 0;
}

void dos_note_missing_menu(const char*) {}

// A DOS program is never ended by a hang-up: nothing is left to tell.
void dos_note_at_end(const char*, ...) {}
