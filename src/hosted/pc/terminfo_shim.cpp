// temporary: libtinfo-backed stand-in
#include "pc/terminfo.h"
#include <curses.h>
#include <term.h>
#include <unistd.h>
#undef COLS
#undef LINES
namespace pc {
bool parse_terminfo(std::span<const uint8_t>, Terminfo*) { return false; }
bool read_terminfo(const std::string& type, Terminfo* out) {
    int err = 0;
    // setupterm replaces cur_term, so the caller's terminal is kept to be put back on success and
    // on failure.
    TERMINAL* before = cur_term;
    if (setupterm(type.c_str(), STDERR_FILENO, &err) != 0) { set_curterm(before); return false; }
    *out = Terminfo{};
    // The position in the library's name array becomes the index, so each unset flag still needs
    // its slot.
    for (int i = 0; boolnames[i]; ++i) out->bools.push_back(tigetflag(boolnames[i]) == 1);
    for (int i = 0; numnames[i]; ++i) out->nums.push_back(tigetnum(numnames[i]));
    for (int i = 0; strnames[i]; ++i) {
        char* s = tigetstr(strnames[i]);
        if (!s || s == (char*)-1) { out->str_offsets.push_back(-1); continue; }
        // The offset is taken before appending: after a first string of 4 bytes and its NUL, the
        // next starts at 5.
        out->str_offsets.push_back(int(out->table.size()));
        out->table += s; out->table += '\0';
    }
    // Must precede set_curterm, while cur_term still names the terminal opened here.
    del_curterm(cur_term);
    set_curterm(before);
    return true;
}
std::string ti_expand(const char* cap, std::initializer_list<int> params) {
    long p[9] = {};
    int i = 0;
    for (int v : params) p[i++] = v;
    char* r = tiparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    return r ? r : "";
}
std::string ti_unpadded(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            // In "a$<5>b" e is 4 and the loop resumes at 5, giving "ab"; an unclosed "$<" is
            // copied.
            size_t e = s.find('>', i);
            if (e != std::string::npos) { i = e; continue; }
        }
        r += s[i];
    }
    return r;
}
}
