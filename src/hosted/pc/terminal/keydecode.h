// Terminal input bytes to BIOS key words (scan code << 8 | character) of a
// US keyboard, and the terminal's mouse reports among them to mouse events.
// Pure: no I/O and no clock of its own; the caller passes the time at which
// bytes arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/terminal/mousedecode.h"

namespace pc {

// BIOS key word of a seven-bit character typed on a US keyboard (letters,
// digits, punctuation, shifted or not, control characters; DEL and BS both
// give Backspace). ESC gives 011Bh.
uint16_t key_for_ascii(uint8_t c);

class KeyDecoder {
   public:
    // A lone ESC (or an unfinished sequence) is resolved this long after the
    // last byte when nothing more arrives.
    static constexpr int64_t ESC_DELAY_MS = 25;
    // A mouse report once begun (ESC [ < or ESC [ M) waits this long for its
    // rest; then it is dropped, and so is its rest when it comes. No byte of
    // a report is ever typed as a key.
    static constexpr int64_t MOUSE_DELAY_MS = 1000;

    // Bytes that arrived at now_ms; keys completed by them are appended to
    // out. Whatever was held back past its deadline is resolved first.
    void feed(std::span<const uint8_t> bytes, int64_t now_ms, std::vector<uint16_t>& out);
    // When bytes are held back, the time at which expire() resolves them.
    std::optional<int64_t> deadline() const;
    // Resolves held-back bytes once now_ms has reached the deadline: a lone
    // ESC becomes Esc, ESC [ and ESC O become Alt+[ and Alt+O, an unfinished
    // sequence, character or mouse report is dropped.
    void expire(int64_t now_ms, std::vector<uint16_t>& out);
    bool holding() const { return len_ > 0 || skipping_; }
    // The mouse reports decoded since the last call, oldest first. A release
    // of the older form gets the button pressed before it; one without a
    // press is dropped.
    std::vector<MouseEvent> take_mouse();
    void reset();

   private:
    static constexpr size_t MAX_HELD = 40;
    static constexpr size_t MAX_MOUSE = 64;
    void step(uint8_t b, std::vector<uint16_t>& out);
    void drain(std::vector<uint16_t>& out);
    bool report_begun() const;
    void add_mouse(MouseEvent e, bool older_form);

    std::array<uint8_t, MAX_HELD> held_{};
    size_t len_ = 0;
    bool skipping_ = false;  // inside an overlong control sequence: drop to its end
    int64_t last_ms_ = 0;
    std::vector<MouseEvent> mouse_;
    // The rest of a report dropped at its deadline, dropped too: the
    // parameters and final byte of an SGR report, or the bytes an
    // older-form report still lacked.
    bool sgr_rest_ = false;
    size_t older_rest_ = 0;
    int older_button_ = -1;  // the button of the last older-form press, -1 none
};

}  // namespace pc
