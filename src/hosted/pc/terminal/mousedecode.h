// Mouse reports of a terminal to button events in text cells: xterm's SGR
// form (ESC [ < b ; x ; y M, or m on release) and the older form (ESC [ M
// and three bytes). Pure: no I/O; the key decoder finds the reports in the
// byte stream and hands over what lies between the introducer and the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pc {

struct MouseEvent {
    int button = 0;        // 0 left, 1 middle, 2 right (UNSAID_BUTTON below)
    bool pressed = true;   // false: released
    int col = 0, row = 0;  // text cell, from 0
    bool operator==(const MouseEvent&) const = default;
};

// An SGR report from its parameters ("0;12;5", after the '<') and its final
// byte; nothing for motion, wheels, other buttons or a malformed report.
std::optional<MouseEvent> sgr_mouse_report(std::span<const uint8_t> params, uint8_t final_byte);
// The button of a release in the older form, which does not say which one.
constexpr int UNSAID_BUTTON = -1;

// A report of the older form from the three bytes after ESC [ M; a release
// comes with UNSAID_BUTTON (the key decoder gives it the button last pressed).
std::optional<MouseEvent> x10_mouse_report(uint8_t b, uint8_t x, uint8_t y);

}  // namespace pc
