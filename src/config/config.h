// The menu configuration file: a 1505-byte record, byte for byte.
#pragma once

#include <cstddef>

constexpr int CONFIG_SIZE = 1505;
constexpr int ENTRY_COUNT = 16;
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

// Length of a text of the record, bounded by its field width.
size_t config_text_len(const char* field, size_t width);

// Loads and checks; an invalid record ends the program (exit code 1). A file
// that cannot be opened leaves the record as it was.
void load_config(const char* path, MenuConfig* record);
void load_config_for_update(const char* path, MenuConfig* record);
// Rewrites the file in place; a failed open or write ends the program with
// a message and exit code 1.
void write_config(const char* path, const MenuConfig* record);
