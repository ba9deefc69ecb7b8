// Splitting a DOS path into its parts and merging them again. Portable:
// both platforms build it.
#include <cstring>

#include "dos/dos.h"
#include "dos/dos_error.h"

namespace {

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

// Copies `len` bytes of `text` and a NUL into `out`, when there is one.
void copy_part(const char* text, size_t len, char* out) {
    if (!out) return;
    std::memcpy(out, text, len);
    out[len] = '\0';
}

}  // namespace

// The outputs are emptied first, so a null path or an overlong part leaves them as empty strings;
// a null output is skipped. Separators stay with the directory and the dot with the extension:
// "C:\A.B\X.TXT" gives "C:", "\A.B\", "X" and ".TXT".
int dos_fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
    copy_part("", 0, drive);
    copy_part("", 0, dir);
    copy_part("", 0, name);
    copy_part("", 0, ext);
    if (!path) return 0;
    while (*path == ' ' || *path == '\t') ++path;
    const char* p = path;
    size_t drive_len = 0;
    if (p[0] != '\0' && p[1] == ':') drive_len = 2;
    p += drive_len;
    const char* name_start = p;
    for (const char* q = p; *q; ++q)
        if (is_sep(*q)) name_start = q + 1;
    const char* end = name_start + std::strlen(name_start);
    // The search starts at the name, so a dot in a directory does not count, and the last dot
    // wins: "A.B.C" gives "A.B" and ".C". With no dot the extension is empty.
    const char* dot = end;
    for (const char* q = name_start; q < end; ++q)
        if (*q == '.') dot = q;
    size_t dir_len = size_t(name_start - p);
    size_t name_len = size_t(dot - name_start);
    size_t ext_len = size_t(end - dot);
    const size_t limit = DOS_PATH_MAX;
    // Tested before the copies; the longest part accepted has DOS_PATH_MAX - 1 characters, which
    // leaves room for its NUL.
    if (dir_len >= limit || name_len >= limit || ext_len >= limit) {
        dos_set_error("path part too long");
        return -1;
    }
    copy_part(path, drive_len, drive);
    copy_part(p, dir_len, dir);
    copy_part(name_start, name_len, name);
    copy_part(dot, ext_len, ext);
    return 0;
}

int dos_fnmerge(char* out, size_t size, const char* drive, const char* dir, const char* name,
                const char* ext) {
    if (!out || size == 0) {
        dos_set_error("merged path too long");
        return -1;
    }
    size_t len = 0;
    bool fits = true;
    // The >= keeps a byte for the NUL: with size 4, "ABC" fits and "ABCD" does not. Once a part
    // fails the later ones are skipped, so nothing is appended after a gap.
    auto add = [&](const char* text, size_t n) {
        if (!fits || len + n >= size) {
            fits = false;
            return;
        }
        std::memcpy(out + len, text, n);
        len += n;
    };
    if (drive && drive[0]) {
        size_t n = std::strlen(drive);
        add(drive, n);
        // Added only when missing, so parts that came from dos_fnsplit merge without a doubled
        // colon.
        if (drive[n - 1] != ':') add(":", 1);
    }
    if (dir && dir[0]) {
        size_t n = std::strlen(dir);
        add(dir, n);
        if (!is_sep(dir[n - 1])) add("\\", 1);
    }
    if (name) add(name, std::strlen(name));
    if (ext && ext[0]) {
        if (ext[0] != '.') add(".", 1);
        add(ext, std::strlen(ext));
    }
    if (!fits) {
        out[0] = '\0';
        dos_set_error("merged path too long");
        return -1;
    }
    out[len] = '\0';
    return 0;
}

bool dos_is_printer_name(const char* path) {
    if (!path) return false;
    size_t n = std::strlen(path);
    if (n == 4 && path[3] == ':') n = 3;
    if (n != 3) return false;
    const char* const prn = "PRN";
    for (size_t i = 0; i < 3; ++i)
        if (ascii_upper(path[i]) != prn[i]) return false;
    return true;
}
