// The terminal emulator behind vt::Screen.
#include "vt_screen.h"

#include <vterm.h>

#include <cctype>

namespace vt {

namespace {

// The default test comes first because a default colour also carries an ordinary colour value,
// which would otherwise be returned. The library flags default foreground and default background
// separately, so the caller says which one it holds.
int colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // Pure red (255, 0, 0) gives 1000 + 16711680 = 16712680, while indexes stay at 255 or below.
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);  // never a palette index
}

}  // namespace

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        // Shifts bind tighter than the bitwise or: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29
        // = 0xA9.
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

Screen::Screen(int cols, int rows) : cols_(cols), rows_(rows) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Static because the library keeps the pointer it is given, not a copy of the table.
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = [](VTermProp prop, VTermValue* value,
                          void* self) { return on_prop(int(prop), value, self); },
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this the library refuses the switch to the alternate screen, and alternate_ would
    // stay false.
    vterm_screen_enable_altscreen(screen_, 1);
    // Comes after the callbacks are set, so on_prop already hears the properties that the reset
    // establishes.
    vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
    vterm_free(vt_);
}

int Screen::on_prop(int prop, void* value, void* self) {
    auto* s = static_cast<Screen*>(self);
    const auto* v = static_cast<const VTermValue*>(value);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = v->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) s->alternate_ = v->boolean;
    // A zero here would tell the library that the change was refused.
    return 1;
}

// The library takes only the first mode of a private mode set or reset
// ("ESC [ ? 12 ; 25 h" sets 12 alone), where terminals take all: such a
// sequence is passed on as one per mode. One cut by the end of the bytes
// waits for the rest.
void Screen::feed(std::string_view bytes) {
    std::string in = held_ + std::string(bytes), out;
    held_.clear();
    for (size_t i = 0; i < in.size();) {
        if (in.compare(i, 3, "\x1b[?") != 0) {
            out += in[i++];
            continue;
        }
        size_t end = i + 3;
        while (end < in.size() &&
               (std::isdigit(static_cast<unsigned char>(in[end])) || in[end] == ';'))
            ++end;
        // The final byte has not arrived yet: "ESC [ ? 12 ; 2" is held, and a next call with "5h"
        // completes it.
        if (end == in.size()) {
            held_ = in.substr(i);
            break;
        }
        // Another final byte, as in "ESC [ ? 6 n", leaves the sequence whole. The scan resumes on
        // that byte rather than after it, since it may be an ESC that opens a new sequence.
        if (in[end] != 'h' && in[end] != 'l') {
            out += in.substr(i, end - i);
            i = end;
            continue;
        }
        std::string modes = in.substr(i + 3, end - i - 3);
        // The bound is inclusive so that an empty list still yields one sequence. For "12;25",
        // from goes 0, 3, 6 and two sequences come out.
        for (size_t from = 0; from <= modes.size();) {
            size_t semi = modes.find(';', from);
            if (semi == std::string::npos) semi = modes.size();
            out += "\x1b[?" + modes.substr(from, semi - from) + in[end];
            from = semi + 1;
        }
        i = end + 1;
    }
    if (!out.empty()) vterm_input_write(vt_, out.data(), out.size());
    char discard[256];  // answers to queries have nowhere to go
    while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
    }
}

void Screen::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    // The library takes rows before columns, the reverse of this class.
    vterm_set_size(vt_, rows, cols);
}

Cell Screen::cell(int col, int row) const {
    VTermScreenCell c{};
    Cell out;
    // A position outside the screen reads as a default blank cell.
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
    out.ch = c.chars[0] ? c.chars[0] : U' ';
    out.fg = colour(c.fg, true);
    out.bg = colour(c.bg, false);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.blink = c.attrs.blink;
    return out;
}

std::string Screen::text(int col, int row, int count) const {
    std::string s;
    for (int i = 0; i < count && col + i < cols_; ++i) s += utf8(cell(col + i, row).ch);
    return s;
}

std::string Screen::picture() const {
    std::string all, pending;
    for (int row = 0; row < rows_; ++row) {
        std::string line = text(0, row, cols_);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Line feeds and empty rows wait in pending until a later row has text. Rows "a", "", "b",
        // "" give "a\n\nb", and the last line feeds are dropped.
        pending += line;
        if (!line.empty()) {
            all += pending;
            pending.clear();
        }
        pending += '\n';
    }
    return all;
}

int Screen::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

int Screen::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

}  // namespace vt
