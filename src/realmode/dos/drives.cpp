// Drives and directories through INT 21h, and the reason of the last failure.
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "realmode/dos/dos_call.h"

namespace {

char last_error[96];

}  // namespace

void dos_set_error(const char* text) {
    std::snprintf(last_error, sizeof last_error, "%s", text);
}

void rmdos::note_failure(const char* what, uint16_t code) {
    // A long path is cut to fit the buffer, and the error number at the end is what gets lost
    // first.
    std::snprintf(last_error, sizeof last_error, "%s: DOS error %u", what, unsigned(code));
}

const char* dos_last_error() {
    return last_error;
}

uint16_t rmdos::last_code = 0;

bool rmdos::call(REGS& r) {
    // Cleared before the interrupt, so that a set flag afterwards belongs to this call and not to
    // an earlier one.
    rm_crit_seen = 0;
    int86(INT_DOS, &r, &r);
    if (r.cflag == 0) return true;
    // Critical code 2 becomes 21. The caller finds the replaced code in r.ax too, since the record
    // serves for input and output.
    if (rm_crit_seen && rm_crit_code < CRIT_CODES) r.ax = uint16_t(CRIT_ERROR_BASE + rm_crit_code);
    // A later success does not clear this; the code stays until dos_take_error fetches it.
    last_code = r.ax;
    return false;
}

int dos_take_error() {
    const int code = rmdos::last_code;
    rmdos::last_code = 0;
    return code;
}

int dos_getdrive() {
    REGS r{};
    r.ax = reg_word(rmdos::DOS_GET_DRIVE, 0);
    rmdos::call(r);
    return reg_lo(r.ax);
}

void dos_setdrive(int drive) {
    if (drive < 0 || drive >= 26) return;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_SELECT_DRIVE, 0);
    // Drives count from 0 for A: here, unlike the directory call below.
    r.dx = uint16_t(drive);
    rmdos::call(r);
}

int dos_getcurdir(int drive, char* buf, size_t size) {
    // Emptied first, so a caller that ignores the -1 still finds a valid string.
    if (buf && size > 0) buf[0] = '\0';
    if (drive < -1 || drive >= 26) return -1;
    char dir[64];
    REGS r{};
    r.ax = reg_word(rmdos::DOS_GET_CWD, 0);
    // This function counts from 1 for A: and takes 0 as the current drive, so -1 asks for the
    // current one and 2 (C:) goes out as 3.
    r.dx = uint16_t(drive + 1);
    r.si = rmdos::near_ptr(dir);
    if (!rmdos::call(r)) return -1;
    dir[sizeof dir - 1] = '\0';
    size_t n = std::strlen(dir);
    // The text needs room for its NUL as well: a 10-character directory takes a size of 11 or
    // more.
    if (!buf || n + 1 > size) return -1;
    std::memcpy(buf, dir, n + 1);
    return 0;
}

int dos_chdir(const char* path) {
    if (!path || !path[0]) return -1;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_CHDIR, 0);
    r.dx = rmdos::near_ptr(path);
    if (rmdos::call(r)) return 0;
    rmdos::note_failure(path, r.ax);
    return -1;
}

// On DOS a path is its own host path.
int dos_host_path(const char* path, char* out, size_t size) {
    if (out && size > 0) out[0] = '\0';
    if (!path || !out) return -1;
    size_t n = std::strlen(path);
    if (n + 1 > size) return -1;
    std::memcpy(out, path, n + 1);
    return 0;
}
