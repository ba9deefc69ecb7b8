// The picture of the exit window: 9 x 40 at column 20, row 5, bright white
// on black, single-line frame, blank but for the question at column 24 of
// row 9.
#pragma once

#include <gtest/gtest.h>

#include "support/support.h"

namespace ew {

constexpr const char* QUESTION = "Exit from this menu (Y/N)?";

inline bool inside(int x, int y) {
    return x >= 20 && x < 60 && y >= 5 && y < 14;
}

// The character the window shows at screen cell (x, y), which is inside it.
inline int character(int x, int y) {
    if (y == 5 || y == 13)
        return x == 20 ? (y == 5 ? 0xDA : 0xC0) : x == 59 ? (y == 5 ? 0xBF : 0xD9) : 0xC4;
    if (x == 20 || x == 59) return 0xB3;
    if (y == 9 && x >= 24 && x < 50) return static_cast<unsigned char>(QUESTION[x - 24]);
    return ' ';
}

inline void expect_window(const qt::Dump& d) {
    for (int y = 5; y < 14; ++y)
        for (int x = 20; x < 60; ++x) {
            ASSERT_EQ(d.attr[y][x], 0x0F) << x << "," << y;
            ASSERT_EQ(d.ch[y][x], character(x, y)) << x << "," << y;
        }
}

}  // namespace ew
