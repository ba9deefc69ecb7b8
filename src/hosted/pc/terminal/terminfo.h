// The compiled terminal-description database read without the terminal
// library, and the expansion of its parameterized strings.
//
// Pure but for read_terminfo, which looks in the environment and the file
// system. Nothing here throws; a malformed or hostile entry is refused and
// never read out of bounds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

// Indices of the standard capabilities the display uses, in the order of
// the compiled format's standard lists.
namespace ti {
// Booleans.
constexpr int AM = 1;
constexpr int XENL = 4;
constexpr int BCE = 28;
// Numbers.
constexpr int COLS = 0;
constexpr int LINES = 2;
constexpr int COLORS = 13;
constexpr int PAIRS = 14;
// Strings.
constexpr int BEL = 1;
constexpr int CSR = 3;
constexpr int CLEAR = 5;
constexpr int EL = 6;
constexpr int ED = 7;
constexpr int CUP = 10;
constexpr int HOME = 12;
constexpr int CIVIS = 13;
constexpr int CNORM = 16;
constexpr int CVVIS = 20;
constexpr int SMACS = 25;
constexpr int BLINK = 26;
constexpr int BOLD = 27;
constexpr int SMCUP = 28;
constexpr int REV = 34;
constexpr int SMUL = 36;
constexpr int RMACS = 38;
constexpr int SGR0 = 39;
constexpr int RMCUP = 40;
constexpr int RMIR = 42;
constexpr int SMIR = 31;
constexpr int ICH1 = 52;
constexpr int ICH = 108;
constexpr int FLASH = 45;
constexpr int ACSC = 146;
constexpr int ENACS = 155;
constexpr int OP = 297;
constexpr int KMOUS = 355;
constexpr int SETAF = 359;
constexpr int SETAB = 360;
// Keys.
constexpr int KDCH1 = 59;
constexpr int KCUD1 = 61;
constexpr int KF1 = 66;
constexpr int KF10 = 67;
constexpr int KF2 = 68;  // to kf9: 75
constexpr int KHOME = 76;
constexpr int KICH1 = 77;
constexpr int KCUB1 = 79;
constexpr int KNP = 81;
constexpr int KPP = 82;
constexpr int KCUF1 = 83;
constexpr int KCUU1 = 87;
constexpr int KCBT = 148;
constexpr int KEND = 164;
constexpr int KF11 = 216;
constexpr int KF12 = 217;
}  // namespace ti

// One description's standard section and the strings of the user-defined
// section after it. Absent and cancelled capabilities read alike.
struct Terminfo {
    std::string names;                 // the names line, "name|alias|long name"
    std::vector<int8_t> bools;         // by index: 1 set, 0 unset, absent or cancelled
    std::vector<int32_t> nums;         // by index: -1 absent or cancelled
    std::vector<int32_t> str_offsets;  // by index into table: -1 absent or cancelled
    std::string table;                 // the strings, each ending in NUL
    // The user-defined strings ("Ss", "Se", ...) by name, in the file's order.
    std::vector<std::pair<std::string, std::string>> extended;

    // False out of range.
    bool flag(int index) const;
    // -1 when absent or out of range.
    int number(int index) const;
    // nullptr when absent, out of range or its offset is outside the table.
    const char* string(int index) const;
    // A user-defined string; nullptr when absent.
    const char* extended_string(std::string_view name) const;

    bool operator==(const Terminfo&) const = default;
};

// Reads a compiled description, 16-bit (magic 0432) or 32-bit numbers
// (magic 01036). False when it is malformed or truncated.
bool parse_terminfo(std::span<const uint8_t> data, Terminfo* out);

// Finds and reads the description of `type` where the terminal library
// looks: $TERMINFO, $HOME/.terminfo, each folder of $TERMINFO_DIRS (an empty
// part standing for the system folders), then /etc/terminfo, /lib/terminfo
// and /usr/share/terminfo; in each `X/type`, then `HH/type` (X the first
// letter, HH its code in lower-case hex). A type that is empty, longer than
// 255 bytes, holds '/' or starts with '.' is refused. One open per
// candidate; an entry over 64 KiB is refused. False when none is readable.
bool read_terminfo(const std::string& type, Terminfo* out);

// `cap` with `params` (%p1 to %p9, missing ones 0) put in by the database's
// parameter language, padding left in. Parameters are numbers, so %s gives
// empty text and %l a length of 0; %c of a byte 0 sends 0200, which
// terminals take for NUL. Static variables live for the call only.
std::string ti_expand(const char* cap, std::initializer_list<int> params = {});

// `s` without its padding ($<5>, $<2*>, $<2/>, $<1.5*/>): the display never
// delays. Anything else, a malformed $< included, is kept.
std::string ti_unpadded(const std::string& s);

}  // namespace pc
