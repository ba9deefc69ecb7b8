// Files through INT 21h: open without creating or truncating, read, write,
// seek, close, commit, and the printer device "prn", which QUARLPRN can turn
// into a file that labels are appended to.
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "pc/bios_data.h"
#include "realmode/dos/dos_call.h"

namespace {

// One DOS read or write moves at most this much.
constexpr size_t CHUNK = 0xFE00;
constexpr uint16_t FILE_NOT_FOUND = 2;
constexpr uint16_t ACCESS_DENIED = 5;
constexpr uint16_t ATTR_DIRECTORY = 0x10;

bool is_device(int handle) {
    REGS r{};
    r.ax = reg_word(rmdos::DOS_IOCTL, 0);
    r.bx = uint16_t(handle);
    return rmdos::call(r) && (r.dx & 0x80);
}

bool is_directory(const char* path) {
    REGS r{};
    r.ax = reg_word(rmdos::DOS_ATTRIBUTES, 0);
    r.dx = rmdos::near_ptr(path);
    return rmdos::call(r) && (r.cx & ATTR_DIRECTORY);
}

// DOS refuses to open a directory as it refuses a file it may not open; a
// directory is no file, as on the hosted PC.
int open_handle(const char* path, int mode, uint16_t* error) {
    REGS r{};
    r.ax = reg_word(rmdos::DOS_OPEN, uint8_t(mode));
    r.dx = rmdos::near_ptr(path);
    if (rmdos::call(r)) return r.ax;
    *error = r.ax;
    if (*error == ACCESS_DENIED) {
        if (is_directory(path)) *error = FILE_NOT_FOUND;
        rmdos::last_code = *error;
    }
    return -1;
}

// The file QUARLPRN names, made when missing, positioned at its end.
int open_printer_file(const char* path) {
    uint16_t error = 0;
    int h = open_handle(path, DOS_WRITE, &error);
    if (h < 0 && error == FILE_NOT_FOUND) {
        REGS r{};
        r.ax = reg_word(rmdos::DOS_CREATE, 0);
        r.cx = 0;
        r.dx = rmdos::near_ptr(path);
        if (rmdos::call(r))
            h = r.ax;
        else
            error = r.ax;
    }
    if (h < 0) {
        rmdos::note_failure(path, error);
        return -1;
    }
    if (dos_seek(h, 0, DOS_SEEK_END) < 0) {
        dos_close(h);
        return -1;
    }
    return h;
}

}  // namespace

int dos_open_shipped(const char* name) {
    return dos_open(name, DOS_READ);
}

int dos_open(const char* path, int mode) {
    if (!path) return -1;
    rm_crit_failed = 0;  // a new attempt: DOS asks again
    if (mode != DOS_READ && mode != DOS_WRITE && mode != DOS_READWRITE) {
        dos_set_error("invalid open mode");
        return -1;
    }
    if (dos_is_printer_name(path)) {
        if (mode == DOS_READ) {
            dos_set_error("the printer device is for writing only");
            return -1;
        }
        const char* file = dos_getenv("QUARLPRN");
        if (file && file[0]) return open_printer_file(file);
        // DOS's PRN reports success whatever the BIOS does with a port of 0.
        if (peek(BDA_SEGMENT, BDA_LPT1) == 0) {
            dos_set_error("no printer port at LPT1");
            return -1;
        }
        path = "PRN";
        mode = DOS_WRITE;
    }
    uint16_t error = 0;
    int h = open_handle(path, mode, &error);
    if (h < 0) {
        rmdos::note_failure(path, error);
        return -1;
    }
    // What is read must be a file: a device (CON, AUX) could stall a reader
    // or feed it without end. Writing only may reach a device.
    if (mode != DOS_WRITE && is_device(h)) {
        dos_close(h);
        dos_set_error("not a regular file");
        return -1;
    }
    return h;
}

long dos_read(int handle, void* buf, size_t count) {
    if (handle < 0 || (!buf && count > 0)) return -1;
    if (count > CHUNK) count = CHUNK;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_READ, 0);
    r.bx = uint16_t(handle);
    r.cx = uint16_t(count);
    r.dx = rmdos::near_ptr(buf);
    if (!rmdos::call(r)) return -1;
    return r.ax;
}

// A write of no bytes would cut the file at its position: never issued.
long dos_write(int handle, const void* buf, size_t count) {
    if (handle < 0 || (!buf && count > 0)) return -1;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < count) {
        size_t chunk = count - done > CHUNK ? CHUNK : count - done;
        REGS r{};
        r.ax = reg_word(rmdos::DOS_WRITE, 0);
        r.bx = uint16_t(handle);
        r.cx = uint16_t(chunk);
        r.dx = rmdos::near_ptr(p + done);
        if (!rmdos::call(r) || r.ax == 0) return done > 0 ? long(done) : -1;
        done += r.ax;
        if (r.ax < chunk) break;  // disk full
    }
    return long(done);
}

long dos_seek(int handle, long offset, int whence) {
    if (handle < 0 || whence < DOS_SEEK_SET || whence > DOS_SEEK_END) return -1;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_SEEK, uint8_t(whence));
    r.bx = uint16_t(handle);
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    if (!rmdos::call(r)) return -1;
    long pos = long((uint32_t(r.dx) << 16) | r.ax);
    return pos < 0 ? -1 : pos;
}

int dos_close(int handle) {
    if (handle < 0) return -1;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_CLOSE, 0);
    r.bx = uint16_t(handle);
    return rmdos::call(r) ? 0 : -1;
}

int dos_commit(int handle) {
    if (handle < 0) return -1;
    if (is_device(handle)) return 0;  // devices have nothing to commit
    REGS r{};
    r.ax = reg_word(rmdos::DOS_COMMIT, 0);
    r.bx = uint16_t(handle);
    if (rmdos::call(r)) return 0;
    return r.ax == 1 ? 0 : -1;  // before DOS 3.3 there is no commit call
}

// DOS sets a file's length by a write of no bytes at that position.
int dos_chsize(int handle, long size) {
    if (handle < 0 || size < 0) return -1;
    long here = dos_seek(handle, 0, DOS_SEEK_CUR);
    if (here < 0 || dos_seek(handle, size, DOS_SEEK_SET) != size) return -1;
    REGS r{};
    r.ax = reg_word(rmdos::DOS_WRITE, 0);
    r.bx = uint16_t(handle);
    r.cx = 0;
    bool ok = rmdos::call(r);
    if (dos_seek(handle, here, DOS_SEEK_SET) < 0) ok = false;
    return ok ? 0 : -1;
}

// DOS keeps no file identity a program can ask for.
int dos_file_id(int /*handle*/, DosFileId* /*id*/) {
    return -1;
}

// Only a hang-up asks for a file beside the menu file, and DOS has none.
int dos_create_beside(const char*, char*, size_t) {
    dos_set_error("no file is made beside another on DOS");
    return -1;
}

// DOS rewrites a file in place: a new file beside it would need the room of
// a second copy on the diskette, and DOS has no rename over a file.
int dos_replace_begin(const char* /*path*/, int /*handle*/, long /*size*/) {
    return -1;
}

int dos_replace_end(int /*replacement*/, int /*handle*/, int /*keep*/) {
    return -1;
}
