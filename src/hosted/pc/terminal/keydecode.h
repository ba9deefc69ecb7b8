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
#include <string>
#include <vector>

#include "pc/terminal/mousedecode.h"

namespace pc {

// BIOS key word of a seven-bit character typed on a US keyboard (letters,
// digits, punctuation, shifted or not, control characters; DEL and BS both
// give Backspace). ESC gives 011Bh.
uint16_t key_for_ascii(uint8_t c);

// The keys without a character, as terminal descriptions name them.
namespace keyname {
enum Key : int {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    HOME,
    UP,
    PGUP,
    LEFT,
    RIGHT,
    END,
    DOWN,
    PGDN,
    INS,
    DEL,
    NKEYS
};
}  // namespace keyname
// The BIOS key word of one of them, unshifted.
uint16_t special_key_word(keyname::Key key);
constexpr uint16_t SHIFT_TAB_WORD = 0x0F00;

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
    // A key as the terminal's description gives it, taken before the built-in
    // forms: two bytes or more, from a control character (a lone one, as ^H
    // for Left, would hide a key of its own). Bytes that only begin one are
    // resolved at the deadline as if it were not there.
    void add_described(const std::string& bytes, uint16_t key);

   private:
    struct Described {
        std::string bytes;
        uint16_t key;
    };
    // Of the described keys at the held bytes: -1 none, -2 more needed,
    // else the index of the longest whole one.
    int described_at(const uint8_t* p, size_t n) const;
    void drain_builtin_only(std::vector<uint16_t>& out);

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
    std::vector<Described> described_;
    bool builtin_only_ = false;  // while resolving what began a described key
};

}  // namespace pc
