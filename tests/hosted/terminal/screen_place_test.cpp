// Where the 80 x 25 screen stands on terminals of other sizes, and which row
// a 24-row terminal leaves out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "pc/terminal/terminal_style.h"

namespace {

// An 80 x 25 screen of blanks in `attr`, text written into it.
struct Cells {
    // Two bytes a cell, character first and attribute second, so a row takes 160 bytes and the
    // cell at col, row starts at row * 160 + col * 2.
    std::array<uint8_t, 4000> bytes{};
    explicit Cells(uint8_t attr = 0x1E) {
        for (int i = 0; i < 2000; ++i) bytes[size_t(i) * 2] = ' ', bytes[size_t(i) * 2 + 1] = attr;
    }
    // Writes character bytes only; the attributes stay as they were. Nothing is clipped: text past
    // column 79 runs on into the next row, and the caller keeps it inside the 4000 bytes.
    Cells& put(int col, int row, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            bytes[size_t(row * 160 + (col + int(i)) * 2)] = uint8_t(text[i]);
        // Returning the object lets calls chain on a temporary. The result must be copied into a
        // named Cells in the same statement, since the temporary ends there.
        return *this;
    }
    Cells& attr(int col, int row, uint8_t a) {
        bytes[size_t(row * 160 + col * 2 + 1)] = a;
        return *this;
    }
    // Rows count from 0. The rows in `blank` are left untouched, so an empty set leaves no blank
    // row.
    Cells& text_on_every_row_but(std::set<int> blank) {
        for (int row = 0; row < 25; ++row)
            if (!blank.count(row)) put(1, row, "text");
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
};

TEST(RowLeftOut, LowestBlankRowElseTheEndFarthestFromTheCursor) {
    Cells blue;
    Cells menu = Cells().text_on_every_row_but({20, 23});
    Cells full = Cells().text_on_every_row_but({});
    // One cell of row 23 gets background 7 among cells of background 1, so row 23 no longer counts
    // as blank and row 20 is expected.
    Cells two_backgrounds = Cells().text_on_every_row_but({20, 23}).attr(40, 23, 0x70);
    Cells rules = Cells(0x07).text_on_every_row_but({20, 23});
    // Offsets 10 and 12 are the character bytes of columns 5 and 6.
    rules.bytes[23 * 160 + 10] = 0x00;
    rules.bytes[23 * 160 + 12] = 0xFF;
    // Both rows hold only blanks, but in mono attribute 01h underlines them, so only row 20, reset
    // to 07h, is free to go. In colour both have background 0 and the lower one goes.
    Cells underlined = Cells(0x01).text_on_every_row_but({20, 23});
    for (int col = 0; col < 80; ++col) underlined.attr(col, 20, 0x07);  // not underlined
    struct Case {
        const char* what;
        const Cells& cells;
        // -1 stands for no cursor.
        int cursor_row;
        bool mono;
        int left_out;
    };
    const Case cases[] = {
        {"all blank", blue, -1, false, 24},
        {"menu-like: the lower of two blank rows", menu, -1, false, 23},
        {"the cursor's row stays", menu, 23, false, 20},
        {"the cursor elsewhere", menu, 5, false, 23},
        {"a second background is shown", two_backgrounds, -1, false, 20},
        {"NUL and FFh are blanks", rules, -1, false, 23},
        {"underlined blanks show in mono", underlined, -1, true, 20},
        {"the same attribute in colour shows nothing", underlined, -1, false, 23},
        {"no blank row, no cursor: the top", full, -1, false, 0},
        {"no blank row, cursor low: the top", full, 20, false, 0},
        {"no blank row, cursor high: the bottom", full, 3, false, 24},
        {"no blank row, cursor at the last row", full, 24, true, 0},
        {"no blank row, cursor at the first row", full, 0, true, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::row_to_leave_out(c.cells.data(), c.cursor_row, c.mono), c.left_out) << c.what;
}

TEST(ScreenPlace, CentredOnLargerTerminalsOneRowLeftOutOn24) {
    Cells menu = Cells().text_on_every_row_but({20, 23});
    struct Case {
        int cols, rows;
        bool fits;
        int left, top, hidden;
    };
    // Margins are half the spare cells, rounded down: 200 x 60 gives (200 - 80) / 2 = 60 and (60 -
    // 25) / 2 = 17, while 81 x 26 gives 0 and 0.
    const Case cases[] = {
        {80, 25, true, 0, 0, -1},   {80, 24, true, 0, 0, 23},    {79, 25, false, 0, 0, -1},
        {80, 23, false, 0, 0, -1},  {100, 30, true, 10, 2, -1},  {81, 26, true, 0, 0, -1},
        {120, 24, true, 20, 0, 23}, {200, 60, true, 60, 17, -1}, {0, 0, false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        pc::ScreenPlace p = pc::place_screen(c.cols, c.rows, menu.data(), -1, false);
        pc::ScreenPlace want{c.fits, c.left, c.top, c.hidden};
        EXPECT_EQ(p, want) << c.cols << " x " << c.rows;
    }
}

// Every PC cell that is shown is reached from exactly one terminal cell, and
// drawing and the mouse agree on it.
TEST(ScreenPlace, TerminalCellsAndPcCellsMapBothWays) {
    // Row 7 is the only blank one, so it is the row left out at 24 rows.
    Cells menu = Cells().text_on_every_row_but({7});
    for (auto [cols, rows] : {std::pair{80, 24}, std::pair{80, 25}, std::pair{97, 24},
                              std::pair{101, 31}, std::pair{132, 43}}) {
        pc::ScreenPlace p = pc::place_screen(cols, rows, menu.data(), -1, false);
        std::set<std::pair<int, int>> reached;
        for (int tr = 0; tr < rows; ++tr)
            for (int tc = 0; tc < cols; ++tc) {
                int col = -1, row = -1;
                if (!p.pc_cell(tc, tr, &col, &row)) continue;
                EXPECT_NE(row, p.hidden);
                EXPECT_EQ(p.terminal_row(row), tr) << cols << " x " << rows;
                EXPECT_EQ(col + p.left, tc);
                // The insert fails if two terminal cells lead to the same PC cell; with the count
                // below, this also shows that none is missed.
                EXPECT_TRUE(reached.emplace(col, row).second);
            }
        EXPECT_EQ(reached.size(), size_t(rows == 24 ? 80 * 24 : 80 * 25)) << cols << " x " << rows;
        if (rows == 24) {
            EXPECT_EQ(p.terminal_row(7), -1);
        }
    }
}

}  // namespace
