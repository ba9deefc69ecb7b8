// What a terminal shows, as a terminal emulator library works it out from
// the bytes a program sends: cells with their glyphs and colours, the cursor,
// the alternate screen. For tests that check a screen instead of bytes.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace vt {

struct Cell {
    char32_t ch = U' ';    // a blank for an empty cell
    int fg = -1, bg = -1;  // palette index, -1 the terminal's own colour
    bool bold = false, underline = false, reverse = false, blink = false;
    bool operator==(const Cell&) const = default;
};

class Screen {
   public:
    Screen(int cols, int rows);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(std::string_view bytes);
    void resize(int cols, int rows);

    Cell cell(int col, int row) const;
    // `count` cells from (col, row) as UTF-8.
    std::string text(int col, int row, int count) const;
    // The rows joined with line feeds, blanks at the ends of rows and empty
    // rows at the bottom left out.
    std::string picture() const;
    int cursor_col() const;
    int cursor_row() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate() const { return alternate_; }

   private:
    static int on_prop(int prop, void* value, void* self);
    VTerm* vt_;
    VTermScreen* screen_;
    int cols_, rows_;
    std::string held_;  // an unfinished private mode sequence
    bool cursor_visible_ = true, alternate_ = false;
};

// One UTF-8 character.
std::string utf8(char32_t c);

}  // namespace vt
