// The picture of the exit window: 9 x 40 at column 20, row 5, bright white
// on black, single-line frame, blank but for the question at column 24 of
// row 9.
#pragma once

#include <gtest/gtest.h>

#include "support/support.h"

namespace ew {

constexpr const char* QUESTION = "Exit from this menu (Y/N)?";
constexpr qt::Area AREA = {20, 5, 40, 9};

inline bool inside(int x, int y) {
    return x >= AREA.col && x < AREA.col + AREA.width && y >= AREA.row &&
           y < AREA.row + AREA.height;
}

inline void expect_window(const qt::Dump& d) {
    EXPECT_PICTURE(qt::picture(d, AREA), R"(
┌──────────────────────────────────────┐
│                                      │
│                                      │
│                                      │
│   Exit from this menu (Y/N)?         │
│                                      │
│                                      │
│                                      │
└──────────────────────────────────────┘
)");
    EXPECT_PICTURE(qt::colours(d, "0F=W", AREA), R"(
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
)");
}

}  // namespace ew
