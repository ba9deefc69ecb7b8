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

#include "pc/hostio.h"

namespace pc {
namespace {

// The view returned still points into the caller's text. The casts matter because isspace is
// undefined for negative char values, which bytes above 7Fh can be. Carriage returns count as
// blanks, so lines ending in CR LF read like plain ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Writes y, m and d only once the whole date has passed, so a refused value leaves the caller's
// date as it was.
bool parse_date(std::string_view v, int& y, int& m, int& d) {
    // The exact length is checked first; it keeps every fixed index below inside the text.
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
    // The month has to be in range before the next line uses it as an index into DAYS.
    if (yy < 1980 || yy > 2099 || mm < 1 || mm > 12) return false;
    // February gains a day in leap years: 2024-02-29 is within 28 + 1 and passes, 2023-02-29
    // exceeds 28 and is refused.
    if (dd < 1 || dd > DAYS[mm - 1] + (mm == 2 && leap(yy) ? 1 : 0)) return false;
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
    // The size includes the opening quote, so 40 plain characters fit. The limit is tested before
    // each byte, so an escape is added whole and never cut in the middle.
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
    // Bytes left over mean the loop stopped at the limit; the dots then mark the cut.
    out += i < v.size() ? "'..." : "'";
    return out;
}

// The folder a path names its file in ("/" for "/x", "." for "x").
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link to a folder counts as one. A path that cannot be examined gives
// false.
bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Applies each line to `out` as it is read and stops at the first bad one, with `error` as
// "name:line: reason". After a failure `out` therefore keeps what earlier lines set. Keys that do
// not appear leave their fields alone, and a repeated key overrides its earlier value.
bool parse_settings(std::string_view text, const std::string& name, Settings& out,
                    std::string& error) {
    std::string section;
    int line_no = 0;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(line_no) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline takes all the remaining text, which ends the loop;
        // otherwise the newline goes too.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the one an editor shows.
        ++line_no;
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // A lone "[" fails here, since its last character is also "[". The line therefore has
            // at least two characters when size() - 2 is taken below. "[]" gets through and is
            // refused as an unknown section.
            if (line.back() != ']') return fail("section header without ']'");
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (section != "video" && section != "drives" && section != "printers" &&
                section != "state" && section != "headless" && section != "clock" &&
                section != "mouse")
                return fail("unknown section " + excerpt(section));
            continue;
        }
        // The first "=" divides the line, so a value may itself contain "=".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string key = lower(trim(line.substr(0, eq)));
        std::string_view value = trim(line.substr(eq + 1));
        if (key.empty()) return fail("missing key before '='");
        if (section.empty()) return fail(excerpt(key) + " outside any section");
        // Unlike the key, the value keeps its case, which matters for host paths; the branches
        // that take fixed words lower their own copy.
        std::string v(value);
        // A value runs to the line's end; a '#' after a blank would be
        // taken for a comment by a reader, so it is refused.
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] == '#' && (v[i - 1] == ' ' || v[i - 1] == '\t'))
                return fail("a comment cannot follow a value; put it on a line of its own");
        if (section == "video") {
            if (key == "adapter") {
                std::string lv = lower(v);
                if (lv == "auto")
                    out.adapter = Adapter::Auto;
                else if (lv == "colour" || lv == "color")
                    out.adapter = Adapter::Colour;
                else if (lv == "mono" || lv == "monochrome")
                    out.adapter = Adapter::Mono;
                else
                    return fail("adapter must be auto, colour or mono, not " + excerpt(v));
            } else if (key == "display") {
                std::string lv = lower(v);
                if (lv == "terminal")
                    out.display = DisplayKind::Terminal;
                else if (lv == "headless")
                    out.display = DisplayKind::Headless;
                else
                    return fail("display must be terminal or headless, not " + excerpt(v));
            } else {
                return fail("unknown key " + excerpt(key) + " in [video]");
            }
        } else if (section == "drives") {
            // The key is already in lower case, so "C = /x" and "c = /x" name the same drive.
            if (key.size() != 1 || key[0] < 'a' || key[0] > 'z')
                return fail("a drive is one letter A to Z, not " + excerpt(key));
            if (v.empty() || v.front() != '/')
                return fail("drive " + std::string(1, char(key[0] - 32)) +
                            " needs an absolute host directory");
            struct stat st {};
            if (::stat(v.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return fail("drive " + std::string(1, char(key[0] - 32)) + ": " + excerpt(v) +
                            " is not a directory");
            while (v.size() > 1 && v.back() == '/') v.pop_back();
            // Drives are stored under capitals: 'c' (99) less 32 is 'C' (67). By now "/srv/c//"
            // has become "/srv/c", while "/" alone keeps its slash.
            out.drives[char(key[0] - 32)] = v;
        } else if (section == "printers") {
            if (key == "lpt1") {
                out.lpt1 = v;
                // Tells "lpt1 =" with an empty value from a file that does not mention lpt1; the
                // string alone would be empty in both cases.
                out.lpt1_set = true;
            } else if (key == "lpt2") {
                out.lpt2 = v;
                out.lpt2_set = true;
            } else {
                return fail("unknown key " + excerpt(key) + " in [printers] (lpt1, lpt2)");
            }
        } else if (section == "state") {
            if (key != "dir") return fail("unknown key " + excerpt(key) + " in [state] (dir)");
            // Only the form of the path is checked; unlike a drive's directory, it need not exist
            // yet.
            if (v.empty() || v.front() != '/') return fail("[state] dir must be an absolute path");
            out.state_dir = v;
        } else if (section == "headless") {
            if (key == "keys")
                out.keys = v;
            else if (key == "screen") {
                // The folder must exist, but the file need not. A bare "out.txt" is looked for in
                // the current directory.
                if (v.empty() || !is_dir(parent_of(v)))
                    return fail("screen " + excerpt(v) + " is not in an existing folder");
                out.screen_file = v;
            } else
                return fail("unknown key " + excerpt(key) + " in [headless] (keys, screen)");
        } else if (section == "mouse") {
            if (key != "enabled")
                return fail("unknown key " + excerpt(key) + " in [mouse] (enabled)");
            std::string lv = lower(v);
            if (lv != "yes" && lv != "no")
                return fail("enabled must be yes or no, not " + excerpt(v));
            out.mouse = lv == "yes";
        } else if (section == "clock") {
            if (key != "date") return fail("unknown key " + excerpt(key) + " in [clock] (date)");
            if (!parse_date(v, out.fixed_year, out.fixed_month, out.fixed_day))
                return fail("date must be a day YYYY-MM-DD of 1980-2099, not " + excerpt(v));
        }
    }
    return true;
}

// The first variable that is set and not empty decides, whether or not its file exists. With none
// of them the result is empty, which settings() takes as no file.
std::string settings_path() {
    if (const char* p = std::getenv("QUARLO_PC"); p && *p) return p;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return std::string(x) + "/quarlodeck/pc.ini";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.config/quarlodeck/pc.ini";
    return {};
}

namespace {
Settings* g_override = nullptr;
}

void use_settings(const Settings& s) {
    static Settings held;
    // The copy outlives the caller's object. A second call overwrites it in place, so references
    // already obtained from settings() see the new values.
    held = s;
    g_override = &held;
}

namespace {

constexpr size_t SETTINGS_MAX = 64 * 1024;

[[noreturn]] void refuse(const std::string& path, const char* why) {
    std::fprintf(stderr, "quarlodeck: cannot read machine settings '%s': %s\n", path.c_str(), why);
    std::exit(1);
}

// Reads the settings file: a regular file (after links) of at most 64 KB.
// False when there is none, and `named` does not ask for one.
bool read_settings_file(const std::string& path, bool named, std::string& text) {
    const int fd = open_nonblocking(path.c_str(), O_RDONLY);
    if (fd < 0) {
        // Only a missing default file is tolerated. One that exists but cannot be opened, for
        // example for lack of permission, still ends the program.
        if (!named && (errno == ENOENT || errno == ENOTDIR)) return false;
        refuse(path, std::strerror(errno));
    }
    struct stat st {};
    // Examining the open descriptor rather than the path means the file checked is the file read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // `st` starts zeroed, so a failed fstat ends up with the "not a regular file" text.
        refuse(path, S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
    }
    if (st.st_size > off_t(SETTINGS_MAX)) {
        ::close(fd);
        refuse(path, "larger than 64 KB");
    }
    const int err = read_at_most(fd, SETTINGS_MAX, text);
    ::close(fd);
    // The size is limited again while reading, because the file may have grown since fstat.
    if (err == EFBIG) refuse(path, "larger than 64 KB");
    if (err != 0) refuse(path, std::strerror(err));
    return true;
}

}  // namespace

// Settings given to use_settings win, and then no file is read. Otherwise the first call loads the
// file and later calls return the same object.
const Settings& settings() {
    if (g_override) return *g_override;
    static Settings loaded = [] {
        Settings s;
        std::string path = settings_path();
        const char* named_env = std::getenv("QUARLO_PC");
        // An empty variable counts as unset, matching settings_path(), so a default path is never
        // treated as one the user asked for.
        const bool named = named_env && *named_env;
        std::string text;
        if (path.empty() || !read_settings_file(path, named, text)) return s;
        std::string error;
        if (!parse_settings(text, path, s, error)) {
            std::fprintf(stderr, "quarlodeck: bad machine settings: %s\n", error.c_str());
            // Leaving here keeps a partly filled record from ever being used.
            std::exit(1);
        }
        // Set only after a successful parse; built-in defaults do not get a path here.
        s.source = path;
        return s;
    }();
    return loaded;
}

}  // namespace pc
