// The configuration record's three access operations.
#include "config/config.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/textmode.h"
#include "pc/pc.h"

namespace {

// What the write-back compares: the file loaded for update (where the
// platform can tell), its length and a 32-bit FNV-1a digest of its bytes,
// the first DIGEST_MAX of them (the write-back touches none past those). A
// record that loads again holds at most one line feed, so a write-back
// covers at most CONFIG_SIZE + 1 bytes of the file; those are kept to be
// put back should the write fail.
constexpr int HEAD_MAX = CONFIG_SIZE + 1;
constexpr long DIGEST_MAX = 65536;
DosFileId update_id;
bool update_id_known = false;
bool loaded_known = false;
long loaded_size;
uint32_t loaded_digest;
char head[HEAD_MAX];
long head_len;

uint32_t digest(uint32_t h, const char* bytes, long len) {
    for (long i = 0; i < len; ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
    return h;
}

// Length, first bytes (into `head`) and digest of the open file; false when
// it cannot be read. Leaves the position at the start.
bool read_file_state(int h, long* size, uint32_t* sum) {
    *size = dos_seek(h, 0, DOS_SEEK_END);
    if (*size < 0 || dos_seek(h, 0, DOS_SEEK_SET) != 0) return false;
    head_len = dos_read(h, head, HEAD_MAX);
    if (head_len < 0) return false;
    uint32_t d = digest(2166136261u, head, head_len);
    char more[256];
    long n = 0;
    for (long at = head_len; at < DIGEST_MAX && (n = dos_read(h, more, sizeof more)) > 0; at += n)
        d = digest(d, more, n);
    *sum = d;
    return n >= 0 && dos_seek(h, 0, DOS_SEEK_SET) == 0;
}

char unstorable_text = 0;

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
        if (bytes[i] == TEXT_CR || bytes[i] == TEXT_EOF) return false;
        if (bytes[i] == TEXT_LF && ++file_bytes == CONFIG_SIZE) break;  // its CR
        ++file_bytes;
        ++stored;
    }
    for (int i = stored; i < CONFIG_SIZE; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

bool text_storable(const char* field, size_t width) {
    const size_t n = config_text_len(field, width);
    for (size_t i = 0; i < n; ++i)
        if (!config_storable(field[i])) return false;
    return true;
}

// The first text that holds a byte the file cannot keep; 0 when none does.
char first_unstorable(const MenuConfig* record) {
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        const MenuEntry& e = record->entries[i];
        if (!text_storable(e.desc, DESC_SIZE) || !text_storable(e.command, COMMAND_SIZE))
            return static_cast<char>('A' + i);
    }
    return text_storable(record->disk_title, TITLE_SIZE) ? 0 : '*';
}

void remember_loaded(int h) {
    loaded_known = read_file_state(h, &loaded_size, &loaded_digest);
    update_id_known = dos_file_id(h, &update_id) == 0;
}

// Whether the open file is still the one loaded for update, with the same
// bytes; `head` then holds its first bytes. Without a load, any file is.
bool still_as_loaded(int h, long* size, bool* readable) {
    uint32_t sum = 0;
    *readable = read_file_state(h, size, &sum);
    if (!*readable) return false;
    if (!loaded_known) return true;
    DosFileId id;
    if (update_id_known &&
        (dos_file_id(h, &id) != 0 || id.volume != update_id.volume || id.file != update_id.file))
        return false;
    return *size == loaded_size && sum == loaded_digest;
}

// Why an open failed, for an update: the file is there but may not be
// written, or not even read, or it is not there at all; `failed` when the
// disk gave an error.
int open_failure(const char* path, int failed) {
    const int code = dos_take_error();
    if (code == DOS_E_DENIED || code == DOS_E_WRITE_PROTECT) {
        const int h = dos_open(path, DOS_READ);
        if (h >= 0) {
            dos_close(h);
            return code == DOS_E_DENIED ? CONFIG_DENIED : CONFIG_WRITE_PROTECTED;
        }
        if (dos_take_error() == DOS_E_DENIED) return CONFIG_NO_PERMISSION;
    }
    return code == DOS_E_GENERAL_FAILURE ? failed : CONFIG_NOT_FOUND;
}

int write_failure() {
    switch (dos_take_error()) {
        case DOS_E_DENIED:
            return CONFIG_DENIED;
        case DOS_E_WRITE_PROTECT:
            return CONFIG_WRITE_PROTECTED;
        case 0:  // fewer bytes than asked: DOS's word for a full disk
        case DOS_E_DISK_FULL:
            return CONFIG_DISK_FULL;
        default:
            return CONFIG_WRITE_FAILED;
    }
}

// The record goes into a new file that takes the file's name once whole.
// The next write-back compares against that file.
int write_through_new(const char* path, int h, int r, const char* bytes) {
    dos_take_error();
    const bool written = text_write(r, bytes, CONFIG_SIZE) == CONFIG_SIZE;
    int result = written ? CONFIG_OK : write_failure();
    if (dos_replace_end(r, h, written) != 0 && written) result = write_failure();
    if (result == CONFIG_OK) {
        const int again = dos_open(path, DOS_READ);
        if (again >= 0) {
            remember_loaded(again);
            dos_close(again);
        }
    }
    return result;
}

// The record is written over the file's first bytes. Should that fail, the
// bytes it covered are put back, so the file is never left half-written.
int write_in_place(int h, const char* bytes, long old_size) {
    const long had = head_len;
    dos_take_error();
    bool ok = text_write(h, bytes, CONFIG_SIZE) == CONFIG_SIZE && dos_commit(h) == 0;
    int result = ok ? CONFIG_OK : write_failure();
    // A write-protected disk took none of it: putting bytes back would only
    // be refused again (each time with DOS's question on the screen).
    if (!ok && result != CONFIG_WRITE_PROTECTED && dos_seek(h, 0, DOS_SEEK_SET) == 0) {
        if (had > 0) dos_write(h, head, static_cast<size_t>(had));
        // A write that failed part way may have lengthened the file.
        dos_chsize(h, old_size);
        dos_commit(h);
    }
    if (ok) remember_loaded(h);  // a second write-back finds the file as written
    return result;
}

}  // namespace

void config_forget_loaded() {
    update_id_known = false;
    loaded_known = false;
}

void load_config(const char* path, MenuConfig* record) {
    int h = dos_open(path, DOS_READ);
    if (h >= 0) text_read(h, reinterpret_cast<char*>(record), CONFIG_SIZE);
    if (!config_valid(record)) {
        if (h < 0) dos_note_missing_menu(path);
        dos_puts("Invalid config file.\n");
        dos_printf("File=%s\n", path);
        dos_puts("Restore this file from a backup or use correct file.\n");
        dos_exit(1);
    }
    if (h >= 0) dos_close(h);
}

int load_config_for_update(const char* path, MenuConfig* record) {
    config_forget_loaded();
    if (path == nullptr) return CONFIG_NOT_FOUND;
    dos_take_error();
    const int h = dos_open(path, DOS_READWRITE);
    if (h < 0) return open_failure(path, CONFIG_READ_FAILED);
    int result = CONFIG_OK;
    if (text_read(h, reinterpret_cast<char*>(record), CONFIG_SIZE) < 0) {
        result = CONFIG_READ_FAILED;
    } else if (!config_valid(record)) {
        result = CONFIG_INVALID;
    } else {
        remember_loaded(h);
    }
    dos_close(h);
    return result;
}

void config_load_message(int result, const char* path, char* out, size_t size) {
    if (path == nullptr) path = "(null)";
    switch (result) {
        case CONFIG_INVALID:
            std::snprintf(out, size, "Invalid configuration file");
            break;
        case CONFIG_DENIED:
            std::snprintf(out, size, " %s CANNOT BE WRITTEN: READ-ONLY OR NO PERMISSION", path);
            break;
        case CONFIG_WRITE_PROTECTED:
            std::snprintf(out, size, " %s CANNOT BE WRITTEN: THE DISK IS WRITE-PROTECTED", path);
            break;
        case CONFIG_READ_FAILED:
            std::snprintf(out, size, " %s CANNOT BE READ", path);
            break;
        case CONFIG_NO_PERMISSION:
            std::snprintf(out, size, " %s CANNOT BE READ: NO PERMISSION", path);
            break;
        default:
            std::snprintf(out, size, " %s FILE NOT FOUND", path);
            break;
    }
}

char config_unstorable_text() {
    return unstorable_text;
}

namespace {

// The bytes a write puts in a file for `record`, or null (and the text
// named for config_unstorable_text) when they would not load again.
const char* storable_bytes(const MenuConfig* record) {
    static MenuConfig out;
    std::memcpy(&out, record, CONFIG_SIZE);
    for (MenuEntry& e : out.entries) {
        blank_rest(e.desc, DESC_SIZE);
        blank_rest(e.command, COMMAND_SIZE);
    }
    blank_rest(out.disk_title, TITLE_SIZE);
    const char* bytes = reinterpret_cast<const char*>(&out);
    unstorable_text = 0;
    if (!reads_back(bytes)) {
        unstorable_text = first_unstorable(&out);
        return nullptr;
    }
    return bytes;
}

}  // namespace

int write_config(const char* path, const MenuConfig* record, int overwrite) {
    const char* bytes = storable_bytes(record);
    if (!bytes) return CONFIG_UNSTORABLE;
    dos_take_error();
    const int h = dos_open(path, DOS_READWRITE);
    if (h < 0) return open_failure(path, CONFIG_WRITE_FAILED);
    long old_size = -1;
    bool readable = false;
    if (!still_as_loaded(h, &old_size, &readable) && (overwrite != 1 || !readable)) {
        dos_close(h);
        return readable ? CONFIG_CHANGED : CONFIG_WRITE_FAILED;
    }
    hold_signals(1);
    const int r = dos_replace_begin(path, h, HEAD_MAX);
    int result = r >= 0 ? write_through_new(path, h, r, bytes) : write_in_place(h, bytes, old_size);
    dos_take_error();
    if (dos_close(h) != 0 && result == CONFIG_OK && r < 0) result = write_failure();
    hold_signals(0);
    return result;
}

int write_config_aside(const char* path, const MenuConfig* record, char* name, size_t size) {
    const char* bytes = storable_bytes(record);
    if (!bytes) return CONFIG_UNSTORABLE;
    dos_take_error();
    const int h = dos_create_beside(path, name, size);
    if (h < 0) return write_failure();
    bool ok = text_write(h, bytes, CONFIG_SIZE) == CONFIG_SIZE && dos_commit(h) == 0;
    int result = ok ? CONFIG_OK : write_failure();
    if (dos_close(h) != 0 && ok) result = write_failure();
    return result;
}
