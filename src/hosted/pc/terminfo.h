/*
 * Holds one terminal description as arrays of booleans, numbers and strings, looked up by the
 * indexes in ti; an index outside its array reads as an absent capability.
 */
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>
namespace pc {
struct Terminfo {
    std::string names;
    std::vector<int8_t> bools;
    std::vector<int32_t> nums;
    std::vector<int32_t> str_offsets;
    std::string table;
    /* Only 1 counts as set; a negative marker reads as false. */
    bool flag(int index) const { return index >= 0 && size_t(index) < bools.size() && bools[size_t(index)] == 1; }
    int number(int index) const { return index >= 0 && size_t(index) < nums.size() ? nums[size_t(index)] : -1; }
    /* The pointer leads into table, so it is good only while table stays unchanged; non-negative
       offsets must lie within table. */
    const char* string(int index) const {
        if (index < 0 || size_t(index) >= str_offsets.size() || str_offsets[size_t(index)] < 0) return nullptr;
        return table.c_str() + str_offsets[size_t(index)];
    }
};
namespace ti {
constexpr int AM = 1, XENL = 4, BCE = 28;
/* With 13 or fewer numbers stored, number(COLORS) gives -1, not 0. */
constexpr int COLS = 0, LINES = 2, COLORS = 13, PAIRS = 14;
constexpr int BEL = 1, CSR = 3, CLEAR = 5, EL = 6, ED = 7, CUP = 10, HOME = 12, CIVIS = 13, CNORM = 16,
              CVVIS = 20, SMACS = 25, BLINK = 26, BOLD = 27, SMCUP = 28, REV = 34, SMUL = 36, RMACS = 38,
              SGR0 = 39, RMCUP = 40, RMIR = 42, FLASH = 45, ACSC = 146, ENACS = 155, OP = 297, KMOUS = 355,
              SETAF = 359, SETAB = 360;
}
bool parse_terminfo(std::span<const uint8_t> data, Terminfo* out);
bool read_terminfo(const std::string& type, Terminfo* out);
std::string ti_expand(const char* cap, std::initializer_list<int> params = {});
std::string ti_unpadded(const std::string& s);
}
