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
void load_config_for_update(const char* path, MenuConfig* record);
// Rewrites the file in place; a failed open or write ends the program with
// a message and exit code 1. After load_config_for_update only the file it
// loaded is written, and never a record that would not load again.
void write_config(const char* path, const MenuConfig* record);
// Forgets which file was loaded for update (a fresh start, for tests).
void config_forget_loaded();
