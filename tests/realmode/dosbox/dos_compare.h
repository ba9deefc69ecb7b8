// What the DOS test runs share: the menu they start from, a help file, and
// screens compared cell for cell with the hosted build's.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace dostest {

inline std::string menu_image() {
    std::string img = qt::valid_config();
    qt::set_text(img, '*', "DOS and hosted side by side");
    qt::set_text(img, 'A', "First entry", "ECHO one");
    qt::set_text(img, 'C', "Third entry");
    qt::set_text(img, 'H', "Eighth entry");
    qt::set_text(img, 'I', "Ninth entry");
    qt::set_text(img, 'P', std::string(30, 'P'));
    return img;
}

inline const std::string HELP =
    "<select  >\r\nPick the entry to change.\r\n<desc    >\r\nThe description.\r\n"
    "<command >\r\nThe command.\r\n<end>\r\n";

using Files = std::map<std::string, std::string>;

// A visit of the maintenance screen, in QUAREDT or through F9 of QUARLO, on
// visit_files(); both runs' screens alike at every snap.
struct Visit {
    const char* name;
    const char* dos_command;
    const char* program;  // the hosted program
    std::vector<std::string> args;
    const char* keys;  // the key script of both runs
    size_t snaps;
};

inline Files visit_files() {
    return {{"QUARLO.CFG", menu_image()}, {"QUAREDT.HLP", HELP}};
}

// Edits written back: QUAREDT with its help and two updates, and F9 of the
// full menu, whose edit shows in the menu after the visit.
inline std::vector<Visit> edit_visits() {
    return {
        {"QUAREDT",
         "QUAREDT QUARLO.CFG",
         "quaredt",
         {"QUARLO.CFG"},
         "<Snap><F1><Snap><Esc>BSecond entry<Tab>VER<F2><Snap>*New title<F2><Esc>",
         3},
        {"F9 of QUARLO", "QUARLO", "quarlo", {}, "<F9><Snap>BSecond entry<F2><Esc><Snap><Esc>Y", 2},
    };
}

// Both runs, DOS and hosted, ended with 0 and left the same edit of the menu
// file. `Both` is either harness's pair of runs.
template <class Both>
void expect_same_edit(const Both& b) {
    EXPECT_EQ(b.hosted.status, 0);
    EXPECT_EQ(b.dos.status, 0) << b.dos.log;
    const std::string hosted = b.hosted_file("QUARLO.CFG");
    EXPECT_NE(hosted, menu_image());
    EXPECT_EQ(b.dos.file("QUARLO.CFG"), hosted);
}

inline std::string row_picture(const qt::Dump& d, int row) {
    std::string text = d.row_text(row);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
    return text;
}

// Every row as in row_picture, for a failure message.
inline std::string screen_picture(const qt::Dump& d) {
    std::string out;
    for (int row = 0; row < 25; ++row) out += "  |" + row_picture(d, row) + "|\n";
    return out;
}

// Equal screens, or the rows that differ with both pictures.
inline ::testing::AssertionResult same_screen(const qt::Dump& hosted, const qt::Dump& dos) {
    std::ostringstream why;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            if (hosted.ch[row][col] != dos.ch[row][col] ||
                hosted.attr[row][col] != dos.attr[row][col]) {
                why << "row " << row << " col " << col << ": hosted " << int(hosted.ch[row][col])
                    << "/" << std::hex << int(hosted.attr[row][col]) << std::dec << ", DOS "
                    << int(dos.ch[row][col]) << "/" << std::hex << int(dos.attr[row][col])
                    << std::dec << "\n  hosted |" << row_picture(hosted, row) << "|\n  DOS    |"
                    << row_picture(dos, row) << "|\n";
                col = 80;
            }
    if (hosted.cur_col != dos.cur_col || hosted.cur_row != dos.cur_row)
        why << "cursor: hosted " << hosted.cur_col << "," << hosted.cur_row << ", DOS "
            << dos.cur_col << "," << dos.cur_row << "\n";
    if (hosted.shape != dos.shape)
        why << "cursor shape: hosted " << std::hex << hosted.shape << ", DOS " << dos.shape << "\n";
    if (why.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.str();
}

// Text with CR LF line ends as LF, for comparing DOS text with the hosted.
inline std::string unix_lines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace dostest
