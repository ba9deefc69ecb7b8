// The machine settings parser on any text, and the headless key script of
// what it accepts.
//
// A refused file must name the file and a line within it; an accepted one
// holds only drives A-Z on absolute folders without a trailing '/', a
// state folder that is absolute and a calendar day within 1980-2099. A
// message stays short and holds only printable ASCII. The key script
// parser then runs on the [headless] keys (and on the whole text, as a
// script): a refused script says why, an accepted one gives one word per
// character or <token> at most.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "support.h"

namespace {

const std::string NAME = "/etc/fuzz.ini";

int days_in_month(int y, int m) {
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return DAYS[m - 1] + (m == 2 && leap ? 1 : 0);
}

void check_script(const std::string& script) {
    std::string error;
    std::vector<uint16_t> words;
    if (pc::parse_key_script(script, error, words)) {
        FZ_CHECK(words.size() <= script.size(), "more keys than characters: " + fz::show(script));
    } else {
        FZ_CHECK(!error.empty(), "a refused key script without a reason: " + fz::show(script));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pc::Settings s;
    std::string error;
    const bool ok = pc::parse_settings(text, NAME, s, error);
    if (!ok) {
        FZ_CHECK(error.rfind(NAME + ":", 0) == 0, "error '" + fz::show(error) + "'");
        const long line = std::strtol(error.c_str() + NAME.size() + 1, nullptr, 10);
        long lines = 1;
        for (char c : text) lines += c == '\n';
        FZ_CHECK(line >= 1 && line <= lines, "error names line " + std::to_string(line));
        FZ_CHECK(error.size() <= NAME.size() + 200, "a long error: " + fz::show(error));
        for (char c : error)
            FZ_CHECK(c >= 0x20 && c < 0x7F, "a control or non-ASCII byte in the error");
    } else {
        for (const auto& [letter, dir] : s.drives) {
            FZ_CHECK(letter >= 'A' && letter <= 'Z', "drive letter");
            FZ_CHECK(!dir.empty() && dir[0] == '/' && (dir == "/" || dir.back() != '/'),
                     "drive folder '" + fz::show(dir) + "'");
        }
        FZ_CHECK(s.state_dir.empty() || s.state_dir[0] == '/', "state folder");
        FZ_CHECK(
            s.fixed_year == 0 || (s.fixed_year >= 1980 && s.fixed_year <= 2099 &&
                                  s.fixed_month >= 1 && s.fixed_month <= 12 && s.fixed_day >= 1 &&
                                  s.fixed_day <= days_in_month(s.fixed_year, s.fixed_month)),
            "date");
        check_script(s.keys);
    }
    check_script(std::string(text));
    return 0;
}
