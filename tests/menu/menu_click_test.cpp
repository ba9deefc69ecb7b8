// Where a click on the menu screen lands: an entry's line, the hints, the
// prompt's Esc, or nothing.
#include <gtest/gtest.h>

#include <string>

#include "menu/menu.h"
#include "screen/screen.h"

namespace {

// The key each cell of the 80 x 25 menu screen gives when clicked: an entry's
// letter over "A - " and its description, Z over the reload hint, ^ over
// "(ESC exits menu)" at the end of the prompt line, and nothing (.) elsewhere.
// The plain build has no F9 hint on row 21.
const char* const CLICK_MAP = R"(
................................................................................
................................................................................
................................................................................
................................................................................
.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.........IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII..
................................................................................
.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.........JJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJ..
................................................................................
.CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC.........KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..
................................................................................
.DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL..
................................................................................
.EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE.........MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM..
................................................................................
.FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF.........NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN..
................................................................................
.GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG.........OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO..
................................................................................
.HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH.........PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP..
................................................................................
................................................................................
............................................ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ.......
................................................................................
................................................................................
...............................................................^^^^^^^^^^^^^^^^.
)";

TEST(MenuClicks, EveryCellOfTheScreen) {
    std::string map = "\n";
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 80; col++) {
            int key = menu_click_key(col, row);
            map += key == 0 ? '.' : key == K_ESC ? '^' : char(key);
        }
        map += '\n';
    }
    EXPECT_EQ(map, CLICK_MAP);
}

// Off the screen nothing is hit.
TEST(MenuClicks, OutsideTheScreen) {
    for (auto [col, row] : {std::pair{-1, 4}, {80, 4}, {1, -1}, {63, 25}, {200, 300}})
        EXPECT_EQ(menu_click_key(col, row), 0) << col << "," << row;
}

}  // namespace
