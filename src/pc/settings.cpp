#include "pc/settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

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

bool parse_date(std::string_view v, int& y, int& m, int& d) {
    int yy = 0, mm = 0, dd = 0;
    char extra = 0;
    std::string s(v);
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &yy, &mm, &dd, &extra) != 3) return false;
    if (yy < 1980 || yy > 2099 || mm < 1 || mm > 12 || dd < 1 || dd > 31) return false;
    y = yy;
    m = mm;
    d = dd;
    return true;
}

}  // namespace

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
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("section header without ']'");
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (section != "video" && section != "drives" && section != "printers" &&
                section != "state" && section != "headless" && section != "clock")
                return fail("unknown section [" + section + "]");
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string key = lower(trim(line.substr(0, eq)));
        std::string_view value = trim(line.substr(eq + 1));
        if (key.empty()) return fail("missing key before '='");
        if (section.empty()) return fail("'" + key + "' outside any section");
        std::string v(value);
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
                    return fail("adapter must be auto, colour or mono, not '" + v + "'");
            } else if (key == "display") {
                std::string lv = lower(v);
                if (lv == "terminal")
                    out.display = DisplayKind::Terminal;
                else if (lv == "headless")
                    out.display = DisplayKind::Headless;
                else
                    return fail("display must be terminal or headless, not '" + v + "'");
            } else {
                return fail("unknown key '" + key + "' in [video]");
            }
        } else if (section == "drives") {
            if (key.size() != 1 || key[0] < 'a' || key[0] > 'z')
                return fail("a drive is one letter A to Z, not '" + key + "'");
            if (v.empty() || v.front() != '/')
                return fail("drive " + std::string(1, char(key[0] - 32)) +
                            " needs an absolute host directory");
            struct stat st {};
            if (::stat(v.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return fail("drive " + std::string(1, char(key[0] - 32)) + ": '" + v +
                            "' is not a directory");
            while (v.size() > 1 && v.back() == '/') v.pop_back();
            out.drives[char(key[0] - 32)] = v;
        } else if (section == "printers") {
            if (key == "lpt1") {
                out.lpt1 = v;
                out.lpt1_set = true;
            } else if (key == "lpt2") {
                out.lpt2 = v;
                out.lpt2_set = true;
            } else {
                return fail("unknown key '" + key + "' in [printers] (lpt1, lpt2)");
            }
        } else if (section == "state") {
            if (key != "dir") return fail("unknown key '" + key + "' in [state] (dir)");
            if (v.empty() || v.front() != '/') return fail("[state] dir must be an absolute path");
            out.state_dir = v;
        } else if (section == "headless") {
            if (key == "keys")
                out.keys = v;
            else if (key == "screen")
                out.screen_file = v;
            else
                return fail("unknown key '" + key + "' in [headless] (keys, screen)");
        } else if (section == "clock") {
            if (key != "date") return fail("unknown key '" + key + "' in [clock] (date)");
            if (!parse_date(v, out.fixed_year, out.fixed_month, out.fixed_day))
                return fail("date must be YYYY-MM-DD (1980-2099), not '" + v + "'");
        }
    }
    return true;
}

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
    held = s;
    g_override = &held;
}

const Settings& settings() {
    if (g_override) return *g_override;
    static Settings loaded = [] {
        Settings s;
        std::string path = settings_path();
        const bool named = std::getenv("QUARLO_PC") && *std::getenv("QUARLO_PC");
        if (path.empty()) return s;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (named) {
                std::fprintf(stderr, "quarlodeck: cannot read machine settings '%s'\n",
                             path.c_str());
                std::exit(1);
            }
            return s;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!parse_settings(text.str(), path, s, error)) {
            std::fprintf(stderr, "quarlodeck: bad machine settings: %s\n", error.c_str());
            std::exit(1);
        }
        s.source = path;
        return s;
    }();
    return loaded;
}

}  // namespace pc
