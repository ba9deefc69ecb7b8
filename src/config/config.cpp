// The configuration record's three access operations.
#include "config/config.h"

#include <cstring>

#include "dos/dos.h"
#include "dos/textmode.h"
#include "pc/pc.h"

namespace {

bool record_valid(const MenuConfig* record) {
    return record->marker[0] == '@' && record->marker[1] == '\0';
}

}  // namespace

size_t config_text_len(const char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    return n;
}

void load_config(const char* path, MenuConfig* record) {
    int h = dos_open(path, DOS_READ);
    if (h >= 0) text_read(h, reinterpret_cast<char*>(record), CONFIG_SIZE);
    if (!record_valid(record)) {
        dos_puts("Invalid config file.\n");
        dos_printf("File=%s\n", path);
        dos_puts("Restore this file from a backup or use correct file.\n");
        dos_exit(1);
    }
    if (h >= 0) dos_close(h);
}

void load_config_for_update(const char* path, MenuConfig* record) {
    int h = path ? dos_open(path, DOS_READWRITE) : -1;
    if (h < 0) {
        dos_printf(" %s FILE NOT FOUND", path ? path : "(null)");
        dos_exit(1);
    }
    text_read(h, reinterpret_cast<char*>(record), CONFIG_SIZE);
    if (!record_valid(record)) {
        dos_puts("Invalid configuration file");
        dos_exit(1);
    }
    dos_close(h);
}

// The record is written over the file's first bytes. Should that fail, the
// bytes it covered are put back, so the file is never left half-written.
void write_config(const char* path, const MenuConfig* record) {
    int h = dos_open(path, DOS_READWRITE);
    if (h < 0) {
        dos_puts(" UPDATE CONFIG: QUARLO.CFG FILE NOT FOUND");
        dos_exit(1);
    }
    const char* bytes = reinterpret_cast<const char*>(record);
    size_t out_len = CONFIG_SIZE;
    for (int i = 0; i < CONFIG_SIZE; ++i)
        if (bytes[i] == '\n') ++out_len;

    static char original[2 * CONFIG_SIZE];
    const long old_size = dos_seek(h, 0, DOS_SEEK_END);
    long had =
        old_size >= 0 && dos_seek(h, 0, DOS_SEEK_SET) == 0 ? dos_read(h, original, out_len) : -1;
    hold_signals(1);
    bool ok = had >= 0 && dos_seek(h, 0, DOS_SEEK_SET) == 0 &&
              text_write(h, bytes, CONFIG_SIZE) == CONFIG_SIZE && dos_commit(h) == 0;
    if (!ok && had >= 0 && dos_seek(h, 0, DOS_SEEK_SET) == 0) {
        if (had > 0) dos_write(h, original, static_cast<size_t>(had));
        // A write that failed part way may have lengthened the file.
        dos_chsize(h, old_size);
        dos_commit(h);
    }
    if (dos_close(h) != 0) ok = false;
    hold_signals(0);
    if (!ok) {
        dos_printf(" UPDATE CONFIG: %s WRITE FAILED", path);
        dos_exit(1);
    }
}
