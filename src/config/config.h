// The menu configuration file: a 1505-byte record, byte for byte.
#pragma once

#include <cstddef>

constexpr int CONFIG_SIZE = 1505;
constexpr int ENTRY_COUNT = 16;
// Every screen and the label show the entries in two columns of eight:
// entry k in column k / 8, on line k % 8 of it.
constexpr int ENTRY_COLUMN_LENGTH = ENTRY_COUNT / 2;
constexpr int entry_column(int k) {
    return k / ENTRY_COLUMN_LENGTH;
}
constexpr int entry_line(int k) {
    return k % ENTRY_COLUMN_LENGTH;
}
constexpr int DESC_SIZE = 31;
constexpr int COMMAND_SIZE = 61;
constexpr int TITLE_SIZE = 31;

struct MenuEntry {
    char desc[DESC_SIZE];
    char command[COMMAND_SIZE];
};

struct MenuConfig {
    MenuEntry entries[ENTRY_COUNT];
    char disk_title[TITLE_SIZE];
    char marker[2];
};

static_assert(sizeof(MenuEntry) == 92);
static_assert(offsetof(MenuEntry, command) == 31);
static_assert(sizeof(MenuConfig) == CONFIG_SIZE);
static_assert(offsetof(MenuConfig, disk_title) == 1472);
static_assert(offsetof(MenuConfig, marker) == 1503);

// A text of the record runs to its NUL, or to the longest a field of `width`
// bytes holds (width - 1) when it has none.
constexpr size_t config_text_max(size_t width) {
    return width - 1;
}
size_t config_text_len(const char* field, size_t width);
// The text as a NUL-ended copy; out holds width bytes.
void config_text(const char* field, size_t width, char* out);
// 1 when a text of the record can hold the byte: the file's text-mode rule
// would drop a CR, and LF (written as CR LF) or ^Z would shift or cut the
// record on the next read.
bool config_storable(char c);
// 1 when the record carries its marker ('@' and a NUL).
bool config_valid(const MenuConfig* record);
// The record a program sees when it reads a file of these bytes by the
// text-mode rule; bytes of the record it does not reach keep their contents.
void config_decode(const char* file, size_t size, MenuConfig* record);

// Loads and checks; an invalid record ends the program (exit code 1). A file
// that cannot be opened leaves the record as it was.
void load_config(const char* path, MenuConfig* record);

// Outcomes of loading for update and of writing back, and the few words
// that name each one when a write-back does not go through (a line feed
// that cannot be stored is named with its text: config_unstorable_text).
constexpr int CONFIG_OK = 0;
constexpr int CONFIG_NOT_FOUND = 1;        // no file by that path
constexpr int CONFIG_DENIED = 2;           // the file may be read, not written: read-only
constexpr int CONFIG_WRITE_PROTECTED = 3;  // the disk may not be written
constexpr int CONFIG_INVALID = 4;          // the marker test failed
constexpr int CONFIG_READ_FAILED = 5;
constexpr int CONFIG_CHANGED = 6;     // the file no longer holds the bytes that were loaded
constexpr int CONFIG_UNSTORABLE = 7;  // a text would spoil the file: config_unstorable_text
constexpr int CONFIG_DISK_FULL = 8;
constexpr int CONFIG_WRITE_FAILED = 9;
constexpr int CONFIG_NO_PERMISSION = 10;  // the file may be neither read nor written
constexpr int CONFIG_OUTCOMES = 11;
inline constexpr const char* CONFIG_CAUSES[CONFIG_OUTCOMES] = {
    "written",                  // CONFIG_OK
    "file not found",           // CONFIG_NOT_FOUND
    "file is read-only",        // CONFIG_DENIED
    "disk is write-protected",  // CONFIG_WRITE_PROTECTED
    "write error",              // CONFIG_INVALID
    "write error",              // CONFIG_READ_FAILED
    "file was changed",         // CONFIG_CHANGED
    "line feed in a text",      // CONFIG_UNSTORABLE
    "disk is full",             // CONFIG_DISK_FULL
    "write error",              // CONFIG_WRITE_FAILED
    "no permission",            // CONFIG_NO_PERMISSION
};

// Opens the file for reading and writing, loads and checks it, and keeps
// which file it is and the bytes it held, for the write-back. Nothing is
// printed; a failure leaves the record's bytes undefined.
int load_config_for_update(const char* path, MenuConfig* record);
// Rewrites the file whole, never making one where there is none: through a
// new file that takes its name where the platform can, else in place. Unless
// `overwrite` is 1, only while it still holds the bytes loaded for update
// (and is still the same file where the platform can tell); never a record
// that would not load again. A write that fails leaves the old bytes: an
// in-place write puts back the bytes it covered.
int write_config(const char* path, const MenuConfig* record, int overwrite);
// Writes the record, as write_config would, to a new file beside `path`
// (never one that exists), for a write-back that did not go through; its
// name goes to `name` (size bytes). A file left part-written says so by
// the outcome.
int write_config_aside(const char* path, const MenuConfig* record, char* name, size_t size);
// The text that made the last write_config return CONFIG_UNSTORABLE: an
// entry's letter, '*' for the disk title, 0 when none can be named.
char config_unstorable_text();
// The message for a failure of load_config_for_update, into out (size
// bytes); the path is written as it stands.
void config_load_message(int result, const char* path, char* out, size_t size);
// Forgets which file was loaded for update (a fresh start, for tests).
void config_forget_loaded();
