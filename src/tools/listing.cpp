// The text listing of a menu file: formatting and parsing by the same rules.
#include "tools/listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos/textmode.h"
#include "pc/cp437.h"

namespace {

constexpr char BAR = '|';
constexpr char BACKSLASH = '\\';

// Appends one text; `bar_follows` when the line's separator comes after it.
void put_text(std::string& out, const char* field, size_t width, bool bar_follows) {
    const size_t n = config_text_len(field, width);
    for (size_t i = 0; i < n; ++i) {
        const char c = field[i];
        const bool last = i + 1 == n;
        // A description's last character is followed by the separator, so a closing backslash has
        // to be doubled or it would turn that bar into text.
        const char next = last ? (bar_follows ? BAR : '\0') : field[i + 1];
        if (c == BAR && bar_follows) {
            out += "\\|";
        } else if (c == BACKSLASH && (next == BAR || next == BACKSLASH)) {
            out += "\\\\";
        } else {
            pc::append_cp437_utf8(out, static_cast<uint8_t>(c));
        }
    }
}

// One UTF-8 character from `s` at `at`; U+FFFFFFFF when malformed.
constexpr char32_t BAD = 0xFFFFFFFF;
// Expects `at` inside `s`, and moves it only on success, past the whole character.
char32_t next_utf8(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    int extra;
    char32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return BAD;
    }
    // The last byte needed is at index at + extra, so a character cut off by the line's end is
    // caught before any read past it.
    if (at + size_t(extra) >= s.size()) return BAD;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(at + size_t(k));
        if ((b & 0xC0) != 0x80) return BAD;
        // Each further byte adds six bits: E2 96 88 gives 2, then 96h, then 2588h.
        cp = cp << 6 | (b & 0x3F);
    }
    // `min` refuses spellings longer than needed: C0 80 decodes to 0, below 80h. Surrogates and
    // values past 10FFFFh are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return BAD;
    at += size_t(extra) + 1;
    return cp;
}

struct Reader {
    std::string_view line;
    int line_no;
    std::string& error;

    // Always returns false, so a caller can return it directly. The column counts bytes, so a
    // character of three bytes moves it by three.
    bool fail(const std::string& what, size_t column) {
        error = "line " + std::to_string(line_no) + ", column " + std::to_string(column + 1) +
                ": " + what;
        return false;
    }

    // Reads one text from `at` into a field of `width`; stops at a bare "|"
    // unless `last`. Leaves `at` on that "|" or at the line's end.
    bool text(size_t& at, char* field, size_t width, bool last, const char* what) {
        // No field passed here may be wider than COMMAND_SIZE, since config_text_max(width) is the
        // sole bound on what goes into `bytes`.
        char bytes[COMMAND_SIZE];
        size_t n = 0;
        while (at < line.size()) {
            const size_t start = at;
            const char c = line[at];
            int code;
            if (c == BAR && !last) break;
            if (c == BACKSLASH && at + 1 < line.size() &&
                (line[at + 1] == BAR || line[at + 1] == BACKSLASH)) {
                code = static_cast<unsigned char>(line[at + 1]);
                at += 2;
            } else {
                const char32_t cp = next_utf8(line, at);
                if (cp == BAD) return fail("not UTF-8", start);
                code = pc::unicode_to_cp437(cp);
                if (code < 0) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
                    return fail(
                        std::string("the character ") + hex + " is not in the PC character set",
                        start);
                }
            }
            // Tested on the PC code, so a glyph that maps to one of these is refused just as the
            // raw control byte is.
            if (code == 0 || code == TEXT_CR || code == TEXT_EOF)
                return fail("a menu file cannot hold the code " + std::to_string(code), start);
            if (n == config_text_max(width))
                return fail(std::string(what) + " longer than " +
                                std::to_string(config_text_max(width)) + " characters",
                            start);
            bytes[n++] = static_cast<char>(code);
        }
        // The field is touched only once the whole text is accepted. Clearing the full width puts
        // the NUL after the text and leaves no stale bytes.
        std::memset(field, 0, width);
        std::memcpy(field, bytes, n);
        return true;
    }
};

}  // namespace

std::string listing_format(const MenuConfig& record) {
    std::string out = "*|";
    put_text(out, record.disk_title, TITLE_SIZE, false);
    out += '\n';
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        const MenuEntry& e = record.entries[k];
        out += char('A' + k);
        out += BAR;
        put_text(out, e.desc, DESC_SIZE, true);
        out += BAR;
        put_text(out, e.command, COMMAND_SIZE, false);
        out += '\n';
    }
    return out;
}

// Lines may come in any order, and entries not mentioned stay empty. After a false return the
// record keeps the texts read before the error.
bool listing_parse(std::string_view text, MenuConfig& record, std::string& error) {
    std::memset(&record, 0, sizeof record);
    record.marker[0] = '@';
    int line_no = 0;
    // 0 means not given yet, which works because line numbers start at 1; P lands on index 1 + 15
    // = 16, the last.
    int given_on[1 + ENTRY_COUNT] = {};  // the line of the title, then of A to P
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Without a final line feed the rest of the text is the last line, and removing all of it
        // ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        Reader r{line, line_no, error};
        char key = line[0];
        key = static_cast<char>(ascii_upper(key));
        if (line.size() < 2 || line[1] != BAR || !(key == '*' || (key >= 'A' && key <= 'P')))
            return r.fail("expected \"*|title\" or \"A|description|command\" (A to P)", 0);
        // A letter given twice is refused: the later line would win silently.
        int& first = given_on[key == '*' ? 0 : 1 + key - 'A'];
        if (first != 0) {
            char what[] = "entry ?";
            what[6] = key;
            return r.fail(std::string(key == '*' ? "the title" : what) +
                              " is given twice, on line " + std::to_string(first) + " and line " +
                              std::to_string(line_no),
                          0);
        }
        first = line_no;
        size_t at = 2;
        if (key == '*') {
            if (!r.text(at, record.disk_title, TITLE_SIZE, true, "the title")) return false;
            continue;
        }
        MenuEntry& e = record.entries[key - 'A'];
        if (!r.text(at, e.desc, DESC_SIZE, false, "the description")) return false;
        // With no separator `at` is already at the line's end and the command comes out empty:
        // "B|Games" is accepted.
        if (at < line.size()) ++at;  // the separator
        if (!r.text(at, e.command, COMMAND_SIZE, true, "the command")) return false;
    }
    return true;
}
