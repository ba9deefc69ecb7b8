// The compiled terminal-description reader and the parameter language of
// its strings. The expansion follows ncurses' tparm, quirks included (the
// termcap-style strings, %s of a number, %c of 0, the stack's bounds);
// tests/hosted/terminal/terminfo_test.cpp, which compares reading and
// expansion with that library on every installed description, holds it there.
#include "pc/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "pc/hostio.h"

namespace pc {

namespace {

constexpr uint16_t MAGIC_16 = 0432;   // numbers in 16 bits
constexpr uint16_t MAGIC_32 = 01036;  // numbers in 32 bits
constexpr size_t HEADER_SIZE = 12;
constexpr size_t MAX_ENTRY_SIZE = 64 * 1024;
constexpr size_t MAX_TYPE_SIZE = 255;

int16_t le16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

// Consumes the entry front to back; every piece is checked against the end.
struct Cursor {
    std::span<const uint8_t> data;
    size_t pos = 0;

    const uint8_t* take(size_t n) {
        if (n > data.size() - pos) return nullptr;
        const uint8_t* p = data.data() + pos;
        pos += n;
        return p;
    }
};

// The string at `offset` of a table of `size` bytes, when a NUL ends it
// there; nullptr otherwise.
const char* table_string(const uint8_t* table, int size, int offset) {
    if (offset < 0 || offset >= size) return nullptr;
    const void* nul = std::memchr(table + offset, 0, size_t(size - offset));
    return nul ? reinterpret_cast<const char*>(table + offset) : nullptr;
}

// The user-defined section after the standard one: its strings, by name.
// Booleans and numbers are skipped; a section that does not hold together
// is left out, the standard part still read.
void read_extended_strings(Cursor& in, size_t number_size,
                           std::vector<std::pair<std::string, std::string>>* out) {
    const uint8_t* header = in.take(10);
    if (header == nullptr) return;
    const int bool_count = le16(header), num_count = le16(header + 2), str_count = le16(header + 4),
              table_size = le16(header + 8);
    if (bool_count < 0 || num_count < 0 || str_count < 0 || table_size < 0) return;
    if (!in.take(size_t(bool_count))) return;
    if (in.pos % 2 != 0 && !in.take(1)) return;
    const size_t name_count = size_t(bool_count) + size_t(num_count) + size_t(str_count);
    const uint8_t* nums = in.take(size_t(num_count) * number_size);
    const uint8_t* offsets = in.take(size_t(str_count) * 2);
    const uint8_t* name_offsets = in.take(name_count * 2);
    const uint8_t* table = in.take(size_t(table_size));
    if (!nums || !offsets || !name_offsets || !table) return;
    // The names follow the last of the values.
    int names_at = 0;
    for (int i = 0; i < str_count; i++)
        if (const char* v = table_string(table, table_size, le16(offsets + 2 * i)))
            names_at = std::max(
                names_at, int(v - reinterpret_cast<const char*>(table)) + int(std::strlen(v)) + 1);
    std::vector<std::pair<std::string, std::string>> strings;
    for (int i = 0; i < str_count; i++) {
        const int name_offset =
            le16(name_offsets + 2 * (name_count - size_t(str_count) + size_t(i)));
        const char* name =
            name_offset < 0 ? nullptr : table_string(table, table_size, names_at + name_offset);
        if (name == nullptr) return;
        if (const char* v = table_string(table, table_size, le16(offsets + 2 * i)))
            strings.emplace_back(name, v);
    }
    *out = std::move(strings);
}

}  // namespace

bool Terminfo::flag(int index) const {
    return index >= 0 && static_cast<size_t>(index) < bools.size() && bools[index] > 0;
}

int Terminfo::number(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= nums.size()) return -1;
    return nums[index] < 0 ? -1 : nums[index];
}

const char* Terminfo::string(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= str_offsets.size()) return nullptr;
    const int32_t offset = str_offsets[index];
    if (offset < 0 || static_cast<size_t>(offset) >= table.size()) return nullptr;
    return table.c_str() + offset;
}

bool parse_terminfo(std::span<const uint8_t> data, Terminfo* out) {
    Cursor in{data};
    const uint8_t* header = in.take(HEADER_SIZE);
    if (header == nullptr) return false;
    const uint16_t magic = static_cast<uint16_t>(le16(header));
    if (magic != MAGIC_16 && magic != MAGIC_32) return false;
    const size_t number_size = magic == MAGIC_32 ? 4 : 2;
    const int name_size = le16(header + 2), bool_count = le16(header + 4),
              num_count = le16(header + 6), str_count = le16(header + 8),
              table_size = le16(header + 10);
    if (name_size < 0 || bool_count < 0 || num_count < 0 || str_count < 0 || table_size < 0)
        return false;

    const uint8_t* names = in.take(static_cast<size_t>(name_size));
    const uint8_t* bools = in.take(static_cast<size_t>(bool_count));
    if (names == nullptr || bools == nullptr) return false;
    // Numbers start on an even offset; an entry with nothing after its
    // booleans may end without the pad byte.
    if ((name_size + bool_count) % 2 != 0 && in.pos < data.size()) in.pos++;
    const uint8_t* nums = in.take(static_cast<size_t>(num_count) * number_size);
    const uint8_t* offsets = in.take(static_cast<size_t>(str_count) * 2);
    const uint8_t* table = in.take(static_cast<size_t>(table_size));
    if (nums == nullptr || offsets == nullptr || table == nullptr) return false;

    Terminfo t;
    size_t name_length = 0;
    while (name_length < static_cast<size_t>(name_size) && names[name_length] != 0) name_length++;
    t.names.assign(reinterpret_cast<const char*>(names), name_length);
    t.bools.resize(static_cast<size_t>(bool_count));
    for (int i = 0; i < bool_count; i++) t.bools[i] = static_cast<int8_t>(bools[i]) > 0 ? 1 : 0;
    t.nums.resize(static_cast<size_t>(num_count));
    for (int i = 0; i < num_count; i++) {
        const int32_t v = number_size == 4 ? le32(nums + 4 * i) : le16(nums + 2 * i);
        t.nums[i] = v < 0 ? -1 : v;
    }
    t.table.assign(reinterpret_cast<const char*>(table), static_cast<size_t>(table_size));
    // A string must end within the table: one starting after the table's
    // last NUL has none.
    int last_nul = -1;
    for (int i = table_size - 1; i >= 0; i--) {
        if (table[i] == 0) {
            last_nul = i;
            break;
        }
    }
    t.str_offsets.resize(static_cast<size_t>(str_count));
    for (int i = 0; i < str_count; i++) {
        const int offset = le16(offsets + 2 * i);
        t.str_offsets[i] = offset >= 0 && offset <= last_nul ? offset : -1;
    }
    if (in.pos % 2 != 0 && in.pos < data.size()) in.pos++;
    read_extended_strings(in, number_size, &t.extended);
    *out = std::move(t);
    return true;
}

const char* Terminfo::extended_string(std::string_view name) const {
    for (const auto& [n, value] : extended)
        if (n == name) return value.c_str();
    return nullptr;
}

namespace {

const char* const SYSTEM_FOLDERS[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

bool valid_type(const std::string& type) {
    return !type.empty() && type.size() <= MAX_TYPE_SIZE && type.find('/') == std::string::npos &&
           type.find('\0') == std::string::npos && type[0] != '.';
}

// The folders to search, in order, each once.
std::vector<std::string> search_folders() {
    std::vector<std::string> folders;
    auto add = [&](std::string_view folder) {
        if (folder.empty()) return;
        for (const std::string& f : folders)
            if (f == folder) return;
        folders.emplace_back(folder);
    };
    auto add_system = [&] {
        for (const char* f : SYSTEM_FOLDERS) add(f);
    };
    if (const char* t = std::getenv("TERMINFO")) add(t);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        add(std::string(home) + "/.terminfo");
    if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
        std::string_view rest = dirs;
        while (true) {
            const size_t colon = rest.find(':');
            const std::string_view part = rest.substr(0, colon);
            if (part.empty())
                add_system();
            else
                add(part);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    add_system();
    return folders;
}

// The whole file into buf, or -1 when it cannot be read or is too large.
// The open cannot hang on a FIFO or a terminal planted in a folder. One read:
// a file's end stops it short, and what else does, the parse refuses.
ssize_t read_entry(const std::string& path, uint8_t* buf, size_t capacity) {
    const int fd = open_nonblocking(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    const ssize_t n = again_after_signal([&] { return ::read(fd, buf, capacity); });
    ::close(fd);
    return n < 0 || size_t(n) >= capacity ? -1 : n;
}

}  // namespace

bool read_terminfo(const std::string& type, Terminfo* out) {
    if (!valid_type(type)) return false;
    static const char HEX[] = "0123456789abcdef";
    const uint8_t first = static_cast<uint8_t>(type[0]);
    const std::string leaves[2] = {std::string(1, type[0]) + "/" + type,
                                   std::string{HEX[first >> 4], HEX[first & 15]} + "/" + type};
    // One byte more than the largest entry tells a larger file. Static: no
    // heap to grow for a buffer used once, of which one page is touched.
    static uint8_t buf[MAX_ENTRY_SIZE + 1];
    for (const std::string& folder : search_folders()) {
        for (const std::string& leaf : leaves) {
            const ssize_t size = read_entry(folder + "/" + leaf, buf, sizeof buf);
            if (size < 0) continue;
            if (parse_terminfo({buf, static_cast<size_t>(size)}, out)) return true;
        }
    }
    return false;
}

namespace {

constexpr int PARAM_COUNT = 9;
constexpr int STACK_SIZE = 20;
constexpr int MAX_WIDTH = 10000;

// The string as the expander walks it: reading past the end gives NUL.
struct Text {
    const char* s;
    size_t size;
    char at(size_t i) const { return i < size ? s[i] : '\0'; }
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The printf part of a conversion %[[:]flags][width[.precision]] from
// text[i] on: sets `format` to "%" and what was read (the conversion not
// included) and `longest` to the widest field it may print, and returns
// where the conversion character stands. A width or precision over 10000,
// or a second '.', drops the flags. Only ':' lets '-' be a flag; '+' is
// always the operator.
size_t parse_format(const Text& text, size_t i, std::string* format, int* longest) {
    format->assign("%");
    bool allow_minus = false, dot = false, err = false;
    int width = 0, value = 0;
    for (;;) {
        const char c = text.at(i);
        if (c == '.') {
            *format += c;
            i++;
            if (dot) {
                err = true;
            } else {
                dot = true;
                width = value;
            }
            value = 0;
        } else if (c == '#' || c == ' ') {
            *format += c;
            i++;
        } else if (c == ':') {
            allow_minus = true;
            i++;
        } else if (c == '-' && allow_minus) {
            *format += c;
            i++;
        } else if (is_digit(c)) {
            if (value <= MAX_WIDTH) value = value * 10 + (c - '0');
            if (value > MAX_WIDTH) err = true;
            *format += c;
            i++;
        } else {
            break;
        }
    }
    if (err) {
        format->assign("%");
        *longest = 0;
        return i;
    }
    const int precision = dot ? value : 0;
    if (!dot) width = value;
    *longest = precision > width ? precision : width;
    return i;
}

// Arithmetic wraps around as the machine's integers do.
int wrap(int64_t v) {
    return static_cast<int>(static_cast<uint32_t>(v));
}

// The operators that take two operands, the second from the top of the stack.
bool is_binary(char op) {
    return op != '\0' && std::strchr("+-*/mAO&|^=<>", op) != nullptr;
}

int binary(char op, int x, int y) {
    switch (op) {
        case '+':
            return wrap(int64_t(x) + y);
        case '-':
            return wrap(int64_t(x) - y);
        case '*':
            return wrap(int64_t(x) * y);
        case '/':
            return y ? wrap(int64_t(x) / y) : 0;
        case 'm':
            return y ? wrap(int64_t(x) % y) : 0;
        case 'A':
            return x && y;
        case 'O':
            return x || y;
        case '&':
            return x & y;
        case '|':
            return x | y;
        case '^':
            return x ^ y;
        case '=':
            return x == y;
        case '<':
            return x < y;
        default:
            return x > y;  // '>'
    }
}

struct Expander {
    Text text;
    int params[PARAM_COUNT] = {};
    int stack[STACK_SIZE] = {};
    int depth = 0;
    int dynamic_vars[26] = {};
    int static_vars[26] = {};
    std::string out;
    std::string format;

    void push(int v) {
        if (depth < STACK_SIZE) stack[depth++] = v;
    }
    int pop() { return depth > 0 ? stack[--depth] : 0; }

    void put_char(int c) {
        // No NUL is sent: terminals take 0200 for it.
        out += static_cast<char>((c & 0xFF) == 0 ? 0200 : c);
    }

    template <class T>
    void put_formatted(const T& value, int longest) {
        const size_t room = static_cast<size_t>(longest) + 64;
        const size_t at = out.size();
        out.resize(at + room);
        const int n = std::snprintf(out.data() + at, room, format.c_str(), value);
        out.resize(n > 0 ? at + static_cast<size_t>(n < int(room) ? n : int(room) - 1) : at);
    }

    // Skips a branch not taken: from text[i] to the %e (when `to_else`) or
    // the %; that closes it, returning that character's position.
    size_t skip_branch(size_t i, bool to_else) const {
        int level = 0;
        while (i < text.size) {
            if (text.at(i) == '%') {
                i++;
                const char c = text.at(i);
                if (c == '?') {
                    level++;
                } else if (c == ';') {
                    if (level == 0) break;
                    level--;
                } else if (c == 'e' && to_else && level == 0) {
                    break;
                }
            }
            if (i < text.size) i++;
        }
        return i;
    }

    void run();
};

// Strings written for termcap use %d without %p: the parameters then sit on
// the stack from the start. Returns how many (the first two at most) such a
// string uses, and whether it has any %p. A port of ncurses' analysis of a
// string's parameters (_nc_tparm_analyze), its stack-level bookkeeping
// included, so that such strings expand as that library expands them.
int termcap_params(const Text& text, bool* uses_p) {
    std::string format;
    int longest = 0;
    int count = 0, level = -1, last_pop = -1;
    *uses_p = false;
    size_t i = 0;
    while (i < text.size) {
        if (text.at(i) == '%') {
            i = parse_format(text, i + 1, &format, &longest);
            switch (text.at(i)) {
                case 'd':
                case 'o':
                case 'x':
                case 'X':
                case 'c':
                    if (last_pop <= 0 && level < 0 && count < 2) count++;
                    level--;
                    last_pop = -1;
                    break;
                case 'l':
                case 's':
                    if (last_pop > 0) level--;
                    count++;
                    break;
                case 'p': {
                    i++;
                    const int n = text.at(i) - '0';
                    if (n >= 0 && n <= PARAM_COUNT) {
                        level++;
                        last_pop = n;
                        if (n > 0) *uses_p = true;
                    }
                    break;
                }
                case 'P':
                    i++;
                    break;
                case 'g':
                    level++;
                    i++;
                    break;
                case '\'':
                    level++;
                    i += 2;
                    last_pop = -1;
                    break;
                case '{':
                    level++;
                    i++;
                    while (is_digit(text.at(i))) i++;
                    break;
                case '!':
                case '~':
                    last_pop = -1;
                    break;
                default:
                    if (is_binary(text.at(i))) {
                        level--;
                        last_pop = -1;
                    }
                    break;
            }
        }
        if (i < text.size) i++;
    }
    return count < PARAM_COUNT ? count : PARAM_COUNT;
}

void Expander::run() {
    bool uses_p = false;
    const int termcap_count = termcap_params(text, &uses_p);
    const bool termcap = !uses_p;
    if (termcap) {
        // Only the parameters such a string uses are passed at all.
        for (int i = termcap_count; i < PARAM_COUNT; i++) params[i] = 0;
        for (int i = termcap_count - 1; i >= 0; i--) push(params[i]);
    }
    bool incremented = false;

    int longest = 0;
    size_t i = 0;
    while (i < text.size) {
        const char c = text.at(i);
        if (c != '%') {
            out += c;
            i++;
            continue;
        }
        i = parse_format(text, i + 1, &format, &longest);
        const char op = text.at(i);
        switch (op) {
            case '%':
                out += '%';
                break;
            case 'd':
            case 'o':
            case 'x':
            case 'X':
                if (op == 'd' && format.size() == 1) {
                    // The usual plain %d, without printf.
                    char digits[16];
                    const auto r = std::to_chars(digits, digits + sizeof digits, pop());
                    out.append(digits, r.ptr);
                    break;
                }
                format += op;
                put_formatted(pop(), longest);
                break;
            case 'c':
                put_char(pop());
                break;
            case 's':
                // Parameters are numbers: a number's text is empty.
                pop();
                format += 's';
                put_formatted(static_cast<const char*>(""), longest);
                break;
            case 'l':
                pop();
                push(0);
                break;
            case 'p': {
                i++;
                const int n = text.at(i) - '1';
                if (n >= 0 && n < PARAM_COUNT) push(params[n]);
                break;
            }
            case 'P':
            case 'g': {
                i++;
                const char v = text.at(i);
                int* var = v >= 'A' && v <= 'Z'   ? &static_vars[v - 'A']
                           : v >= 'a' && v <= 'z' ? &dynamic_vars[v - 'a']
                                                  : nullptr;
                if (var != nullptr && op == 'P') *var = pop();
                if (var != nullptr && op == 'g') push(*var);
                break;
            }
            case '\'':
                // %'c': the closing quote is skipped unread, as is whatever stands there.
                i++;
                push(static_cast<unsigned char>(text.at(i)));
                if (i < text.size) i++;
                break;
            case '{': {
                int64_t n = 0;
                i++;
                while (is_digit(text.at(i))) {
                    n = static_cast<uint32_t>(n * 10 + (text.at(i) - '0'));
                    i++;
                }
                push(wrap(n));
                break;
            }
            default:
                if (is_binary(op)) {
                    const int y = pop(), x = pop();
                    push(binary(op, x, y));
                }
                // %? and %; mark places only; anything else is dropped
                break;
            case '!':
                push(!pop());
                break;
            case '~':
                push(~pop());
                break;
            case 'i':
                // Once a call. The parameters of a termcap string are already
                // on the stack, the first on top: they take the new values
                // where they were pushed.
                if (incremented) break;
                incremented = true;
                for (int k = 0; k < 2; k++) {
                    params[k] = wrap(int64_t(params[k]) + 1);
                    if (termcap && k < termcap_count) stack[termcap_count - 1 - k] = params[k];
                }
                break;
            case 't':
                if (!pop()) i = skip_branch(i + 1, true);
                break;
            case 'e':
                i = skip_branch(i + 1, false);
                break;
        }
        if (i < text.size) i++;
    }
}

}  // namespace

std::string ti_expand(const char* cap, std::initializer_list<int> params) {
    if (cap == nullptr) return {};
    Expander e;
    e.text = {cap, std::char_traits<char>::length(cap)};
    int n = 0;
    for (int p : params) {
        if (n == PARAM_COUNT) break;
        e.params[n++] = p;
    }
    e.run();
    return std::move(e.out);
}

std::string ti_unpadded(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            // $< digits [. digits] [*/]... >
            size_t j = i + 2;
            const size_t digits_from = j;
            while (j < s.size() && is_digit(s[j])) j++;
            bool digits = j > digits_from;
            if (j < s.size() && s[j] == '.') {
                j++;
                const size_t fraction_from = j;
                while (j < s.size() && is_digit(s[j])) j++;
                digits = digits || j > fraction_from;
            }
            while (j < s.size() && (s[j] == '*' || s[j] == '/')) j++;
            if (digits && j < s.size() && s[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

}  // namespace pc
