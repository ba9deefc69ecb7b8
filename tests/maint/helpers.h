// Shared pieces of the maintenance screen tests: a configuration file with
// stray bytes after every text and past the record, and its expected edits.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "support/support.h"

namespace mt {

// The record's places (tests/support) as the ints these helpers work in.
constexpr int DESC_W = int(qt::DESC_WIDTH), CMD_W = int(qt::CMD_WIDTH),
              TITLE_W = int(qt::TITLE_WIDTH), TITLE_OFF = int(qt::TITLE_OFF);
constexpr int desc_off(char letter) {
    return int(qt::desc_off(letter));
}
constexpr int cmd_off(char letter) {
    return int(qt::cmd_off(letter));
}

// Screen places (the main window's interior starts at column 1, row 2).
constexpr int FIELD_COL = 24, SEL_ROW = 16, DESC_ROW = 17, CMD_ROW = 18, MSG_ROW = 22;

inline std::string desc_of(char letter) {
    return std::string("Desc of ") + letter + " entry";
}
inline std::string cmd_of(char letter) {
    return std::string("echo ") + letter;
}
inline const std::string TITLE = "Demo Disk";
inline const std::string TAIL(495, 'T');  // bytes past the record

// Writes text and its NUL at off, then fills the rest of the field with
// bytes no reader looks at.
inline void put_text(std::string& img, int off, int width, const std::string& text) {
    img.replace(static_cast<size_t>(off), text.size(), text);
    img[static_cast<size_t>(off) + text.size()] = '\0';
    for (size_t i = text.size() + 1; i < static_cast<size_t>(width); ++i)
        img[static_cast<size_t>(off) + i] = '\xEE';
}

// The image a store gives: the text padded with blanks to the field width,
// then its NUL.
inline void stored(std::string& img, int off, int width, const std::string& text) {
    std::string t = text;
    t.resize(static_cast<size_t>(width - 1), ' ');
    img.replace(static_cast<size_t>(off), t.size(), t);
    img[static_cast<size_t>(off + width - 1)] = '\0';
}

// A 2000-byte file: entries "Desc of X entry" / "echo X", the title, stray
// bytes after every NUL and 495 bytes past the record.
inline std::string fixture() {
    std::string img = qt::valid_config();
    for (char l = 'A'; l <= 'P'; ++l) {
        put_text(img, desc_off(l), DESC_W, desc_of(l));
        put_text(img, cmd_off(l), CMD_W, cmd_of(l));
    }
    put_text(img, TITLE_OFF, TITLE_W, TITLE);
    return img + TAIL;
}

// An old modification time, so that any write to the file shows.
constexpr time_t OLD_MTIME = 946684800;  // 2000-01-01
inline void age(const std::string& path) {
    struct timespec t[2] = {{OLD_MTIME, 0}, {OLD_MTIME, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}
inline time_t mtime(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

inline std::string pad(const std::string& s, size_t n) {
    std::string t = s;
    t.resize(n, ' ');
    return t;
}

// A help file with the three topics of the maintenance screen.
inline const std::string HELP =
    "<select  >\nType A to P or *.\n"
    "<desc    >\nThe description shown on the menu.\nAt most 30 characters.\n"
    "<command >\nThe command line; ~ separates commands.\n"
    "<end>\n";

}  // namespace mt
