// The painter: cells as the terminal's strings, the pen and the cursor moves
// kept to what changed.
#include "pc/terminal/painter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"
#include "pc/terminal/keydecode.h"

namespace pc {

namespace {

constexpr int CELLS = COLS * ROWS;

// The seven-bit stand-ins of the line-drawing letters for a terminal without
// that set, or without the letter in it: letter, stand-in, ... ('+' for the
// rest: corners, tees, crossings, the diamond).
constexpr char ACS_STAND_INS[] = "a:f'g#h#i#0#o~p-q-r-s_x|y<,<z>+>{*|!}f~o.v-^";

char acs_stand_in(char letter) {
    for (const char* p = ACS_STAND_INS; p[0] && p[1]; p += 2)
        if (p[0] == letter) return p[1];
    return '+';
}

constexpr int ATTR_BOLD = 1, ATTR_BLINK = 2, ATTR_REVERSE = 4, ATTR_UNDERLINE = 8;

int attrs_of(const CellStyle& st) {
    return (st.bold ? ATTR_BOLD : 0) | (st.blink ? ATTR_BLINK : 0) |
           (st.reverse ? ATTR_REVERSE : 0) | (st.underline ? ATTR_UNDERLINE : 0);
}

// The description's strings the painter takes as they are: capability,
// member, and whether padding is kept (in the strings expanded later).
struct CapString {
    int index;
    std::string TerminalCaps::*member;
    bool padded;
};
constexpr CapString CAP_STRINGS[] = {
    {ti::CUP, &TerminalCaps::cup, true},      {ti::CSR, &TerminalCaps::csr, true},
    {ti::SETAF, &TerminalCaps::setaf, true},  {ti::SETAB, &TerminalCaps::setab, true},
    {ti::SGR0, &TerminalCaps::sgr0, false},   {ti::SMCUP, &TerminalCaps::smcup, false},
    {ti::RMCUP, &TerminalCaps::rmcup, false}, {ti::CIVIS, &TerminalCaps::civis, false},
    {ti::CNORM, &TerminalCaps::cnorm, false}, {ti::CVVIS, &TerminalCaps::cvvis, false},
    {ti::ENACS, &TerminalCaps::enacs, false}, {ti::OP, &TerminalCaps::op, false},
    {ti::RMIR, &TerminalCaps::rmir, false},   {ti::BEL, &TerminalCaps::bel, false},
    {ti::FLASH, &TerminalCaps::flash, false}, {ti::SMACS, &TerminalCaps::smacs, false},
    {ti::RMACS, &TerminalCaps::rmacs, false}, {ti::BOLD, &TerminalCaps::bold, false},
    {ti::BLINK, &TerminalCaps::blink, false}, {ti::REV, &TerminalCaps::rev, false},
    {ti::SMUL, &TerminalCaps::smul, false},   {ti::CLEAR, &TerminalCaps::clear, false},
    {ti::EL, &TerminalCaps::el, false},
};

// The keys the description names, as the decoder takes them.
constexpr std::pair<int, keyname::Key> KEY_STRINGS[] = {
    {ti::KF1, keyname::F1},      {ti::KF2, keyname::F2},     {ti::KF2 + 1, keyname::F3},
    {ti::KF2 + 2, keyname::F4},  {ti::KF2 + 3, keyname::F5}, {ti::KF2 + 4, keyname::F6},
    {ti::KF2 + 5, keyname::F7},  {ti::KF2 + 6, keyname::F8}, {ti::KF2 + 7, keyname::F9},
    {ti::KF10, keyname::F10},    {ti::KF11, keyname::F11},   {ti::KF12, keyname::F12},
    {ti::KHOME, keyname::HOME},  {ti::KEND, keyname::END},   {ti::KICH1, keyname::INS},
    {ti::KDCH1, keyname::DEL},   {ti::KPP, keyname::PGUP},   {ti::KNP, keyname::PGDN},
    {ti::KCUU1, keyname::UP},    {ti::KCUD1, keyname::DOWN}, {ti::KCUB1, keyname::LEFT},
    {ti::KCUF1, keyname::RIGHT},
};

// The bright PC colours as RGB values, in ANSI order.
constexpr int BRIGHT_RGB[8] = {0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                               0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// Whether an SGR sequence among `s` sets or ends bold, underline, blink or
// reverse (0, 1, 4, 5, 7, 22, 24, 25, 27).
bool touches_emphasis(const std::string& s) {
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
        const size_t end = s.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || s[end] != 'm') continue;
        const std::string params = s.substr(at + 2, end - at - 2);
        for (size_t from = 0; from <= params.size();) {
            size_t semi = params.find(';', from);
            if (semi == std::string::npos) semi = params.size();
            const std::string p = params.substr(from, semi - from);
            for (const char* e : {"0", "1", "4", "5", "7", "22", "24", "25", "27"})
                if (p == e) return true;
            from = semi + 1;
        }
    }
    return false;
}

}  // namespace

bool TerminalCaps::take(const Terminfo& t) {
    *this = TerminalCaps{};
    for (const CapString& c : CAP_STRINGS) {
        const char* v = t.string(c.index);
        this->*c.member = !v ? std::string() : c.padded ? std::string(v) : ti_unpadded(v);
    }
    if (cup.empty()) return false;
    auto str = [&](int index) {
        const char* v = t.string(index);
        return v ? ti_unpadded(v) : std::string();
    };
    if (!str(ti::SMIR).empty() && !rmir.empty()) {
        insert = str(ti::SMIR);
        end_insert = rmir;
    } else if (!str(ti::ICH1).empty()) {
        insert = str(ti::ICH1);
    } else if (t.string(ti::ICH)) {
        insert = ti_unpadded(ti_expand(t.string(ti::ICH), {1}));
    }
    if (clear.empty()) {
        std::string home = str(ti::HOME), ed = str(ti::ED);
        if (!ed.empty())
            clear = (home.empty() ? ti_unpadded(ti_expand(cup.c_str(), {0, 0})) : home) + ed;
    }
    if (const char* ss = t.extended_string("Ss"), *se = t.extended_string("Se"); ss && se) {
        underline_shape = ti_unpadded(ti_expand(ss, {3}));  // blinking, as on the PC
        block_shape = ti_unpadded(ti_expand(ss, {1}));
        own_shape = ti_unpadded(se);
    }
    am = t.flag(ti::AM);
    xenl = t.flag(ti::XENL);
    bce = t.flag(ti::BCE);
    mouse = t.string(ti::KMOUS) != nullptr;
    const int n = t.number(ti::COLORS);
    pairs = t.number(ti::PAIRS);
    if (t.number(ti::LINES) > 0 && t.number(ti::COLS) > 0) {
        lines = t.number(ti::LINES);
        cols = t.number(ti::COLS);
    }
    colours = (n >= 8 && pairs >= 64 && !setaf.empty() && !setab.empty()) ? n : 0;
    direct = n >= 0x1000000;
    sgr0_ends_acs = rmacs.empty() || sgr0.find(rmacs) != std::string::npos;
    // Mouse reports keep their bytes (SCO's F1 is the older report's start).
    const std::string kmous = t.string(ti::KMOUS) ? t.string(ti::KMOUS) : "";
    auto add_key = [&](int index, uint16_t word) {
        const char* v = t.string(index);
        if (v && (kmous.empty() || std::string_view(v).substr(0, kmous.size()) != kmous))
            keys.emplace_back(v, word);
    };
    for (auto [index, key] : KEY_STRINGS) add_key(index, special_key_word(key));
    add_key(ti::KCBT, SHIFT_TAB_WORD);
    if (const char* a = t.string(ti::ACSC); a && !smacs.empty())
        for (; a[0] && a[1]; a += 2)
            if (uint8_t(a[0]) < 128) acs[uint8_t(a[0])] = a[1];
    return true;
}

void Painter::set_up(const std::array<CellGlyph, 256>& glyphs) {
    glyph_ = glyphs;
    ansi_cup_ = caps_.cup == "\x1b[%i%p1%d;%p2%dH";
    depth_ = caps_.colours < 8 ? 0 : (caps_.colours >= 16 && caps_.pairs >= 129) ? 16 : 8;
    for (int mono = 0; mono < 2; ++mono)
        for (int a = 0; a < 256; ++a)
            style_[mono][size_t(a)] = cell_style(uint8_t(a), mono, depth_);
    if (depth_ == 0) return;
    // The bright colours of a direct-colour terminal are RGB values (theirs
    // on the PC): the numbers 8 to 15 would be near black.
    for (int c = 0; c < depth_; ++c) {
        const int value = caps_.direct && c >= 8 ? BRIGHT_RGB[c - 8] : c;
        setaf_[size_t(c)] = ti_unpadded(ti_expand(caps_.setaf.c_str(), {value}));
    }
    for (int c = 0; c < 8; ++c)
        setab_[size_t(c)] = ti_unpadded(ti_expand(caps_.setab.c_str(), {c}));
    colours_touch_emphasis_ = std::any_of(setaf_.begin(), setaf_.end(), touches_emphasis) ||
                              std::any_of(setab_.begin(), setab_.end(), touches_emphasis) ||
                              touches_emphasis(caps_.op);
}

void Painter::set_size(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    place_ = place_screen(cols_, rows_, frame_.data(), visible_cursor_row(), mono_);
}

int visible_cursor_row(const Screen& s) {
    bool shown = cursor_visibility(s.cursor_shape) != 0 && s.cursor_row >= 0 &&
                 s.cursor_row < ROWS && s.cursor_col >= 0 && s.cursor_col < COLS;
    return shown ? s.cursor_row : -1;
}

int Painter::visible_cursor_row() const {
    return pc::visible_cursor_row(
        Screen{frame_.data(), mono_, pc_cursor_col_, pc_cursor_row_, pc_cursor_shape_});
}

void Painter::forget() {
    pen_ = Pen{};
    term_row_ = term_col_ = -1;
    visibility_ = -1;
    painted_ = false;
}

void Painter::take_terminal() {
    forget();
    if (!caps_.csr.empty()) out_ += ti_unpadded(ti_expand(caps_.csr.c_str(), {0, rows_ - 1}));
    reset_pen();
}

void Painter::move_to(int row, int col) {
    if (row == term_row_ && col == term_col_) return;
    if (col == 0 && term_row_ >= 0 && (row == term_row_ || (row == term_row_ + 1 && row < rows_))) {
        // Carriage return (and line feed): also from a column not known,
        // as after the last column, and never scrolling (not the last row).
        out_ += row == term_row_ ? "\r" : "\r\n";
    } else if (ansi_cup_) {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, col + 1);
        out_.append(text, size_t(n));
    } else {
        out_ += ti_unpadded(ti_expand(caps_.cup.c_str(), {row, col}));
    }
    term_row_ = row;
    term_col_ = col;
}

void Painter::wrote_text() {
    term_col_ = -1;
}

void Painter::reset_pen() {
    if (pen_.acs != 0 && !caps_.sgr0_ends_acs) out_ += caps_.rmacs;
    out_ += caps_.sgr0;
    pen_ = Pen{0, -1, -1, 0};  // sgr0 also ends colours (and the line-drawing set)
}

void Painter::normal_pen() {
    set_pen(0, -1, -1, 0);
}

void Painter::set_pen(int attrs, int fg, int bg, int acs) {
    if (pen_.attrs < 0 || (pen_.attrs & ~attrs) != 0) reset_pen();
    const bool colours = depth_ > 0 && (fg != pen_.fg || bg != pen_.bg);
    // Emphasis goes out before the colours, or after them where they set or
    // end it themselves (a bright colour as bold, a dark one ending bold).
    int add = attrs & ~pen_.attrs;
    if (colours && colours_touch_emphasis_) add = 0;
    if (add & ATTR_BOLD) out_ += caps_.bold;
    if (add & ATTR_BLINK) out_ += caps_.blink;
    if (add & ATTR_REVERSE) out_ += caps_.rev;
    if (add & ATTR_UNDERLINE) out_ += caps_.smul;
    if (colours) {
        if (fg < 0 || bg < 0) {
            if (colours_touch_emphasis_)
                reset_pen();  // op would keep what a colour set
            else
                out_ += caps_.op;
            pen_.fg = pen_.bg = -1;
        }
        if (fg >= 0 && fg != pen_.fg) out_ += setaf_[size_t(fg)];
        if (bg >= 0 && bg != pen_.bg) out_ += setab_[size_t(bg)];
        pen_.fg = fg;
        pen_.bg = bg;
        if (colours_touch_emphasis_) {
            if (attrs & ATTR_BOLD) out_ += caps_.bold;
            if (attrs & ATTR_BLINK) out_ += caps_.blink;
            if (attrs & ATTR_REVERSE) out_ += caps_.rev;
            if (attrs & ATTR_UNDERLINE) out_ += caps_.smul;
        }
    }
    pen_.attrs = attrs;
    if (acs != pen_.acs) {
        out_ += acs ? caps_.smacs : caps_.rmacs;
        pen_.acs = acs;
    }
}

void Painter::clear_screen() {
    normal_pen();
    if (!caps_.clear.empty()) {
        out_ += caps_.clear;
        term_row_ = term_col_ = 0;
        return;
    }
    for (int row = 0; row < rows_; ++row) {  // a terminal without clear
        move_to(row, 0);
        out_.append(size_t(cols_ - (row == rows_ - 1 && caps_.am && !caps_.xenl)), ' ');
        term_col_ = -1;
    }
}

// Hidden, overtype (underline) or insert (block): the terminal's shapes
// where it has them, else its normal and very visible cursors.
void Painter::set_visibility(int vis) {
    if (vis == visibility_) return;
    if (vis == 0) {
        out_ += caps_.civis;
    } else if (!caps_.block_shape.empty()) {
        out_ += caps_.cnorm;
        out_ += vis == 2 ? caps_.block_shape : caps_.underline_shape;
        shaped_ = true;
    } else if (vis == 2 && !caps_.cvvis.empty()) {
        out_ += caps_.cnorm + caps_.cvvis;
    } else {
        out_ += caps_.cnorm;
    }
    visibility_ = vis;
}

void Painter::restore_shape() {
    if (!shaped_) return;
    out_ += caps_.own_shape;
    shaped_ = false;
}

void Painter::own_cursor() {
    if (visibility_ != 1) out_ += caps_.cnorm;
    visibility_ = 1;
    restore_shape();
}

// The cell's colours and glyph, where the terminal's cursor stands.
void Painter::put_cell(int index) {
    uint8_t ch = frame_[size_t(index) * 2];
    const CellStyle& st = style(frame_[size_t(index) * 2 + 1]);
    if (st.blank) ch = ' ';
    const CellGlyph& g = glyph_[ch];
    const char acs = g.acs ? caps_.acs[uint8_t(g.ascii) & 0x7F] : 0;
    set_pen(attrs_of(st), st.pair ? st.fg : -1, st.pair ? st.bg : -1, acs ? 1 : 0);
    if (g.unicode)
        append_cp437_utf8(out_, ch);
    else
        out_ += acs ? acs : g.acs ? acs_stand_in(g.ascii) : g.ascii;
}

void Painter::draw_cell(int index) {
    int row = place_.terminal_row(index / COLS), col = place_.left + index % COLS;
    if (row < 0) return;
    if (row == rows_ - 1 && col == cols_ - 1 && caps_.am && !caps_.xenl) {
        // A terminal that scrolls once its last cell is written: the cell is
        // written one to the left, and the cell that belongs there inserted
        // before it. Without a way to insert, the last cell stays as it is.
        if (index % COLS == 0 || caps_.insert.empty()) return;
        move_to(row, col - 1);
        put_cell(index);
        term_col_ = -1;
        move_to(row, col - 1);
        out_ += caps_.insert;
        put_cell(index - 1);
        out_ += caps_.end_insert;
        term_col_ = -1;
        return;
    }
    move_to(row, col);
    put_cell(index);
    if (col + 1 < cols_) {
        term_col_ = col + 1;
    } else if (caps_.am && !caps_.xenl) {
        ++term_row_;  // wrapped at once (never from the last row: see above)
        term_col_ = 0;
    } else {
        term_col_ = caps_.am ? -1 : col;  // a wrap pending: the column is not known
    }
}

// Where the blanks that end PC row `row` in one style begin (the index of
// the cell after the row when there are too few for an erase to pay):
// erased with the colours set, on a terminal that erases in them and where
// the screen reaches the terminal's right edge.
int Painter::blank_tail(int row) const {
    const int first = row * COLS, end = first + COLS;
    if (!caps_.bce || caps_.el.empty() || place_.left + COLS != cols_ ||
        place_.terminal_row(row) < 0)
        return end;
    const uint8_t attr = frame_[size_t(end - 1) * 2 + 1];
    const CellStyle& st = style(attr);
    if (st.reverse || st.underline || st.blink) return end;
    int tail = end;
    while (tail > first) {
        if (frame_[size_t(tail - 1) * 2 + 1] != attr ||
            !(st.blank || blank_glyph(frame_[size_t(tail - 1) * 2])))
            break;
        --tail;
    }
    return end - tail > int(caps_.el.size()) ? tail : end;
}

void Painter::erase_tail(int index) {
    const CellStyle& st = style(frame_[size_t(index) * 2 + 1]);
    move_to(place_.terminal_row(index / COLS), place_.left + index % COLS);
    set_pen(attrs_of(st), st.pair ? st.fg : -1, st.pair ? st.bg : -1, 0);
    out_ += caps_.el;
}

// A cursor that cannot be hidden stands on the PC's cursor cell, or the
// screen's cell nearest it, rather than wherever drawing stopped.
void Painter::park_cursor() {
    const int row = std::clamp(pc_cursor_row_, 0, ROWS - 1);
    const int col = std::clamp(pc_cursor_col_, 0, COLS - 1);
    int term_row = place_.terminal_row(row);
    if (term_row < 0) term_row = place_.terminal_row(row > 0 ? row - 1 : row + 1);
    move_to(term_row, place_.left + col);
}

void Painter::place_cursor() {
    int vis = visible_cursor_row() >= 0 ? cursor_visibility(pc_cursor_shape_) : 0;
    int row = vis ? place_.terminal_row(pc_cursor_row_) : -1;
    if (row < 0) vis = 0;
    if (vis) {
        move_to(row, place_.left + pc_cursor_col_);
        set_visibility(vis);
    } else {
        set_visibility(0);
        if (caps_.civis.empty()) park_cursor();
    }
}

void Painter::paint() {
    clear_screen();
    for (int row = 0; row < ROWS; ++row) {
        const int first = row * COLS, tail = blank_tail(row);
        for (int i = first; i < tail; ++i) draw_cell(i);
        if (tail < first + COLS) erase_tail(tail);
    }
    painted_ = true;
    place_cursor();
}

void Painter::repaint() {
    paint();
}

void Painter::hold(const Screen& next, const ScreenPlace& place) {
    std::memcpy(frame_.data(), next.cells, frame_.size());
    mono_ = next.mono;
    pc_cursor_col_ = next.cursor_col;
    pc_cursor_row_ = next.cursor_row;
    pc_cursor_shape_ = next.cursor_shape;
    place_ = place;
    painted_ = false;
}

bool Painter::holds(const Screen& next, const ScreenPlace& place) const {
    return next.mono == mono_ && next.cursor_col == pc_cursor_col_ &&
           next.cursor_row == pc_cursor_row_ && next.cursor_shape == pc_cursor_shape_ &&
           place == place_ && std::memcmp(frame_.data(), next.cells, frame_.size()) == 0;
}

void Painter::show(const Screen& s, const ScreenPlace& place) {
    const bool cursor_moved = s.cursor_col != pc_cursor_col_ || s.cursor_row != pc_cursor_row_ ||
                              s.cursor_shape != pc_cursor_shape_;
    if (!painted_ || s.mono != mono_ || place != place_) {
        hold(s, place);
        paint();
        return;
    }
    pc_cursor_col_ = s.cursor_col;
    pc_cursor_row_ = s.cursor_row;
    pc_cursor_shape_ = s.cursor_shape;
    bool any = false;
    int last = -1;  // the cell drawn last
    for (int i = 0; i < CELLS; ++i) {
        size_t o = size_t(i) * 2;
        if (frame_[o] == s.cells[o] && frame_[o + 1] == s.cells[o + 1]) continue;
        // A short run of unchanged cells in the colours just drawn is sent
        // again rather than a cursor movement over it.
        if (last >= 0 && i / COLS == last / COLS && i - last <= 4) {
            bool same = true;
            for (int j = last + 1; j < i && same; ++j)
                same = frame_[size_t(j) * 2 + 1] == frame_[size_t(last) * 2 + 1] &&
                       !glyph_[frame_[size_t(j) * 2]].acs;
            if (same)
                for (int j = last + 1; j < i; ++j) draw_cell(j);
        }
        frame_[o] = s.cells[o];
        frame_[o + 1] = s.cells[o + 1];
        draw_cell(i);
        last = i;
        any = true;
    }
    if (any || cursor_moved) place_cursor();
}

}  // namespace pc
