// The configuration record's three access operations.
#include "config/config.h"

#include <cstring>

#include "dos/dos.h"
#include "dos/textmode.h"
#include "pc/pc.h"

namespace {

// The file loaded for update, so that the write-back reaches that file only.
DosFileId update_id;
bool update_id_known = false;

// The bytes beyond a text carry no meaning; a line feed, CR or ^Z there
// would only shift the record in the file, so it is stored as a blank.
void blank_rest(char* field, size_t width) {
    for (size_t i = config_text_len(field, width); i < width; ++i)
        if (!config_storable(field[i])) field[i] = ' ';
}

// Whether `bytes`, written by the write rule, are read back by the read rule
// into the same record. A CR or ^Z would be dropped or end the data; each
// line feed costs one of the file bytes a load asks for, so the bytes beyond
// those a load reaches must already be as a fresh record holds them (zero),
// as the marker's NUL is.
bool reads_back(const char* bytes) {
    int file_bytes = 0, stored = 0;
    for (int i = 0; i < CONFIG_SIZE && file_bytes < CONFIG_SIZE; ++i) {
        if (bytes[i] == 13 || bytes[i] == 26) return false;
        if (bytes[i] == 10 && ++file_bytes == CONFIG_SIZE) break;  // its CR
        ++file_bytes;
        ++stored;
    }
    for (int i = stored; i < CONFIG_SIZE; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

void config_forget_loaded() {
    update_id_known = false;
}

void load_config(const char* path, MenuConfig* record) {
    int h = dos_open(path, DOS_READ);
    if (h >= 0) text_read(h, reinterpret_cast<char*>(record), CONFIG_SIZE);
    if (!config_valid(record)) {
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
    if (!config_valid(record)) {
        dos_puts("Invalid configuration file");
        dos_exit(1);
    }
    update_id_known = dos_file_id(h, &update_id) == 0;
    dos_close(h);
}

// The record is written over the file's first bytes. Should that fail, the
// bytes it covered are put back, so the file is never left half-written.
// Nothing is written to a file other than the one loaded for update, nor a
// record that would not load again.
void write_config(const char* path, const MenuConfig* record) {
    int h = dos_open(path, DOS_READWRITE);
    if (h < 0) {
        dos_puts(" UPDATE CONFIG: QUARLO.CFG FILE NOT FOUND");
        dos_exit(1);
    }
    DosFileId id;
    if (update_id_known &&
        (dos_file_id(h, &id) != 0 || id.volume != update_id.volume || id.file != update_id.file)) {
        dos_close(h);
        dos_printf(" UPDATE CONFIG: %s IS NO LONGER THE FILE THAT WAS LOADED", path);
        dos_exit(1);
    }
    static MenuConfig out;
    std::memcpy(&out, record, CONFIG_SIZE);
    for (MenuEntry& e : out.entries) {
        blank_rest(e.desc, DESC_SIZE);
        blank_rest(e.command, COMMAND_SIZE);
    }
    blank_rest(out.disk_title, TITLE_SIZE);
    const char* bytes = reinterpret_cast<const char*>(&out);
    if (!reads_back(bytes)) {
        dos_close(h);
        dos_printf(" UPDATE CONFIG: %s NOT WRITTEN: A LINE FEED, CR OR ^Z IN A TEXT WOULD SPOIL IT",
                   path);
        dos_exit(1);
    }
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
