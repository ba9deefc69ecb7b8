// Mouse reports to button events.
#include "pc/terminal/mousedecode.h"

namespace pc {

namespace {

constexpr unsigned MOTION = 32, WHEEL = 64, MORE_BUTTONS = 128;
constexpr unsigned MODIFIERS = 4 | 8 | 16;  // Shift, Meta, Ctrl: the click counts alike

}  // namespace

std::optional<MouseEvent> sgr_mouse_report(std::span<const uint8_t> params, uint8_t final_byte) {
    if (final_byte != 'M' && final_byte != 'm') return std::nullopt;
    unsigned v[3] = {0, 0, 0};
    size_t idx = 0;
    bool digit = false;
    for (uint8_t c : params) {
        if (c == ';') {
            // A separator needs a digit before it, so "0;;5" and "0;1;2;3" both fail here.
            if (!digit || ++idx > 2) return std::nullopt;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            v[idx] = v[idx] * 10 + unsigned(c - '0');
            // Checked after each digit, so the value never grows past 99999 and cannot overflow.
            if (v[idx] > 9999) return std::nullopt;
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    // Coordinates count from 1; a zero would become cell -1 below.
    if (idx != 2 || !digit || v[1] == 0 || v[2] == 0) return std::nullopt;
    unsigned b = v[0] & ~MODIFIERS;
    if (b & (MOTION | WHEEL | MORE_BUTTONS) || (b & 3) == 3) return std::nullopt;
    // "16;12;5" with M masks 16 to 0: left pressed at column 11, row 4.
    return MouseEvent{int(b & 3), final_byte == 'M', int(v[1]) - 1, int(v[2]) - 1};
}

std::optional<MouseEvent> x10_mouse_report(uint8_t b, uint8_t x, uint8_t y) {
    // Each byte carries an offset of 32, and coordinates start at 1, so 33 is cell 0; smaller
    // bytes would go negative.
    if (b < 32 || x < 33 || y < 33) return std::nullopt;
    unsigned code = unsigned(b - 32) & ~MODIFIERS;
    if (code & (MOTION | WHEEL | MORE_BUTTONS)) return std::nullopt;
    // Low bits 3 mean release here: byte 35 gives code 3.
    bool released = (code & 3) == 3;
    return MouseEvent{released ? UNSAID_BUTTON : int(code & 3), !released, x - 33, y - 33};
}

}  // namespace pc
