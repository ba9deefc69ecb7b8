// Test support: a fresh headless PC in-process, and real programs run
// headless with a key script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/settings.h"

namespace qt {

// A fresh hosted PC: memory cleared, BIOS data area filled, video mode 3 (7
// when mono), headless display, no keys. `settings` replaces the machine
// settings (default: built-in defaults, headless); DOS starts afresh on
// those drives, on drive C at its root.
void reset_pc(bool mono = false, const pc::Settings* settings = nullptr);
// Queues BIOS key words given as a key script ("ab<F1><Esc>").
void push_keys(const std::string& script);

struct Dump {
    std::string label;
    uint8_t ch[25][80] = {};
    uint8_t attr[25][80] = {};
    int cur_col = 0, cur_row = 0;
    uint16_t shape = 0;
    int mode = 0;
    // The row's characters as code page 437 bytes.
    std::string row_text(int row) const;
    // `count` characters from (col, row).
    std::string text_at(int col, int row, int count) const;
    bool operator==(const Dump& other) const;
};
// The screen of the in-process PC.
Dump screen();

// Columns col .. col + width - 1 of rows row .. row + height - 1.
struct Area {
    int col = 0, row = 0, width = 80, height = 25;
};
// The characters of an area as a picture to compare with a literal block: a
// line break, then every row in UTF-8 (code page 437 glyphs) and a line
// break. Blanks at the end of a row are left out.
std::string picture(const Dump& d, Area area = {});
// The attributes of the same cells, one letter a cell: the legend "1E=y 07=."
// maps 1Eh to 'y' and 07h to '.'; an attribute it lacks shows as '?'.
std::string colours(const Dump& d, const std::string& legend, Area area = {});
// EXPECT_PICTURE(actual, expected): on a difference, the rows that differ
// side by side and the whole actual picture, ready to paste.
::testing::AssertionResult same_picture(const char* actual_text, const char* expected_text,
                                        const std::string& actual, const std::string& expected);
#define EXPECT_PICTURE(actual, expected) EXPECT_PRED_FORMAT2(::qt::same_picture, actual, expected)

struct RunSpec {
    std::string program;  // name in the build's bin folder
    std::vector<std::string> args;
    std::string keys;  // headless key script
    std::string cwd;   // empty: a fresh temporary folder
    std::string stdin_text;
    std::string ini_extra;  // more lines for the machine settings
    // "NAME=value" sets, "NAME" unsets. QUARLO_PC, NO_COLOR, COMSPEC are
    // cleared before these apply.
    std::vector<std::string> env;
    int timeout_s = 60;
};

struct Run {
    int status = -1;  // exit code, or 128 + signal
    std::string out, err;
    std::vector<Dump> screens;  // every <Snap>, then the final screen
    const Dump& last() const;
};
Run run(const RunSpec& spec);

// A fresh private folder, removed with everything in it at destruction.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// How many files and folders the folder `dir` holds.
int entries_in(const std::string& dir);

// The menu file's layout as the tests know it, apart from the programs' own
// constants: 16 entries of 92 bytes (a 31-byte description, then a 61-byte
// command), the 31-byte title at 1472, the '@' marker at 1503 and a zero at
// 1504: the 1505 bytes a load reads.
constexpr size_t RECORD_SIZE = 1505, ENTRY_SIZE = 92, DESC_WIDTH = 31, CMD_WIDTH = 61,
                 TITLE_OFF = 1472, TITLE_WIDTH = 31, MARKER_OFF = 1503;
constexpr size_t desc_off(char letter) {
    return size_t(letter - 'A') * ENTRY_SIZE;
}
constexpr size_t cmd_off(char letter) {
    return desc_off(letter) + DESC_WIDTH;
}

// A valid 1505-byte configuration image: all zero but the marker.
std::string valid_config();
// What a first load of a file holds: its first 1505 bytes by the read rule
// (CR dropped, ^Z ends the data) in a zero record.
std::string first_load(const std::string& file);
// The record has its marker and the zero after it.
bool has_marker(const std::string& record);
// Sets entry `letter` ('A'..'P') or the title ('*') in an image.
void set_text(std::string& image, char letter, const std::string& desc,
              const std::string& command = "");

// The build's program `program` (an absolute path: that file).
std::string bin(const std::string& program);

// The SigBlk and SigIgn lines of /proc/PID/status for a child that starts
// with no signal blocked or ignored, as far as a program can make it so: the
// C library refuses to change its own signals (32 to SIGRTMIN - 1), which
// stay ignored where this test inherited them ignored (GNU make does that).
std::string clean_signal_status();

}  // namespace qt
