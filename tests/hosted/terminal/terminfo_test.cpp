// The terminal-description reader and parameter expansion, checked against
// the terminal library itself on every installed description.
#include "pc/terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "installed_terminfo.h"
#include "support/support.h"

// Last: the library's header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace {

namespace fs = std::filesystem;

using Installed = terminfo_dirs::Entry;

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    return bytes_of(qt::read_file(path));
}

// The environment variables the search reads, put back as they were; CC is
// among them because the library rewrites strings when it names one character.
class Environment {
   public:
    // A name that is not set gets no entry in saved_, which is how the destructor tells an unset
    // variable from one set to an empty string.
    Environment() {
        for (const char* n : NAMES)
            if (const char* v = std::getenv(n)) saved_[n] = v;
        // Only CC is cleared here. The other names keep the caller's values until a test changes
        // them through set().
        unsetenv("CC");
    }
    ~Environment() {
        for (const char* n : NAMES) {
            if (saved_.count(n))
                setenv(n, saved_[n].c_str(), 1);
            else
                unsetenv(n);
        }
    }
    // A copy would put the same variables back a second time, possibly in the middle of another
    // test's changes.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Passing nullopt removes the variable, while an empty string sets it to empty, and the search
    // tests need both. Nothing is saved here, so a change is undone only if the name is in NAMES
    // and an Environment object is alive.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

   private:
    // A variable that a test changes must be listed here, otherwise the change leaks into the
    // tests that run after it.
    static constexpr const char* NAMES[] = {"TERMINFO", "TERMINFO_DIRS", "HOME", "CC"};
    std::map<std::string, std::string> saved_;
};

// What the library reads for `name` in the current environment.
struct LibraryEntry {
    // Stays false when the library refuses the type. The lists below are then empty and must not
    // be indexed.
    bool ok = false;
    std::string long_name;
    std::vector<int> flags, numbers;
    // Absent and cancelled strings both become nullopt, while an empty string that is present
    // stays distinct from them.
    std::vector<std::optional<std::string>> strings;
    // User-defined strings by name: those asked for and a few common ones.
    std::map<std::string, std::optional<std::string>> extended;
};

// These are looked up whether or not our reader reported them, so an extended string that it
// missed still shows up as a difference.
const char* const COMMON_EXTENDED[] = {"Ss", "Se", "Cs", "Cr", "Ms", "Smulx", "XM", "kUP5", "rmxx"};

// Loads the entry into the library's global cur_term, copies out everything the comparisons need
// and frees it again. With `asking`, the extended names our reader found are looked up as well, so
// that a name it made up is noticed too.
LibraryEntry library_read(const std::string& name, const pc::Terminfo* asking = nullptr) {
    LibraryEntry e;
    use_env(FALSE);  // the entry's own lines and columns, whatever the environment says
    // setupterm wants a descriptor. The null device serves, since the queries below read the
    // loaded entry and not a terminal, and it can be closed straight after the call.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int err = 0;
    // Given a place for the error code, setupterm returns on failure. With a null pointer there it
    // would print a message and end the test program.
    const int rc = setupterm(name.c_str(), fd, &err);
    close(fd);
    // A hardcopy terminal is refused for screen use but read all the same.
    if (rc != OK && (err != 1 || cur_term == nullptr)) return e;
    e.ok = true;
    e.long_name = longname();
    // The library's name tables end with a null pointer. tigetflag answers -1 for a name that is
    // no boolean, and comparing with zero folds that into "not set".
    for (int i = 0; boolnames[i] != nullptr; i++) e.flags.push_back(tigetflag(boolnames[i]) > 0);
    for (int i = 0; numnames[i] != nullptr; i++) e.numbers.push_back(tigetnum(numnames[i]));
    for (int i = 0; strnames[i] != nullptr; i++) {
        // tigetstr has two ways to say there is no text: null for an absent or cancelled string
        // and the pointer value -1 for a name that is no string capability. The second must be
        // ruled out before the pointer is read.
        const char* s = tigetstr(strnames[i]);
        e.strings.push_back(s == nullptr || s == reinterpret_cast<char*>(-1)
                                ? std::nullopt
                                : std::optional<std::string>(s));
    }
    std::vector<std::string> names(std::begin(COMMON_EXTENDED), std::end(COMMON_EXTENDED));
    // A name may now be in the list twice. The second lookup just stores the same answer under the
    // same key.
    if (asking)
        for (const auto& [n, value] : asking->extended) names.push_back(n);
    for (const std::string& n : names) {
        const char* s = tigetstr(n.c_str());
        e.extended[n] = s == nullptr || s == reinterpret_cast<char*>(-1)
                            ? std::nullopt
                            : std::optional<std::string>(s);
    }
    // This frees the strings tigetstr pointed to, so everything in `e` has to be a copy made
    // before this line.
    del_curterm(cur_term);
    return e;
}

// Takes what follows the last bar, as in "quarlo-test|a test terminal", which gives "a test
// terminal". A name list without a bar is its own long name.
std::string long_name_of(const std::string& names) {
    const size_t bar = names.rfind('|');
    return bar == std::string::npos ? names : names.substr(bar + 1);
}

// Every standard capability of `ours` against the library's reading.
void expect_same(const pc::Terminfo& ours, const LibraryEntry& lib, const std::string& what) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. It stands first
    // because a refused entry has empty lists, and the loops below would then compare nothing and
    // pass.
    ASSERT_TRUE(lib.ok) << what;
    EXPECT_EQ(long_name_of(ours.names), lib.long_name) << what;
    // The loops run over the library's full tables, which can be longer than the lists stored in
    // the file. Indices past the end of ours must therefore read as absent: false, -1 or null.
    for (size_t i = 0; i < lib.flags.size(); i++)
        EXPECT_EQ(ours.flag(int(i)), lib.flags[i] != 0) << what << " " << boolnames[i];
    for (size_t i = 0; i < lib.numbers.size(); i++)
        EXPECT_EQ(ours.number(int(i)), lib.numbers[i]) << what << " " << numnames[i];
    for (size_t i = 0; i < lib.strings.size(); i++) {
        // Both sides are wrapped in an optional so that the text is compared and not the pointers,
        // and so that an absent string differs from an empty one.
        const char* s = ours.string(int(i));
        EXPECT_EQ(s ? std::optional<std::string>(s) : std::nullopt, lib.strings[i])
            << what << " " << strnames[i];
    }
    // When the library was asked with our entry's own names, this one loop covers both directions:
    // strings we found and the library did not, and common ones the library found and we did not.
    for (const auto& [name, value] : lib.extended) {
        const char* s = ours.extended_string(name);
        EXPECT_EQ(s ? std::optional<std::string>(s) : std::nullopt, value) << what << " " << name;
    }
}

// The library keeps its static variables (%PA-%PZ) from call to call, ours
// live for the call: each comparison starts from zeros.
const char* library_expand(const char* cap, const std::vector<int>& p) {
    // Built once, this is a capability string that pushes 0 and stores it, for A up to Z:
    // "%{0}%PA%{0}%PB" and so on.
    static const std::string reset = [] {
        std::string r;
        for (char v = 'A'; v <= 'Z'; v++) r += std::string("%{0}%P") + v;
        return r;
    }();
    // Run for its effect on the library's variables; the text it returns is of no interest.
    tiparm(reset.c_str());
    // Reads nine values whatever the capability uses, so `p` must hold at least nine and callers
    // pad it with zeros. The result lies in the library's own buffer, so use it before the next
    // expansion.
    return tiparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

// An unknown name gives -1, which Terminfo::string() answers with null, so a caller may pass the
// result on without checking it.
int string_index(const char* name) {
    for (int i = 0; strnames[i] != nullptr; i++)
        if (std::strcmp(strnames[i], name) == 0) return i;
    return -1;
}

// The part of a compiled entry the reader needs, from its header.
struct Layout {
    // number_width is the size of one number in bytes; the others are byte positions from the
    // start of the file, with `end` one past the string table.
    size_t number_width, numbers, offsets, table, end;
    size_t least;  // the shortest file that holds it: a last pad byte may be left out
};

// Works from the header alone and checks no bounds, so `d` must have at least its 12 header bytes,
// and the positions mean something only for a well-formed entry.
Layout layout_of(const std::vector<uint8_t>& d) {
    // The header is six 16-bit fields, low byte first: magic, names size, boolean count, number
    // count, string count and table size.
    auto field = [&](int i) { return size_t(d[2 * i] | d[2 * i + 1] << 8); };
    Layout l;
    l.number_width = field(0) == 01036 ? 4 : 2;
    const size_t bools = 12 + field(1);
    // Numbers start at an even position. With 28 bytes of names and 3 booleans, the booleans end
    // at 43 and the numbers start at 44. Three 16-bit numbers then put the offsets at 50, two
    // offsets put the table at 54, and a table of 5 bytes ends at 59.
    l.numbers = bools + field(2) + (bools + field(2)) % 2;
    l.offsets = l.numbers + field(3) * l.number_width;
    l.table = l.offsets + 2 * field(4);
    l.end = l.table + field(5);
    // The pad byte matters only if something follows it. Names "ab" and nothing else end at 15 and
    // are padded to 16, so 15 bytes are enough. With a single number after the pad the whole 16
    // and the number are needed.
    l.least = l.end == l.numbers && l.numbers > bools + field(2) ? l.end - 1 : l.end;
    return l;
}

// Overwrites two bytes in place, low byte first, and never grows the vector, so `at + 1` must lie
// inside it. Negative values go in as two's complement: -2 becomes FE FF.
void put16(std::vector<uint8_t>& d, size_t at, int v) {
    d[at] = uint8_t(v & 0xFF);
    d[at + 1] = uint8_t((v >> 8) & 0xFF);
}

// A compiled entry as the database compiler writes it.
struct Source {
    std::string names = "quarlo-test|a test terminal";
    // One byte each, written as given, so a test can store a value other than 0 and 1.
    std::vector<int> flags;
    std::vector<int> numbers;                         // -1 absent, -2 cancelled
    std::vector<std::optional<std::string>> strings;  // nullopt absent
    bool wide = false;                                // 32-bit numbers
};

// Lays the parts out in file order: header, names, booleans, pad, numbers, offsets, strings. The
// string table is put together first because the header needs its size and the offsets are
// positions within it.
std::vector<uint8_t> compile(const Source& s) {
    std::string table;
    std::vector<int> offsets;
    for (const auto& str : s.strings) {
        // A string's offset is the table's length before it is added: "A" and "BC" get 0 and 2,
        // and the table ends up 5 bytes long with both NULs. An absent string gets -1 and takes no
        // room.
        offsets.push_back(str ? int(table.size()) : -1);
        if (str) table += *str + '\0';
    }
    std::vector<uint8_t> d(12);
    // The names size counts the closing NUL, hence the one added to it.
    const int fields[6] = {s.wide ? 01036 : 0432, int(s.names.size() + 1), int(s.flags.size()),
                           int(s.numbers.size()), int(offsets.size()),     int(table.size())};
    for (int i = 0; i < 6; i++) put16(d, 2 * size_t(i), fields[i]);
    for (char c : s.names) d.push_back(uint8_t(c));
    d.push_back(0);
    for (int f : s.flags) d.push_back(uint8_t(f));
    // The header's 12 bytes are even, so the parity of the whole vector is that of names and
    // booleans together.
    if (d.size() % 2) d.push_back(0);
    // The multiplication binds before the shift, so this writes the lowest byte first. In the
    // narrow format only the low two bytes survive: -2 becomes FE FF there and FE FF FF FF in the
    // wide one.
    for (int n : s.numbers)
        for (size_t b = 0; b < (s.wide ? 4u : 2u); b++) d.push_back(uint8_t(unsigned(n) >> 8 * b));
    for (int o : offsets) {
        d.push_back(uint8_t(o & 0xFF));
        d.push_back(uint8_t((o >> 8) & 0xFF));
    }
    d.insert(d.end(), table.begin(), table.end());
    return d;
}

// Writes `entry` as folder/X/name (or folder/HH/name) and returns its path.
std::string install(const std::string& folder, const std::string& name,
                    const std::vector<uint8_t>& entry, bool hex = false) {
    char hh[3];
    // The hex folder is named after the first byte of the name, so 'q' gives "71". The cast keeps
    // a byte above 127 from being extended to a negative int, whose hex form would not fit in the
    // three characters.
    std::snprintf(hh, sizeof hh, "%02x", static_cast<unsigned char>(name[0]));
    const std::string sub = folder + "/" + (hex ? std::string(hh) : name.substr(0, 1));
    fs::create_directories(sub);
    qt::write_file(sub + "/" + name, std::string(entry.begin(), entry.end()));
    return sub + "/" + name;
}

// Compares what two readings stored, not what the lookups return. Extended strings are left out,
// since a file cut after its standard section may have lost them and still has to pass here.
void expect_same(const pc::Terminfo& a, const pc::Terminfo& b, const std::string& what) {
    EXPECT_EQ(a.names, b.names) << what;
    EXPECT_EQ(a.bools, b.bools) << what;
    EXPECT_EQ(a.nums, b.nums) << what;
    EXPECT_EQ(a.str_offsets, b.str_offsets) << what;
    EXPECT_EQ(a.table, b.table) << what;
}

TEST(TerminfoOracle, EveryInstalledEntryReadsAsTheLibraryReadsIt) {
    const std::vector<Installed> entries = terminfo_dirs::entries();
    if (entries.empty()) GTEST_SKIP() << "no compiled descriptions installed";
    // The position of the generic flag comes from the library's own table, and the loop relies on
    // "gn" being in it.
    int generic_flag = 0;
    while (std::strcmp(boolnames[generic_flag], "gn") != 0) generic_flag++;
    qt::TempDir copies;
    Environment env;
    int compared = 0, generic = 0;
    for (const Installed& e : entries) {
        const std::vector<uint8_t> bytes = file_bytes(e.path);
        pc::Terminfo ours;
        ASSERT_TRUE(pc::parse_terminfo(bytes, &ours)) << e.path;
        // TERMINFO is set anew in every round, which also undoes the switch to the folder of
        // copies made for a generic entry.
        Environment::set("TERMINFO", e.folder);
        pc::Terminfo found;
        ASSERT_TRUE(pc::read_terminfo(e.name, &found)) << e.path;
        // Agreement here shows that the search by name opened this very file and not one of the
        // same name in another folder.
        expect_same(found, ours, e.path);
        LibraryEntry lib = library_read(e.name, &ours);
        if (!lib.ok && ours.flag(generic_flag)) {
            // The library sets up no generic type: read a copy without the flag.
            std::vector<uint8_t> copy = bytes;
            // Booleans follow the 12 header bytes and the names, whose size is the second header
            // field. Clearing one byte keeps every other position valid.
            copy[12 + size_t(copy[2] | copy[3] << 8) + size_t(generic_flag)] = 0;
            install(copies.path, e.name, copy);
            Environment::set("TERMINFO", copies.path);
            lib = library_read(e.name, &ours);
            // The copy was read without the flag while `ours` comes from the untouched file, so it
            // is put back before the two are compared.
            lib.flags[size_t(generic_flag)] = 1;
            generic++;
        }
        expect_same(ours, lib, e.path);
        compared++;
    }
    RecordProperty("entries_compared", compared);
    std::printf("compared %d entries with the library (%d generic ones through a copy)\n", compared,
                generic);
}

TEST(TerminfoOracle, BuiltEntriesInBothFormatsReadAsTheLibraryReadsThem) {
    // Odd and even names+booleans sizes (the pad byte), absent and cancelled
    // numbers, absent strings, numbers beyond 16 bits.
    Source narrow;
    // The 28 bytes of names and these 5 booleans make 33, so a pad byte follows. The sixth boolean
    // in `even` makes 34 and needs none.
    narrow.flags = {0, 1, 0, 0, 1};
    narrow.numbers = {132, -1, 43, -2};
    narrow.strings = {std::nullopt, std::string("\a"), std::nullopt, std::string("\x1b[%i%p1%dr")};
    Source even = narrow;
    even.flags.push_back(1);
    Source wide = narrow;
    wide.wide = true;
    // The two large values sit at indices 13 and 14, which are COLORS and PAIRS. Both have zeros
    // in their low 16 bits, so a reader that took only two bytes would give 0 for each.
    wide.numbers = {80, -1, 24, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1000000, 0x10000};
    const Source sources[] = {narrow, even, wide};
    qt::TempDir dir;
    Environment env;
    Environment::set("TERMINFO", dir.path);
    int n = 0;
    for (const Source& s : sources) {
        const std::string name = "quarlo-built" + std::to_string(n++);
        install(dir.path, name, compile(s));
        pc::Terminfo ours;
        ASSERT_TRUE(pc::read_terminfo(name, &ours)) << name;
        EXPECT_EQ(ours.names, s.names);
        // The library is asked for the common extended names only, and as these entries have no
        // extended section, both sides must report them absent.
        expect_same(ours, library_read(name), name);
    }
    pc::Terminfo t;
    ASSERT_TRUE(pc::parse_terminfo(compile(wide), &t));
    EXPECT_EQ(t.number(pc::ti::COLORS), 0x1000000);
    EXPECT_EQ(t.number(pc::ti::PAIRS), 0x10000);
    EXPECT_EQ(t.number(3), -1);  // cancelled
}

TEST(TerminfoOracle, ExpansionOfEveryInstalledEntryMatchesTheLibrary) {
    const std::vector<Installed> entries = terminfo_dirs::entries();
    if (entries.empty()) GTEST_SKIP() << "no compiled descriptions installed";
    std::vector<std::vector<int>> positions;
    for (int row : {0, 1, 23, 99})
        for (int col : {0, 9, 79, 199}) positions.push_back({row, col});
    std::vector<std::vector<int>> single;
    for (int v : {0, 1, 79, 199, 1000}) single.push_back({v});
    std::vector<std::vector<int>> attributes;
    // Nine on/off parameters give 512 combinations, and the bits of the counter run through them
    // all: 5 turns on the first and the third.
    for (int bits = 0; bits < 512; bits++) {
        attributes.emplace_back();
        for (int b = 0; b < 9; b++) attributes.back().push_back(bits >> b & 1);
    }
    // A null pointer stands for the colour list, which depends on the entry and is built inside
    // the loop.
    const std::pair<const char*, const std::vector<std::vector<int>>*> caps[] = {
        {"cup", &positions}, {"csr", &positions}, {"sgr", &attributes}, {"hpa", &single},
        {"vpa", &single},    {"setaf", nullptr},  {"setab", nullptr},
    };
    int expansions = 0, strings = 0;
    for (const Installed& e : entries) {
        pc::Terminfo t;
        ASSERT_TRUE(pc::parse_terminfo(file_bytes(e.path), &t)) << e.path;
        std::vector<std::vector<int>> colours;
        // The number of colours is -1 when absent and can run to millions. It is capped at 256
        // here and raised to at least 8 in the loop, so an entry with no number still gets colours
        // 0 to 7.
        const int colour_count = std::min(t.number(pc::ti::COLORS), 256);
        for (int c = 0; c < std::max(colour_count, 8); c++) colours.push_back({c});
        for (const auto& [name, params] : caps) {
            // Entries that lack a capability are passed over, so `strings` counts only those
            // really expanded.
            const char* cap = t.string(string_index(name));
            if (cap == nullptr) continue;
            strings++;
            for (const std::vector<int>& p : params ? *params : colours) {
                std::vector<int> a(p);
                a.resize(9);
                const char* lib = library_expand(cap, a);
                ASSERT_NE(lib, nullptr) << e.path << " " << name;
                std::string ours;
                // A braced list has its length fixed where it is written, so each parameter count
                // needs a call of its own. Our side gets just the parameters the case has, while
                // the library gets zeros for the rest.
                switch (p.size()) {
                    case 1:
                        ours = pc::ti_expand(cap, {p[0]});
                        break;
                    case 2:
                        ours = pc::ti_expand(cap, {p[0], p[1]});
                        break;
                    default:
                        ours = pc::ti_expand(
                            cap, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
                }
                EXPECT_EQ(ours, lib) << e.path << " " << name << " " << p[0];
                expansions++;
            }
        }
    }
    RecordProperty("strings", strings);
    RecordProperty("expansions", expansions);
    std::printf("expanded %d strings of %zu entries %d times as the library does\n", strings,
                entries.size(), expansions);
}

TEST(Terminfo, IndicesAreTheStandardOrder) {
    namespace ti = pc::ti;
    // Each constant is used as an index into the library's name table, so a constant that is off
    // by one finds a neighbour's name and fails.
    const std::pair<int, const char*> flags[] = {
        {ti::AM, "am"}, {ti::XENL, "xenl"}, {ti::BCE, "bce"}};
    const std::pair<int, const char*> numbers[] = {
        {ti::COLS, "cols"}, {ti::LINES, "lines"}, {ti::COLORS, "colors"}, {ti::PAIRS, "pairs"}};
    const std::pair<int, const char*> strs[] = {
        {ti::BEL, "bel"},     {ti::CSR, "csr"},     {ti::CLEAR, "clear"}, {ti::EL, "el"},
        {ti::ED, "ed"},       {ti::CUP, "cup"},     {ti::HOME, "home"},   {ti::CIVIS, "civis"},
        {ti::CNORM, "cnorm"}, {ti::CVVIS, "cvvis"}, {ti::SMACS, "smacs"}, {ti::BLINK, "blink"},
        {ti::BOLD, "bold"},   {ti::SMCUP, "smcup"}, {ti::REV, "rev"},     {ti::SMUL, "smul"},
        {ti::RMACS, "rmacs"}, {ti::SGR0, "sgr0"},   {ti::RMCUP, "rmcup"}, {ti::RMIR, "rmir"},
        {ti::FLASH, "flash"}, {ti::ACSC, "acsc"},   {ti::ENACS, "enacs"}, {ti::OP, "op"},
        {ti::KMOUS, "kmous"}, {ti::SETAF, "setaf"}, {ti::SETAB, "setab"}};
    for (const auto& [i, name] : flags) EXPECT_STREQ(boolnames[i], name);
    for (const auto& [i, name] : numbers) EXPECT_STREQ(numnames[i], name);
    for (const auto& [i, name] : strs) EXPECT_STREQ(strnames[i], name);
}

TEST(Terminfo, MalformedEntriesAreRefusedAndBadPartsReadAbsent) {
    // Names and booleans come to 31 bytes, so the entry has a pad byte, and the patches have to go
    // by the computed layout to hit the offsets.
    Source s;
    s.flags = {1, 0, 2};
    s.numbers = {80, -2, 24};
    s.strings = {std::string("A"), std::string("BC")};
    const std::vector<uint8_t> good = compile(s);
    const Layout l = layout_of(good);
    using Patch = void (*)(std::vector<uint8_t>&, const Layout&);
    struct Case {
        const char* what;
        Patch patch;
        bool ok;
        // What the two strings must read as once the entry is accepted. Most patches leave them
        // alone, so the defaults are the texts of the undamaged entry.
        const char* first = "A";  // nullptr: absent
        const char* second = "BC";
    };
    const Case cases[] = {
        {"as built", [](auto&, auto&) {}, true},
        {"bad magic", [](auto& d, auto&) { put16(d, 0, 0433); }, false},
        {"byte-swapped magic", [](auto& d, auto&) { put16(d, 0, 0x1A01); }, false},
        {"negative names size", [](auto& d, auto&) { put16(d, 2, -1); }, false},
        {"negative boolean count", [](auto& d, auto&) { put16(d, 4, -3); }, false},
        {"negative number count", [](auto& d, auto&) { put16(d, 6, -1); }, false},
        {"negative string count", [](auto& d, auto&) { put16(d, 8, -2); }, false},
        {"negative table size", [](auto& d, auto&) { put16(d, 10, -1); }, false},
        {"table past the end", [](auto& d, auto&) { put16(d, 10, 0x7FFF); }, false},
        {"strings past the end", [](auto& d, auto&) { put16(d, 8, 0x7FFF); }, false},
        {"names past the end", [](auto& d, auto&) { put16(d, 2, 0x7FFF); }, false},
        {"offset past the table", [](auto& d, auto& at) { put16(d, at.offsets, 500); }, true,
         nullptr},
        {"offset at the table's end", [](auto& d, auto& at) { put16(d, at.offsets, 5); }, true,
         nullptr},
        {"offset -2", [](auto& d, auto& at) { put16(d, at.offsets, -2); }, true, nullptr},
        {"offset -300", [](auto& d, auto& at) { put16(d, at.offsets, -300); }, true, nullptr},
        {"offset into a string", [](auto& d, auto& at) { put16(d, at.offsets, 3); }, true, "C"},
        {"last string without its NUL", [](auto& d, auto& at) { d[at.end - 1] = 'D'; }, true, "A",
         nullptr},
        {"names without their NUL", [](auto& d, auto&) { d[12 + 27] = '!'; }, true},
        {"extended section after",
         [](auto& d, auto&) {
             // Four bytes are too few for an extended header. Such a tail must not cost the
             // standard section, which is complete.
             d.insert(d.end(), {1, 2, 3, 0xFF});
         },
         true},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh copy, so patches do not add up.
        std::vector<uint8_t> d = good;
        c.patch(d, l);
        pc::Terminfo t;
        // A marker that shows whether a refused parse left the caller's object as it was.
        t.names = "untouched";
        const bool ok = pc::parse_terminfo(d, &t);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!ok) {
            EXPECT_EQ(t.names, "untouched") << c.what;
            continue;
        }
        // The names are 27 characters long, and one case overwrites the NUL behind them. Comparing
        // the first 26 leaves open how the end is then handled.
        EXPECT_EQ(t.names.substr(0, 26), s.names.substr(0, 26)) << c.what;
        EXPECT_TRUE(t.flag(0)) << c.what;
        EXPECT_FALSE(t.flag(1)) << c.what;
        EXPECT_TRUE(t.flag(2)) << c.what;  // any positive byte is set
        EXPECT_EQ(t.number(0), 80) << c.what;
        EXPECT_EQ(t.number(1), -1) << c.what;
        // Turns null into readable text, so absent strings can be compared and printed like the
        // others.
        auto text = [](const char* str) { return str ? std::string(str) : "(absent)"; };
        EXPECT_EQ(text(t.string(0)), text(c.first)) << c.what;
        EXPECT_EQ(text(t.string(1)), text(c.second)) << c.what;
    }

    // Out of range, and an offset moved outside the table after reading.
    pc::Terminfo t;
    ASSERT_TRUE(pc::parse_terminfo(good, &t));
    EXPECT_FALSE(t.flag(-1));
    EXPECT_FALSE(t.flag(3));
    EXPECT_EQ(t.number(-1), -1);
    EXPECT_EQ(t.number(3), -1);
    EXPECT_EQ(t.string(-1), nullptr);
    EXPECT_EQ(t.string(2), nullptr);
    // An offset equal to the table's size is the first one outside it. The lookup has to check
    // this itself, because the parser has already accepted the entry.
    t.str_offsets[1] = int32_t(t.table.size());
    EXPECT_EQ(t.string(1), nullptr);
    // Nothing at all after booleans: the pad byte may be missing.
    Source bare;
    bare.names = "ab";
    EXPECT_TRUE(pc::parse_terminfo(compile(bare), &t));
    EXPECT_EQ(t.names, "ab");
    EXPECT_FALSE(pc::parse_terminfo({}, &t));
}

// Cut anywhere, an entry is refused until its standard section is whole,
// then reads the same as the whole file; random damage reads in bounds
// (the sanitizer build proves it).
TEST(Terminfo, TruncatedOrDamagedInstalledEntriesAreReadSafely) {
    const std::vector<Installed> entries = terminfo_dirs::entries();
    if (entries.empty()) GTEST_SKIP() << "no compiled descriptions installed";
    // A fixed seed makes the damage the same on every run with the same descriptions, so a failure
    // can be repeated.
    std::mt19937 random(1234);
    for (const Installed& e : entries) {
        const std::vector<uint8_t> whole = file_bytes(e.path);
        pc::Terminfo full;
        ASSERT_TRUE(pc::parse_terminfo(whole, &full)) << e.path;
        const size_t least = layout_of(whole).least;
        for (size_t n = 0; n < whole.size(); n++) {
            pc::Terminfo t;
            const bool ok = pc::parse_terminfo({whole.data(), n}, &t);
            // This checks both sides of the limit: one byte less than `least` must be refused, and
            // every longer cut accepted.
            ASSERT_EQ(ok, n >= least) << e.path << " cut at " << n;
            if (ok) expect_same(t, full, e.path);
        }
        for (int round = 0; round < 200; round++) {
            std::vector<uint8_t> d = whole;
            // One to four bytes are overwritten. Odd rounds hit anywhere in the file and even ones
            // only the first 32 bytes, where the header is, since damage there moves all the later
            // parts.
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; f++)
                d[random() % std::min<size_t>(d.size(), round % 2 ? d.size() : 32)] =
                    uint8_t(random());
            // The cut comes after the damage because the choice of a position divides by the size,
            // which can be 0 from here on. The new length is never above the old one.
            d.resize(random() % (d.size() + 1));
            pc::Terminfo t;
            if (!pc::parse_terminfo(d, &t)) continue;
            for (size_t i = 0; i < t.str_offsets.size(); i++) {
                if (const char* str = t.string(int(i))) {
                    // The string's NUL may lie at the very end of the table at the latest. Should
                    // a string have no end inside it, strlen itself would run out of bounds.
                    EXPECT_LE(str + std::strlen(str), t.table.c_str() + t.table.size());
                }
            }
        }
    }
}

TEST(TerminfoExpand, ParameterLanguage) {
    struct Case {
        const char* cap;
        // Their number also picks the form of the call below: none, one, two, three, or ten.
        std::vector<int> params;
        std::string want;
        // False where the results differ or where the library must not be run on the input at all.
        bool library = true;  // the library gives the same
    };
    // Two traces: in the cursor string, %i adds one to the first two parameters, so 4 and 9 come
    // out as 5 and 10. In the colour string, 12 is not below 8 but is below 16, so a 9 is written,
    // followed by 12 - 8 = 4, which makes "94".
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {"%i%p1%d%i%p1%d", {4}, "55"},  // once a call
        {"\x1bY%p1%' '%+%c%p2%' '%+%c", {0, 9}, "\x1bY )"},
        {"%p1%c", {0}, "\200"},  // a NUL goes as 0200
        {"%p1%c", {65 + 256}, "A"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {3}, "33"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {12}, "94"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", {200}, "38;5;200"},
        {"%?%p1%t%?%p2%tAB%eA%;%e%?%p2%tB%e-%;%;|", {1, 1}, "AB|"},
        {"%?%p1%t%?%p2%tAB%eA%;%e%?%p2%tB%e-%;%;|", {1, 0}, "A|"},
        {"%?%p1%t%?%p2%tAB%eA%;%e%?%p2%tB%e-%;%;|", {0, 1}, "B|"},
        {"%?%p1%t%?%p2%tAB%eA%;%e%?%p2%tB%e-%;%;|", {0, 0}, "-|"},
        {"%?%p1%t100%%%;x", {0}, "x"},  // %% inside a branch skipped
        {"%p1%Pa%p2%Pb%gb%ga%-%d", {10, 3}, "-7"},
        {"%{7}%PZ%gZ%gZ%*%d", {}, "49"},
        {"%ga%d", {5}, "0"},  // dynamic variables start at 0 each call
        {"%p1%03d|%p1%:-4d|%p1%#x|%p1%X|%p1%#o|%p1%5.3d|%p1% d",
         {31},
         "031|31  |0x1f|1F|037|  031| 31"},
        {"%p1%-4d", {5}, "4d"},                 // '-' is subtraction without ':'
        {"%p1%:+d", {5}, "d"},                  // and '+' addition, even after ':'
        {"%p1%1.2.3d|%p1%20000d", {7}, "7|7"},  // bad widths are dropped
        {"%{65}%5s|", {}, "     |"},            // a number is empty text
        {"%p1%l%d", {5}, "0", false},           // the library would take %p1 for a string
        {"100%%", {}, "100%"},
        {"%'A'%p1%+%c", {2}, "C"},
        {"%{12}%{30}%+%d|%{-1}%d", {}, "42|1}0"},
        {"%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", {1, 0}, "010-2"},
        {"%p1%p2%&%d;%p1%p2%|%d;%p1%p2%^%d", {12, 10}, "8;14;6"},
        {"%p1%p2%>%d%p1%p2%<%d%p1%p2%=%d", {3, 2}, "100"},
        {"%p1%p2%/%d;%p1%p2%m%d", {17, 5}, "3;2"},
        {"%p1%p2%/%d;%p1%p2%m%d", {17, 0}, "0;0"},
        {"%p1%p2%/%d;%p1%p2%m%d", {INT_MIN, -1}, "-2147483648;0", false},  // the library traps
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        {"%p9%d%p1%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "91"},
        {"%d;%d", {4, 9}, "4;9"},                  // termcap style: the parameters on the stack
        {"%i%d;%d", {4, 9}, "5;10", false},        // the library swaps them here
        {"%d%i%d", {4, 9}, "410", false},          // one already popped is not changed
        {"%{1}%{2}%i%+%d", {4, 9}, "3", false},    // nor a value of the string's own
        {"%p1%p2%p3%d%d%d%d", {1, 2, 3}, "3210"},  // popping an empty stack gives 0
        {"%p1%t", {0}, ""},
        {"x%", {}, "x"},
        {"%e|%;x", {}, "x"},
        {"%p0%pa%Pq%gq%d|%'", {}, "0|"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<int> p = c.params;
        // Ten values make every index in the switch valid and give library_expand the nine it
        // reads.
        p.resize(10);
        std::string got;
        switch (c.params.size()) {
            case 0:
                got = pc::ti_expand(c.cap);
                break;
            case 1:
                got = pc::ti_expand(c.cap, {p[0]});
                break;
            case 2:
                got = pc::ti_expand(c.cap, {p[0], p[1]});
                break;
            case 3:
                got = pc::ti_expand(c.cap, {p[0], p[1], p[2]});
                break;
            default:
                got = pc::ti_expand(c.cap,
                                    {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
        }
        EXPECT_EQ(got, c.want) << c.cap;
        // The library must not be called at all for an excluded case, since one of them would stop
        // the test program.
        if (c.library) {
            EXPECT_EQ(got, library_expand(c.cap, p)) << c.cap;
        }
    }
    // A capability the terminal lacks is a null pointer, and it expands to nothing.
    EXPECT_EQ(pc::ti_expand(nullptr, {1}), "");
}

TEST(TerminfoExpand, PaddingIsRemoved) {
    // A delay is removed if it has a number, with an optional fraction, followed by '*' or '/' or
    // both, and a closing '>'. Anything else that starts like one, such as "$<5x>" or "$<*>",
    // stays as text.
    const std::pair<const char*, const char*> cases[] = {
        {"$<5>", ""},
        {"\x1b[H$<2*>\x1b[J", "\x1b[H\x1b[J"},
        {"a$<2/>b$<1.5*/>c$<.5>d$<3/*>e", "abcde"},
        {"\x1b[%p1%dH$<5>", "\x1b[%p1%dH"},  // before expansion too
        {"$<>|$<abc>|$<5|$5|$<5x>|$<*>|$", "$<>|$<abc>|$<5|$5|$<5x>|$<*>|$"},
        {"$$<5>", "$"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(pc::ti_unpadded(in), want) << in;
}

TEST(TerminfoSearch, BadTypeNamesAreRefused) {
    qt::TempDir dir;
    Environment env;
    Environment::set("TERMINFO", dir.path);
    const std::vector<uint8_t> entry = compile(Source{});
    install(dir.path, "x", entry);  // what "../x" might reach
    // One character over the limit. The 255 used further down is accepted, so the two pin the
    // limit from both sides.
    const std::string too_long(256, 'q');
    // The last name is built with an explicit length of 3. Without it the string would stop at the
    // NUL and become "x", a valid name that is installed here and would be found.
    for (const std::string& type :
         {std::string(), std::string("q/../x"), std::string("../x"), std::string(".x"),
          std::string("x/"), too_long, std::string("x\0y", 3)}) {
        pc::Terminfo t;
        EXPECT_FALSE(pc::read_terminfo(type, &t)) << type;
    }
    pc::Terminfo t;
    const std::string longest(255, 'q');
    install(dir.path, longest, entry);
    EXPECT_TRUE(pc::read_terminfo(longest, &t));
}

TEST(TerminfoSearch, FoldersAreSearchedInTheLibrarysOrder) {
    // One name in each folder, told apart by its columns; `listed` holds it
    // in a hex folder only, which the library here does not look in, and
    // `both` in a letter folder and a hex one.
    qt::TempDir own, home, listed, second, both;
    // Columns are number 0, so a list of one number is enough to mark an entry.
    auto entry = [](int cols) {
        Source s;
        s.numbers = {cols};
        return compile(s);
    };
    const std::string name = "quarlo-test";
    install(own.path, name, entry(1));
    install(home / ".terminfo", name, entry(2));
    install(listed.path, name, entry(3), /*hex=*/true);
    install(second.path, name, entry(4));
    install(both.path, name, entry(5));
    install(both.path, name, entry(6), /*hex=*/true);
    struct Case {
        // nullopt leaves the variable unset, which is not the same as setting it to an empty
        // string.
        std::optional<std::string> terminfo, home, dirs;
        // The columns of the entry that must be found, which tells its folder, or -1 if none may
        // be found.
        int cols;
        int library_cols;
    };
    // A path that is never created, for a variable that is set but leads nowhere.
    const std::string none = own / "none";
    // In the fourth case only the list is set. Our search finds 3 in the hex folder of `listed`,
    // while the library passes that by and reaches 4 in `second`. An empty TERMINFO or HOME counts
    // as unset, as the third and fifth cases show.
    const Case cases[] = {
        {own.path, home.path, listed.path + ":" + second.path, 1, 1},
        {std::nullopt, home.path, listed.path + ":" + second.path, 2, 2},
        {"", home.path, listed.path, 2, 2},
        {std::nullopt, std::nullopt, listed.path + ":" + second.path, 3, 4},
        {std::nullopt, "", second.path + ":" + listed.path, 4, 4},
        {none, none, none + "::" + second.path, 4, 4},
        {both.path, none, none, 5, 5},
        {none, none, none + ":", -1, -1},
        {std::nullopt, std::nullopt, std::nullopt, -1, -1},
    };
    Environment env;
    for (const Case& c : cases) {
        Environment::set("TERMINFO", c.terminfo);
        Environment::set("HOME", c.home);
        Environment::set("TERMINFO_DIRS", c.dirs);
        const std::string what =
            c.terminfo.value_or("-") + " " + c.home.value_or("-") + " " + c.dirs.value_or("-");
        pc::Terminfo t;
        EXPECT_EQ(pc::read_terminfo(name, &t) ? t.number(pc::ti::COLS) : -1, c.cols) << what;
        const LibraryEntry lib = library_read(name);
        EXPECT_EQ(lib.ok ? lib.numbers[pc::ti::COLS] : -1, c.library_cols) << what;
    }
    // An empty part of the list stands for the system folders.
    const std::vector<Installed> installed = terminfo_dirs::entries();
    if (installed.empty()) return;
    Environment::set("TERMINFO", std::nullopt);
    Environment::set("HOME", std::nullopt);
    // The folders on either side of the empty part do not exist, and the other two variables are
    // unset, so the entry can only come from the system folders.
    Environment::set("TERMINFO_DIRS", none + "::" + none);
    pc::Terminfo t;
    EXPECT_TRUE(pc::read_terminfo(installed.front().name, &t));
}

TEST(TerminfoSearch, UnreadableCandidatesAreSkipped) {
    qt::TempDir dir, home;
    Environment env;
    Environment::set("TERMINFO", dir.path);
    Environment::set("HOME", home.path);
    Environment::set("TERMINFO_DIRS", std::nullopt);
    Source good;
    // The good copies lie under HOME, which is searched after TERMINFO. Reading 77 therefore
    // proves that the unusable candidate was passed over and the search went on.
    good.numbers = {77};
    install(home / ".terminfo", "quarlo-a", compile(good));
    install(home / ".terminfo", "quarlo-b", compile(good));
    install(home / ".terminfo", "quarlo-c", compile(good));
    install(home / ".terminfo", "quarlo-d", compile(good));
    // Malformed; too large though whole (an extended section of 70000 bytes);
    // a folder; a FIFO nobody writes to.
    std::vector<uint8_t> bad = compile(good);
    // Clearing the first byte spoils the magic number, so the file opens and reads but does not
    // parse.
    bad[0] = 0;
    install(dir.path, "quarlo-a", bad);
    std::vector<uint8_t> big = compile(good);
    big.resize(70000, 0);
    install(dir.path, "quarlo-b", big);
    // A folder stands where the entry's file would be, so the path exists but holds no file to
    // read.
    fs::create_directories(dir / "q/quarlo-c");
    // A plain open for reading would wait for a writer that never comes, so a reader that does not
    // guard against this hangs the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "q/quarlo-d").c_str(), 0600), 0);
    for (const char* name : {"quarlo-a", "quarlo-b", "quarlo-c", "quarlo-d"}) {
        pc::Terminfo t;
        EXPECT_TRUE(pc::read_terminfo(name, &t)) << name;
        EXPECT_EQ(t.number(pc::ti::COLS), 77) << name;
    }
    // The largest accepted entry.
    big.resize(64 * 1024);
    install(dir.path, "quarlo-e", big);
    pc::Terminfo t;
    EXPECT_TRUE(pc::read_terminfo("quarlo-e", &t));
}

}  // namespace
