// The terminal display's painter: the bytes that take a terminal from the
// frame it shows to the next one, in the strings of its description. It
// keeps what the terminal shows (the frame, the pen, the terminal's cursor)
// and appends to the caller's buffer. Pure: no terminal, no environment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/terminal/terminal_style.h"
#include "pc/terminal/terminfo.h"

namespace pc {

// The strings of a terminal's description that the display uses; padding
// removed (the display never delays) but in those it expands.
struct TerminalCaps {
    std::string cup, csr, setaf, setab;  // parameterised
    std::string sgr0, smcup, rmcup, civis, cnorm, cvvis, enacs, op, rmir, bel, flash;
    std::string smacs, rmacs, bold, blink, rev, smul, clear, el;
    std::string insert, end_insert;  // one character inserted: before it, after it
    // Cursor shapes where the terminal can set them: underline, block, its own.
    std::string underline_shape, block_shape, own_shape;
    bool am = false, xenl = false, bce = false, mouse = false;
    bool sgr0_ends_acs = true;  // false: rmacs is sent before sgr0 while the set is on
    bool direct = false;        // setaf and setab take RGB values from 8 on
    int colours = 0;            // 0 with fewer than 8 colours or 64 pairs
    int pairs = 0;
    int lines = 24, cols = 80;    // the size the description gives
    std::array<char, 128> acs{};  // line-drawing letter as the terminal has it; 0: none
    std::vector<std::pair<std::string, uint16_t>> keys;  // the keys it names, as key words

    // False when the description cannot address the cursor.
    bool take(const Terminfo& t);
};

// The PC cursor's row when it shows on the screen, else -1.
int visible_cursor_row(const Screen& s);

class Painter {
   public:
    Painter(const TerminalCaps& caps, std::string& out) : caps_(caps), out_(out) {}
    // Once the description is read: the colours it gives and the glyphs of
    // the code page (as the locale shows them).
    void set_up(const std::array<CellGlyph, 256>& glyphs);
    // The colour depth in use: 16, 8 or 0.
    int depth() const { return depth_; }

    // The terminal's size; the frame held keeps its place on it (placed
    // anew by place_screen).
    void set_size(int cols, int rows);
    const ScreenPlace& place() const { return place_; }

    // The terminal may hold anything now: its picture, pen, cursor and the
    // cursor's visibility are unknown.
    void forget();
    // Forgets, then makes the terminal as the painter needs it: the whole
    // screen scrolls (a child may have left a region), normal attributes.
    void take_terminal();

    // Shows `next` at `place`: only the cells that changed, or all of them
    // when the terminal's picture is not known or the mode or place changed;
    // then the cursor.
    void show(const Screen& next, const ScreenPlace& place);
    // Holds `next` as the frame to show without sending it.
    void hold(const Screen& next, const ScreenPlace& place);
    // True when `next` at `place` is the frame held.
    bool holds(const Screen& next, const ScreenPlace& place) const;
    // The frame held, painted in full.
    void repaint();
    bool painted() const { return painted_; }

    // The frame held: cells, mode and the PC's cursor.
    const uint8_t* cells() const { return frame_.data(); }
    bool mono() const { return mono_; }
    int pc_cursor_col() const { return pc_cursor_col_; }
    int pc_cursor_row() const { return pc_cursor_row_; }
    // The PC cursor's row when it shows on the screen, else -1.
    int visible_cursor_row() const;

    // Pieces for the life cycle around the frames.
    void clear_screen();  // in the terminal's colours, its cursor top left
    void move_to(int row, int col);
    void normal_pen();
    void wrote_text();  // text was sent: the terminal's column is not known
    void set_visibility(int vis);
    void restore_shape();  // the terminal's own cursor shape, when one was set
    void own_cursor();     // the terminal's normal cursor in its own shape, for a child

   private:
    // The terminal's attributes and colours as last sent; -1 unknown
    // (colours: -1 the terminal's own, -2 unknown).
    struct Pen {
        int attrs = -1;
        int fg = -2, bg = -2;
        int acs = -1;
    };

    void set_pen(int attrs, int fg, int bg, int acs);
    void reset_pen();
    void paint();
    void draw_cell(int index);
    void put_cell(int index);
    int blank_tail(int row) const;
    void erase_tail(int index);
    void place_cursor();
    void park_cursor();
    const CellStyle& style(uint8_t attr) const { return style_[mono_][attr]; }

    const TerminalCaps& caps_;
    std::string& out_;
    int depth_ = 0;
    std::array<std::string, 16> setaf_;  // the colours the cells use, expanded once
    std::array<std::string, 8> setab_;
    // Colour strings also set or end emphasis ("\E[31;1m", "\E[31;22m").
    bool colours_touch_emphasis_ = false;
    std::array<CellGlyph, 256> glyph_{};
    std::array<CellStyle, 256> style_[2]{};  // by attribute, in colour and in mono
    bool ansi_cup_ = false;                  // cup is ESC [ row ; col H, from 1

    // The terminal.
    int cols_ = 80, rows_ = 24;
    Pen pen_;
    int term_row_ = -1, term_col_ = -1;  // the terminal's cursor; -1 unknown
    int visibility_ = -1;                // last sent, -1 unknown
    bool shaped_ = false;                // a cursor shape was set
    bool painted_ = false;               // the terminal shows the frame held

    // The frame held, and where it stands.
    std::array<uint8_t, size_t(COLS) * ROWS * 2> frame_{};
    bool mono_ = false;
    int pc_cursor_col_ = 0, pc_cursor_row_ = 0;
    uint16_t pc_cursor_shape_ = 0x0607;
    ScreenPlace place_;
};

}  // namespace pc
