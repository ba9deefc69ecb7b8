// Help viewer: topics of a plain text help file shown in a window on F1.
//
// File format (read through the text-mode rule, in chunks of at most 79
// characters, line feed included; each chunk is one line and one row): a
// header line is "<" followed by the 8-character topic name (padded with
// blanks) and, customarily, ">"; the body is every line up to the next line
// that begins with "<". A line beginning with "<end>" ends the index, as does
// the end of the file or the 25th topic.
#pragma once

#include <cstdint>

#include "dos/dos.h"

constexpr int HELP_MAX_TOPICS = 25;
constexpr int HELP_NAME_LEN = 8;
constexpr int HELP_LINE_SIZE = 80;  // a chunk of 79 characters and a NUL
constexpr int HELP_MIN_WIDTH = 18;
// Bytes of a help file the index reads at most: the rest is not indexed.
constexpr long HELP_INDEX_MAX = 1L << 20;

struct HelpTopic {
    char name[HELP_NAME_LEN + 1];
    int16_t height;  // 3 + body lines: frame rows and the closing line
    int16_t width;   // largest of 18 and every body line's length + 2
    int32_t offset;  // stream position of the first body line
};

extern HelpTopic help_topics[HELP_MAX_TOPICS];
extern int16_t help_count;    // topics indexed
extern int16_t help_current;  // topic of the current field; help_count: none
extern int help_file;         // text stream of the help file, -1 when none
extern char help_file_name[DOS_PATH_MAX];
extern int16_t help_win_col;
extern int16_t help_win_row;

// Called by F1 instead of a topic when the help file could not be opened
// (dos_open_shipped); null: F1 does nothing then.
extern void (*help_missing_handler)();

// Indexes the file's topics once per name, keeps it open and arms F1.
void help_load(const char* name);
// Selects the topic (compared over 8 characters; null or unknown: none) and
// the screen position of its window.
void help_select(const char* topic, int col, int row);
// The F1 hot-key handler: shows the selected topic until F1 or Esc.
void help_show();
// Reads the next chunk of the help file into buf (HELP_LINE_SIZE bytes).
// Returns its length; at the end of the file puts "<end>" there and returns 0.
int help_read_line(char* buf);
