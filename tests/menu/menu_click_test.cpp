// Where a click on the menu screen lands: an entry's line, the hints, the
// prompt's Esc, or nothing.
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "screen/screen.h"

namespace {

TEST(MenuClicks, CellsToKeys) {
    struct Case {
        int col, row;
        int key;
    } cases[] = {
        {1, 4, 'A'}, {3, 4, 'A'},     {5, 4, 'A'},     {34, 4, 'A'},  {35, 4, 0},    {0, 4, 0},
        {1, 5, 0},   {1, 18, 'H'},    {44, 4, 'I'},    {77, 18, 'P'}, {43, 6, 0},    {78, 6, 0},
        {1, 20, 0},  {25, 2, 0},      {0, 0, 0},       {44, 21, 'Z'}, {72, 21, 'Z'}, {73, 21, 0},
        {50, 22, 0}, {63, 24, K_ESC}, {78, 24, K_ESC}, {62, 24, 0},   {79, 24, 0},   {10, 24, 0},
        {1, 21, 0},  // plain build: no F9 hint
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_click_key(c.col, c.row), c.key) << c.col << "," << c.row;
}

}  // namespace
