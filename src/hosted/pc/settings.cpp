// Machine settings: the INI reader and the settings in force.
#include "pc/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos/dos.h"
#include "pc/hostio.h"
#include "pc/session.h"

namespace pc {
namespace {

// Returns a view into the caller's buffer, so the result must not outlive the text it was cut
// from. The cast to unsigned char matters because std::isspace is undefined for negative values,
// which bytes above 0x7F have where char is signed. A carriage return counts as space too, so
// files with CR LF line ends read the same as files with LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Works on its own copy, so callers can compare the lowered text and still quote the user's
// spelling in a message.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool parse_date(std::string_view v, int& y, int& m, int& d) {
    // The length and both dashes are checked first, so the fixed offsets below stay inside the
    // string. 2024-2-9 fails here for want of its leading zeros.
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lens[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (size_t i = starts[k]; i < starts[k] + lens[k]; ++i) {
            if (v[i] < '0' || v[i] > '9') return false;
            parts[k] = parts[k] * 10 + (v[i] - '0');
        }
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int yy = parts[0], mm = parts[1], dd = parts[2];
    if (yy < 1980 || yy > 2099 || mm < 1 || mm > 12) return false;
    // February gains a day in a leap year: 2024-02-29 is held against 28 + 1 and passes, while
    // 2023-02-29 is held against 28 and fails. The month was checked above, so the table index
    // stays within 0 to 11.
    if (dd < 1 || dd > DAYS[mm - 1] + (mm == 2 && dos_leap_year(yy) ? 1 : 0)) return false;
    // The results are stored only after every check has passed, so a refused date leaves the
    // caller's values as they were.
    y = yy;
    m = mm;
    d = dd;
    return true;
}

// A value or key as a message quotes it: at most 40 characters of quote,
// control, non-ASCII and backslash bytes as \xNN, so that no message echoes
// a long value or bytes a terminal would act on.
std::string excerpt(std::string_view v) {
    constexpr size_t MAX = 40;
    std::string out = "'";
    size_t i = 0;
    // The length is tested before each byte and an escape is added whole, so the cut never falls
    // inside a \xNN.
    for (; i < v.size() && out.size() <= MAX; ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    // Bytes left over mean the text was cut. For 50 plain letters the loop stops once out holds
    // the quote and 40 letters, with i at 40, and the dots after the closing quote show that more
    // followed.
    out += i < v.size() ? "'..." : "'";
    return out;
}

// The folder a path names its file in ("/" for "/x", "." for "x").
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link to a directory passes. A path that cannot be examined for whatever
// reason counts as no directory.
bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One value of a known section: its key (lower case) and text. A parser sets
// its field of `out`, or returns false with the reason in `why`.
struct Value {
    // Both members refer to strings that parse_settings holds for the current line only, so a
    // parser must copy what it keeps. The text is not const: parse_drive trims it in place.
    const std::string& key;
    std::string& text;
};
using ParseValue = bool (*)(const Value& v, Settings& out, std::string& why);

// Returns false so that a parser can store its reason and fail in one return statement.
bool reject(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// yes|no in any case.
bool parse_yes_no(const Value& v, bool& out, std::string& why) {
    const std::string lv = lower(v.text);
    if (lv != "yes" && lv != "no")
        return reject(why, v.key + " must be yes or no, not " + excerpt(v.text));
    out = lv == "yes";
    return true;
}

// An unknown word leaves the adapter already in `out` untouched, and the message quotes the text
// as typed rather than the lowered copy.
bool parse_adapter(const Value& v, Settings& out, std::string& why) {
    const std::string lv = lower(v.text);
    if (lv == "auto")
        out.adapter = Adapter::Auto;
    else if (lv == "colour" || lv == "color")
        out.adapter = Adapter::Colour;
    else if (lv == "mono" || lv == "monochrome")
        out.adapter = Adapter::Mono;
    else
        return reject(why, "adapter must be auto, colour or mono, not " + excerpt(v.text));
    return true;
}

bool parse_display(const Value& v, Settings& out, std::string& why) {
    const std::string lv = lower(v.text);
    if (lv == "terminal")
        out.display = DisplayKind::Terminal;
    else if (lv == "headless")
        out.display = DisplayKind::Headless;
    else
        return reject(why, "display must be terminal or headless, not " + excerpt(v.text));
    return true;
}

bool parse_drive(const Value& v, Settings& out, std::string& why) {
    // The [drives] row of OPTIONS accepts any key, so the drive letter has to be checked here.
    // Keys arrive in lower case, which is why only a to z is tested.
    if (v.key.size() != 1 || v.key[0] < 'a' || v.key[0] > 'z')
        return reject(why, "a drive is one letter A to Z, not " + excerpt(v.key));
    const std::string drive = "drive " + std::string(1, char(v.key[0] - 32));
    std::string& dir = v.text;
    if (dir.empty() || dir.front() != '/')
        return reject(why, drive + " needs an absolute host directory");
    // The directory must exist when the settings are read; a drive whose directory is missing
    // fails the whole file instead of being left out.
    if (!is_dir(dir)) return reject(why, drive + ": " + excerpt(dir) + " is not a directory");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Subtracting 32 turns an ASCII lower-case letter into its capital: 'c' is 99 and becomes 67,
    // 'C'. Trailing slashes are gone by now, so /srv/dos// is stored as /srv/dos, but a lone / is
    // kept. A second line for the same letter replaces the first.
    out.drives[char(v.key[0] - 32)] = dir;
    return true;
}

bool parse_state_dir(const Value& v, Settings& out, std::string& why) {
    // Only the form of the path is checked; unlike a drive's directory, it need not exist yet.
    if (v.text.empty() || v.text.front() != '/')
        return reject(why, "[state] dir must be an absolute path");
    out.state_dir = v.text;
    return true;
}

bool parse_screen(const Value& v, Settings& out, std::string& why) {
    // The file itself may be absent, but its folder must be there. A bare name such as out.txt is
    // allowed and is checked against the current directory.
    if (v.text.empty() || !is_dir(parent_of(v.text)))
        return reject(why, "screen " + excerpt(v.text) + " is not in an existing folder");
    out.screen_file = v.text;
    return true;
}

bool parse_date_value(const Value& v, Settings& out, std::string& why) {
    if (!parse_date(v.text, out.fixed_year, out.fixed_month, out.fixed_day))
        return reject(why, "date must be a day YYYY-MM-DD of 1980-2099, not " + excerpt(v.text));
    return true;
}

// A value runs to the line's end. A '#' or ';' after a blank would be taken
// for a comment by a reader, so it is refused unless the value is quoted:
// "..." keeps everything between the quotes, with \" for a quote and \\ for
// a backslash (other backslashes stand as they are).
bool unquote(std::string& value, std::string& why) {
    if (value.empty() || value.front() != '"') {
        // Starts at 1 because a mark needs a blank before it to look like a comment. So a#b and a
        // value that begins with # pass, while "x ; note" without quotes is refused.
        for (size_t i = 1; i < value.size(); ++i)
            if ((value[i] == '#' || value[i] == ';') &&
                (value[i - 1] == ' ' || value[i - 1] == '\t'))
                return reject(why,
                              "a comment cannot follow a value; put it on a line of its own, "
                              "or quote the value");
        return true;
    }
    std::string text;
    size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        // Skips the backslash so that the character after it is added literally and cannot end the
        // value. In "C:\dir" the backslash is followed by d, so it stays.
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == '"' || value[i + 1] == '\\'))
            ++i;
        text += value[i];
    }
    // Reaching the end means no unescaped quote was found. A value written "abc\" lands here,
    // because its last quote was taken as an escaped one.
    if (i == value.size()) return reject(why, "a quoted value without its closing '\"'");
    // The closing quote must be the last character, so even a comment after a quoted value is
    // refused.
    if (i + 1 != value.size())
        return reject(why, "nothing may follow a quoted value; write a quote inside it as \\\"");
    value = std::move(text);
    return true;
}

// An absolute host path, for [session].
bool parse_absolute(const Value& v, std::string& out, std::string& why) {
    if (v.text.empty() || v.text.front() != '/')
        return reject(why, v.key + " must be an absolute path, not " + excerpt(v.text));
    out = v.text;
    return true;
}

// Minutes without a key before a locked session ends: 0 (never) to a day.
bool parse_idle(const Value& v, Settings& out, std::string& why) {
    constexpr int MAX_MINUTES = 24 * 60;
    int minutes = 0;
    // Four characters are enough for the maximum of 1440 and keep the sum at 9999 or below, so it
    // cannot overflow however long the text is.
    bool digits = !v.text.empty() && v.text.size() <= 4;
    for (char c : v.text) {
        // Once a character fails, digits stays false and the sum stops growing. Signs, blanks and
        // points are refused this way, while leading zeros pass: 0090 gives 90.
        digits = digits && c >= '0' && c <= '9';
        if (digits) minutes = minutes * 10 + (c - '0');
    }
    if (!digits || minutes > MAX_MINUTES)
        return reject(why, "idle must be minutes from 0 (never) to " + std::to_string(MAX_MINUTES) +
                               ", not " + excerpt(v.text));
    out.idle_minutes = minutes;
    return true;
}

// Every section and key. A section exists when it has a row; a row without a
// key takes any key of its section and its parser checks the key.
struct Option {
    // Section and key must be written in lower case here, since they are compared with text that
    // parse_settings has already lowered.
    const char* section;
    const char* key;
    ParseValue parse;
};
// A new setting needs only a row here: section lookup, key lookup and the list of keys in error
// messages all read this table. Rows are searched in order, so a row without a key hides later
// rows of the same section.
constexpr Option OPTIONS[] = {
    {"video", "adapter", parse_adapter},
    {"video", "display", parse_display},
    {"drives", nullptr, parse_drive},
    {"printers", "lpt1",
     [](const Value& v, Settings& out, std::string&) {
         out.lpt1 = v.text;
         // Assigns the flag and returns true in one step. An empty value sets it as well, which
         // tells "lpt1 =" apart from a file that does not mention the printer.
         return out.lpt1_set = true;
     }},
    {"printers", "lpt2",
     [](const Value& v, Settings& out, std::string&) {
         out.lpt2 = v.text;
         return out.lpt2_set = true;
     }},
    {"state", "dir", parse_state_dir},
    {"headless", "keys",
     [](const Value& v, Settings& out, std::string&) {
         out.keys = v.text;
         return true;
     }},
    {"headless", "screen", parse_screen},
    {"mouse", "enabled",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_yes_no(v, out.mouse, why);
     }},
    {"commands", "wait-on-failure",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_yes_no(v, out.wait_on_failure, why);
     }},
    {"clock", "date", parse_date_value},
    {"session", "locked",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_yes_no(v, out.locked, why);
     }},
    {"session", "menu",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_absolute(v, out.session_menu, why);
     }},
    {"session", "interpreter",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_absolute(v, out.interpreter, why);
     }},
    {"session", "log",
     [](const Value& v, Settings& out, std::string& why) {
         return parse_yes_no(v, out.log_runs, why);
     }},
    {"session", "idle", parse_idle},
};

bool known_section(const std::string& section) {
    for (const Option& o : OPTIONS)
        if (section == o.section) return true;
    return false;
}

// The row for `key` in `section`, or null.
const Option* find_option(const std::string& section, const std::string& key) {
    // The null test comes first because a row without a key has nothing to compare; it matches
    // whatever key was given.
    for (const Option& o : OPTIONS)
        if (section == o.section && (!o.key || key == o.key)) return &o;
    return nullptr;
}

// "unknown key 'x' in [section] (a, b)"
std::string unknown_key(const std::string& section, const std::string& key) {
    std::string keys;
    // A section that has a row without a key does not get this far, since find_option accepts any
    // key there.
    for (const Option& o : OPTIONS)
        if (section == o.section && o.key) keys += (keys.empty() ? "" : ", ") + std::string(o.key);
    return "unknown key " + excerpt(key) + " in [" + section + "] (" + keys + ")";
}

}  // namespace

// Values go into `out` line by line, on top of what it already holds. Keys that the text does not
// mention keep their earlier value, and a repeated key takes the last one. At the first bad line
// the function stops with `error` set, and the lines before it have already been applied, so a
// caller should not use `out` after a failure.
bool parse_settings(std::string_view text, const std::string& name, Settings& out,
                    std::string& error, bool system) {
    std::string section;
    int line_no = 0;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(line_no) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack its newline; then the whole rest is consumed, which is what ends
        // the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the one an editor shows.
        ++line_no;
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("section header without ']'");
            // The line begins with [ and ends with ], so it has at least two characters and the
            // length cannot wrap below zero. An empty [] gives an empty name and is refused as
            // unknown.
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (!known_section(section)) return fail("unknown section " + excerpt(section));
            // Keeping [session] out of the user's own file means that file cannot set the lock or
            // the other session values.
            if (section == "session" && !system)
                return fail("[session] belongs in the system settings (" +
                            std::string(system_settings_file()) + ")");
            continue;
        }
        // Only the first = separates, so a value may contain more of them: "lpt1 = a=b" gives the
        // value a=b.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string key = lower(trim(line.substr(0, eq)));
        std::string value(trim(line.substr(eq + 1)));
        if (key.empty()) return fail("missing key before '='");
        if (section.empty()) return fail(excerpt(key) + " outside any section");
        std::string why;
        // Must run before the parser is called, so that parsers see the plain value without quotes
        // or escapes.
        if (!unquote(value, why)) return fail(why);
        const Option* option = find_option(section, key);
        if (!option) return fail(unknown_key(section, key));
        if (!option->parse(Value{key, value}, out, why)) return fail(why);
    }
    return true;
}

// The first variable that is set and not empty decides, and the file is not looked for here. An
// empty result means that none of the three gives a place.
std::string settings_path() {
    if (const char* p = std::getenv("QUARLO_PC"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/quarlodeck/pc.ini";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config/quarlodeck/pc.ini";
    return {};
}

// A file owned by root passes the owner test for any user; one owned by `uid` passes only when
// `root_only` is false. The mode is tested whoever the owner is: with the user's own file, 0644
// passes, 0664 is refused for its group and 0666 for every user.
bool settings_file_trusted(const struct stat& st, uid_t uid, bool root_only, std::string& why) {
    // Whoever owns or may write the file chooses the printer commands and
    // files of the user who reads it.
    if (st.st_uid != 0 && (root_only || st.st_uid != uid)) {
        why = (root_only ? "not owned by root (owner uid " : "owned by another user (uid ") +
              std::to_string(st.st_uid) + ")";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        why = st.st_mode & S_IWOTH ? "writable by every user" : "writable by its group";
        return false;
    }
    return true;
}

namespace {
// Null until use_settings is called; from then on settings() returns what it points to.
Settings* g_override = nullptr;
}

// Copies into storage that lasts for the whole run, so the argument may be a temporary. A second
// call overwrites that same object, so references handed out after the first call see the new
// values.
void use_settings(const Settings& s) {
    static Settings held;
    held = s;
    g_override = &held;
}

namespace {

constexpr size_t SETTINGS_MAX = 64 * 1024;

// Ends the program, so callers close their descriptor first and need no path for a return.
[[noreturn]] void refuse(const std::string& path, const char* why) {
    std::fprintf(stderr, "quarlodeck: cannot read machine settings '%s': %s\n", path.c_str(), why);
    std::exit(1);
}

// Reads the settings file: a regular file (after links) of at most 64 KB
// that the user may trust (root's alone when `root_only`).
// False when there is none, and `named` does not ask for one.
bool read_settings_file(const std::string& path, bool named, std::string& text,
                        bool root_only = false) {
    // The checks below use this descriptor and not the path, so they apply to the very file that
    // is read, even if the name is pointed elsewhere meanwhile.
    const int fd = open_nonblocking(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // Only a missing file or folder counts as having no settings. Other errors, such as denied
        // permission, end the run even for a file nobody named, so that settings which exist are
        // not silently skipped.
        if (!named && (errno == ENOENT || errno == ENOTDIR)) return false;
        refuse(path, std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(path, S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
    }
    std::string why;
    if (!settings_file_trusted(st, ::geteuid(), root_only, why)) {
        ::close(fd);
        refuse(path, why.c_str());
    }
    // Exactly 65536 bytes still pass; one more is refused.
    if (st.st_size > off_t(SETTINGS_MAX)) {
        ::close(fd);
        refuse(path, "larger than 64 KB");
    }
    // The limit is applied again while reading, because the file may have grown since its size was
    // taken.
    const int err = read_at_most(fd, SETTINGS_MAX, text);
    ::close(fd);
    if (err == EFBIG) refuse(path, "larger than 64 KB");
    if (err != 0) refuse(path, std::strerror(err));
    return true;
}

// Returns only when the text was good, so load_settings does not go on with half-applied settings.
void parse_or_end(const std::string& text, const std::string& path, Settings& s, bool system) {
    std::string error;
    if (!parse_settings(text, path, s, error, system)) {
        std::fprintf(stderr, "quarlodeck: bad machine settings: %s\n", error.c_str());
        std::exit(1);
    }
}

}  // namespace

Settings load_settings(const std::string& system_path) {
    Settings s;
    std::string text;
    // The system file is optional, hence false for `named`, but if it is there it must belong to
    // root.
    if (read_settings_file(system_path, false, text, true)) {
        // The folders above it too: whoever may rename them may replace it.
        if (const std::string why = root_only_reason(system_path, true); !why.empty())
            refuse(system_path, why.c_str());
        parse_or_end(text, system_path, s, true);
        s.source = system_path;
    }
    // Nothing is locked against root, who owns the system files.
    if (::getuid() == 0) s.locked = false;
    // Has to come after the system file is read and root is exempted, and before the user's path
    // is looked up: in a locked session neither the user's file nor the variables that name it
    // have any effect.
    if (s.locked) return s;
    const std::string path = settings_path();
    const char* named_env = std::getenv("QUARLO_PC");
    // A file named through the variable must exist, and the run ends if it does not. The default
    // places may be empty.
    const bool named = named_env && *named_env;
    text.clear();
    if (path.empty() || !read_settings_file(path, named, text)) return s;
    // Parsed into the same object, so the user's file overrides the system file key by key and
    // inherits the rest. With lpt1 in both and lpt2 only in the system file, the user's lpt1 and
    // the system's lpt2 apply.
    parse_or_end(text, path, s, false);
    s.source = path;
    return s;
}

const Settings& settings() {
    // Tested on each call and before the static below, so if use_settings came first the files are
    // not read at all.
    if (g_override) return *g_override;
    // Loaded once, at the first call that gets here; later changes to the files or the environment
    // have no effect on this run. That first call may end the program if a file is refused or
    // badly formed.
    static Settings loaded = load_settings(system_settings_file());
    return loaded;
}

}  // namespace pc
