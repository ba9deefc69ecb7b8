#include "pc/terminal/keydecode.h"

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"

namespace pc {
namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint16_t ESC_WORD = 0x011B;

// US keyboard scan codes of the seven-bit characters 20h-7Eh.
constexpr std::array<uint8_t, 95> SCAN = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

constexpr uint16_t word(unsigned scan, unsigned ch) {
    return static_cast<uint16_t>((scan << 8) | ch);
}

// Alt with a seven-bit character (ESC prefix): character 0 and the Alt scan
// code, which for the digit row is the scan code + 76h. 0 when none.
uint16_t alt_key(uint8_t c) {
    if (c == ' ') return word(0x39, ' ');
    if (c < 0x21 || c > 0x7E) return 0;
    unsigned scan = SCAN[c - 0x20];
    if (scan >= 0x02 && scan <= 0x0D) scan += 0x76;
    return word(scan, 0);
}

// Keys without a character, and their scan codes plain / Shift / Ctrl / Alt.
using namespace keyname;
constexpr uint8_t SPECIAL[NKEYS][4] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
};
enum Mod { PLAIN, SHIFT, CTRL, ALT };

// xterm modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl); Ctrl wins,
// then Alt.
Mod xterm_mod(unsigned m) {
    if (m < 2) return PLAIN;
    unsigned bits = m - 1;
    if (bits & 4) return CTRL;
    if (bits & 2) return ALT;
    return (bits & 1) ? SHIFT : PLAIN;
}

uint16_t special(int key, Mod mod) {
    return word(SPECIAL[key][mod], 0);
}

// Key of the vt220 form ESC [ n ~; Shift+F3..F10 are the rxvt and Linux
// console forms (F13-F20). -1 when unknown; *shift set for those.
int tilde_key(unsigned n, bool* shift) {
    *shift = false;
    switch (n) {
        case 1:
        case 7:
            return HOME;
        case 2:
            return INS;
        case 3:
            return DEL;
        case 4:
        case 8:
            return END;
        case 5:
            return PGUP;
        case 6:
            return PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return F1 + int(n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return F6 + int(n - 17);
        case 23:
            return F11;
        case 24:
            return F12;
        case 25:
        case 26:
            *shift = true;
            return F3 + int(n - 25);
        case 28:
        case 29:
            *shift = true;
            return F5 + int(n - 28);
        case 31:
        case 32:
        case 33:
        case 34:
            *shift = true;
            return F7 + int(n - 31);
        default:
            return -1;
    }
}

int letter_key(uint8_t f) {
    switch (f) {
        case 'A':
            return UP;
        case 'B':
            return DOWN;
        case 'C':
            return RIGHT;
        case 'D':
            return LEFT;
        case 'H':
            return HOME;
        case 'F':
            return END;
        case 'P':
            return F1;
        case 'Q':
            return F2;
        case 'R':
            return F3;
        case 'S':
            return F4;
        default:
            return -1;
    }
}

// Up to two numeric parameters "a;b" (missing ones are 0). False for
// anything else (private markers, more parameters, huge numbers).
bool params(const uint8_t* p, size_t n, unsigned* a, unsigned* b) {
    unsigned v[2] = {0, 0};
    int idx = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
            if (++idx > 1) return false;
        } else if (p[i] >= '0' && p[i] <= '9') {
            v[idx] = v[idx] * 10 + unsigned(p[i] - '0');
            if (v[idx] > 999) return false;
        } else {
            return false;
        }
    }
    *a = v[0];
    *b = v[1];
    return true;
}

struct Parse {
    bool need_more;
    size_t used;
    uint16_t key;           // 0: nothing to deliver
    bool overlong = false;  // a sequence too long to be a key: drop to its end
    std::optional<MouseEvent> mouse = std::nullopt;
    bool older_form = false;  // the mouse report is of the older form
};
constexpr Parse NEED{true, 0, 0};
constexpr Parse overlong(size_t n) {
    return {false, n, 0, true};
}
constexpr size_t MAX_PARAMS = 16;

// ESC [ < ... final, an SGR mouse report. Everything up to its final byte
// belongs to it, a malformed one ("-1;5;5M") too, so that none of it is
// typed; a byte that cannot be in it breaks it off and is read anew.
Parse parse_sgr_report(const uint8_t* p, size_t n) {
    size_t i = 3;
    while (i < n && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
    if (i - 2 > MAX_PARAMS) return overlong(i);
    if (i == n) return NEED;
    if (p[i] < 0x40 || p[i] > 0x7E) return {false, i, 0};
    Parse done{false, i + 1, 0};
    done.mouse = sgr_mouse_report(std::span<const uint8_t>(p + 3, i - 3), p[i]);
    return done;
}

// ESC [ ... final. p[0..1] are ESC [.
Parse parse_csi(const uint8_t* p, size_t n) {
    if (n < 3) return NEED;
    if (p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (n < 4) return NEED;
        if (p[3] >= 'A' && p[3] <= 'E') return {false, 4, special(F1 + (p[3] - 'A'), PLAIN)};
        return {false, 3, 0};
    }
    if (p[2] == 'M') {  // a mouse report of the older form: three bytes follow
        if (n < 6) return NEED;
        return {false, 6, 0, false, x10_mouse_report(p[3], p[4], p[5]), true};
    }
    if (p[2] == '<') return parse_sgr_report(p, n);
    size_t i = 2;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
    while (i < n && p[i] >= 0x20 && p[i] <= 0x2F && p[i] != '$') ++i;
    if (i - 2 > MAX_PARAMS) return overlong(i);
    if (i == n) return NEED;
    uint8_t f = p[i];
    if (f != '$' && (f < 0x40 || f > 0x7E)) return {false, i, 0};  // broken off
    Parse done{false, i + 1, 0};
    unsigned a = 0, b = 0;
    if (!params(p + 2, i - 2, &a, &b)) return done;
    if (f == '~' || f == '$' || f == '^' || f == '@') {
        bool shifted = false;
        int key = tilde_key(a, &shifted);
        if (key < 0) return done;
        Mod mod = f == '~' ? xterm_mod(b) : f == '$' ? SHIFT : CTRL;
        if (shifted && mod == PLAIN) mod = SHIFT;
        done.key = special(key, mod);
    } else if (f == 'Z') {
        done.key = word(0x0F, 0);  // Shift+Tab
    } else if (f >= 'a' && f <= 'd') {
        done.key = special(letter_key(uint8_t(f - 'a' + 'A')), PLAIN);  // rxvt Shift+arrow
    } else {
        int key = letter_key(f);
        if (key >= 0) done.key = special(key, xterm_mod(b));
    }
    return done;
}

// ESC O [digits;] final. p[0..1] are ESC O.
Parse parse_ss3(const uint8_t* p, size_t n) {
    size_t i = 2;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i - 2 > MAX_PARAMS) return overlong(i);
    if (i == n) return NEED;
    uint8_t f = p[i];
    Parse done{false, i + 1, 0};
    unsigned a = 0, b = 0;
    if (!params(p + 2, i - 2, &a, &b)) return done;
    unsigned m = b ? b : a;  // ESC O 2 P (old xterm) and ESC O 1 ; 2 P
    int key = letter_key(f);
    if (key >= 0) {
        done.key = special(key, xterm_mod(m));
    } else if (f >= 'a' && f <= 'd') {
        done.key = special(letter_key(uint8_t(f - 'a' + 'A')), CTRL);  // rxvt Ctrl+arrow
    } else if (f == 'M') {
        done.key = key_for_ascii('\r');  // keypad Enter
    } else if (f >= 'j' && f <= 'y') {   // keypad in application mode
        static constexpr char KP[] = "*+,-./0123456789";
        done.key = key_for_ascii(uint8_t(KP[f - 'j']));
    } else if (f < 0x20 || f > 0x7E) {
        done.used = i;  // broken off
    }
    return done;
}

Parse parse_escape(const uint8_t* p, size_t n) {
    if (n < 2) return NEED;
    uint8_t c = p[1];
    if (c == '[') return parse_csi(p, n);
    if (c == 'O') return parse_ss3(p, n);
    uint16_t alt = alt_key(c);
    if (alt) return {false, 2, alt};
    if (c == 0x7F || c == 0x08) return {false, 2, word(0x0E, 0)};  // Alt+Backspace
    return {false, 1, ESC_WORD};  // ESC, then the next byte on its own
}

Parse parse_utf8(const uint8_t* p, size_t n) {
    uint8_t b = p[0];
    size_t len;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return {false, 1, 0};
    }
    for (size_t i = 1; i < len; ++i) {
        if (i >= n) return NEED;
        if ((p[i] & 0xC0) != 0x80) return {false, i, 0};
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    bool bad = (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    int code = bad ? -1 : unicode_to_cp437(cp);
    return {false, len, code >= 0x80 ? word(0, unsigned(code)) : uint16_t(0)};
}

Parse parse(const uint8_t* p, size_t n) {
    if (p[0] == ESC) return parse_escape(p, n);
    if (p[0] < 0x80) return {false, 1, key_for_ascii(p[0])};
    return parse_utf8(p, n);
}

}  // namespace

uint16_t special_key_word(keyname::Key key) {
    return special(key, PLAIN);
}

uint16_t key_for_ascii(uint8_t c) {
    switch (c) {
        case 0x00:
            return word(0x03, 0);  // Ctrl+2
        case 0x08:
        case 0x7F:
            return word(0x0E, 0x08);
        case 0x09:
            return word(0x0F, 0x09);
        case 0x0A:
            return word(0x24, 0x0A);
        case 0x0D:
            return word(0x1C, 0x0D);
        case 0x1B:
            return ESC_WORD;
        case 0x1C:
            return word(0x2B, c);
        case 0x1D:
            return word(0x1B, c);
        case 0x1E:
            return word(0x07, c);
        case 0x1F:
            return word(0x0C, c);
        default:
            break;
    }
    if (c < 0x1B) return word(SCAN[c + 0x40 - 0x20], c);  // Ctrl+letter
    if (c < 0x7F) return word(SCAN[c - 0x20], c);
    return 0;
}

void KeyDecoder::reset() {
    len_ = 0;
    skipping_ = false;
    mouse_.clear();
    sgr_rest_ = false;
    older_rest_ = 0;
    older_button_ = -1;
}

bool KeyDecoder::report_begun() const {
    return len_ >= 3 && held_[0] == ESC && held_[1] == '[' && (held_[2] == '<' || held_[2] == 'M');
}

void KeyDecoder::add_mouse(MouseEvent e, bool older_form) {
    if (older_form) {
        // Its release does not name the button; only the press before it can.
        if (e.pressed) {
            older_button_ = e.button;
        } else {
            if (older_button_ < 0) return;
            e.button = older_button_;
            older_button_ = -1;
        }
    }
    if (mouse_.size() < MAX_MOUSE) mouse_.push_back(e);
}

std::vector<MouseEvent> KeyDecoder::take_mouse() {
    std::vector<MouseEvent> events;
    events.swap(mouse_);
    return events;
}

std::optional<int64_t> KeyDecoder::deadline() const {
    if (!holding()) return std::nullopt;
    return last_ms_ + (report_begun() ? MOUSE_DELAY_MS : ESC_DELAY_MS);
}

void KeyDecoder::expire(int64_t now_ms, std::vector<uint16_t>& out) {
    const std::optional<int64_t> due = deadline();
    if (!due || now_ms < *due) return;
    skipping_ = false;
    // The start of a described key was typed as it is.
    if (!report_begun() && described_at(held_.data(), len_) == -2) drain_builtin_only(out);
    if (report_begun()) {
        sgr_rest_ = held_[2] == '<';
        older_rest_ = held_[2] == 'M' ? 6 - len_ : 0;
    } else if (len_ == 1 && held_[0] == ESC) {
        out.push_back(ESC_WORD);
    } else if (len_ == 2 && held_[0] == ESC) {
        out.push_back(alt_key(held_[1]));  // ESC [ or ESC O typed as Alt+key
    }
    len_ = 0;
}

void KeyDecoder::add_described(const std::string& bytes, uint16_t key) {
    if (bytes.size() < 2 || bytes.size() > MAX_HELD / 2 || uint8_t(bytes[0]) >= 0x20 || !key)
        return;
    described_.push_back({bytes, key});
}

int KeyDecoder::described_at(const uint8_t* p, size_t n) const {
    int found = -1;
    size_t found_len = 0;
    for (size_t k = 0; k < described_.size(); ++k) {
        const std::string& d = described_[k].bytes;
        const size_t common = std::min(n, d.size());
        if (std::memcmp(p, d.data(), common) != 0) continue;
        if (n < d.size()) return -2;
        if (d.size() > found_len) found = int(k), found_len = d.size();
    }
    return found;
}

void KeyDecoder::drain_builtin_only(std::vector<uint16_t>& out) {
    builtin_only_ = true;
    drain(out);
    builtin_only_ = false;
}

void KeyDecoder::feed(std::span<const uint8_t> bytes, int64_t now_ms, std::vector<uint16_t>& out) {
    expire(now_ms, out);
    if (!bytes.empty()) last_ms_ = now_ms;
    for (uint8_t b : bytes) step(b, out);
}

void KeyDecoder::step(uint8_t b, std::vector<uint16_t>& out) {
    if (older_rest_ > 0) {
        --older_rest_;
        return;
    }
    if (sgr_rest_) {
        if (b >= 0x20 && b <= 0x3F) return;
        sgr_rest_ = false;
        if (b >= 0x40 && b <= 0x7E) return;  // the final byte
    }
    if (skipping_) {
        if (b >= 0x20 && b <= 0x3F) return;
        skipping_ = false;
        if (b >= 0x40 && b <= 0x7E) return;  // the final byte
    }
    held_[len_++] = b;
    drain(out);
}

void KeyDecoder::drain(std::vector<uint16_t>& out) {
    size_t start = 0;
    while (start < len_) {
        const uint8_t* p = held_.data() + start;
        const size_t n = len_ - start;
        if (!builtin_only_ && !described_.empty() && p[0] < 0x20) {
            const int d = described_at(p, n);
            if (d == -2) break;
            if (d >= 0) {
                out.push_back(described_[size_t(d)].key);
                start += described_[size_t(d)].bytes.size();
                continue;
            }
        }
        Parse r = parse(p, n);
        if (r.need_more) break;
        if (r.overlong) skipping_ = true;
        if (r.key) out.push_back(r.key);
        if (r.mouse) add_mouse(*r.mouse, r.older_form);
        start += r.used;
    }
    for (size_t i = start; i < len_; ++i) held_[i - start] = held_[i];
    len_ -= start;
    if (len_ == MAX_HELD) len_ = 0;  // cannot happen: every parse bounds what it holds
}

}  // namespace pc
