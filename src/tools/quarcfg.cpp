// quarcfg: makes a first menu configuration file and shows one as text.
//
//   quarcfg new FILE [TEXT]   create FILE (never over an existing one), empty
//                             or filled from TEXT in the form `show` prints
//   quarcfg show FILE         print the title and the sixteen entries
//
// The text form, one line each: "*|title", then "A|description|command" ...
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "config/config.h"
#include "dos/dos.h"

namespace {

int usage() {
    std::fputs(
        "usage: quarcfg new FILE [TEXT]   make a new menu file, empty or from TEXT\n"
        "       quarcfg show FILE         show a menu file as text\n"
        "TEXT holds \"*|disk title\" and \"A|description|command\" lines (A to P).\n",
        stderr);
    return 2;
}

bool read_all(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string field(const char* text, size_t width) {
    return std::string(text, config_text_len(text, width));
}

bool store(char* dst, size_t width, const std::string& text, const char* what, int line_no) {
    if (text.size() > width - 1) {
        std::fprintf(stderr, "quarcfg: line %d: %s longer than %zu characters\n", line_no, what,
                     width - 1);
        return false;
    }
    for (unsigned char c : text)
        if (c == 0 || !config_storable(static_cast<char>(c))) {
            std::fprintf(stderr, "quarcfg: line %d: %s holds a byte %d\n", line_no, what, c);
            return false;
        }
    std::memset(dst, 0, width);
    std::memcpy(dst, text.data(), text.size());
    return true;
}

bool parse_text(const std::string& text, MenuConfig& cfg) {
    int line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char key = line[0];
        key = static_cast<char>(ascii_upper(key));
        if (line.size() < 2 || line[1] != '|' || !(key == '*' || (key >= 'A' && key <= 'P'))) {
            std::fprintf(stderr, "quarcfg: line %d: expected \"*|title\" or \"A|desc|command\"\n",
                         line_no);
            return false;
        }
        std::string rest = line.substr(2);
        if (key == '*') {
            if (!store(cfg.disk_title, TITLE_SIZE, rest, "the title", line_no)) return false;
            continue;
        }
        size_t bar = rest.find('|');
        std::string desc = rest.substr(0, bar);
        std::string command = bar == std::string::npos ? "" : rest.substr(bar + 1);
        MenuEntry& e = cfg.entries[key - 'A'];
        if (!store(e.desc, DESC_SIZE, desc, "the description", line_no) ||
            !store(e.command, COMMAND_SIZE, command, "the command", line_no))
            return false;
    }
    return true;
}

int make(const char* path, const char* text_path) {
    static MenuConfig cfg;
    cfg.marker[0] = '@';
    if (text_path) {
        std::string text;
        if (!read_all(text_path, text)) {
            std::fprintf(stderr, "quarcfg: cannot read %s\n", text_path);
            return 1;
        }
        if (!parse_text(text, cfg)) return 1;
    }
    std::FILE* f = std::fopen(path, "wbx");
    if (!f) {
        std::fprintf(stderr, "quarcfg: cannot create %s (it may exist already)\n", path);
        return 1;
    }
    bool ok = std::fwrite(&cfg, 1, CONFIG_SIZE, f) == CONFIG_SIZE;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "quarcfg: writing %s failed\n", path);
        std::remove(path);
        return 1;
    }
    return 0;
}

int show(const char* path) {
    std::string bytes;
    if (!read_all(path, bytes)) {
        std::fprintf(stderr, "quarcfg: cannot read %s\n", path);
        return 1;
    }
    // The menu reads the file through the text-mode rule.
    static MenuConfig cfg;
    config_decode(bytes.data(), bytes.size(), &cfg);
    if (!config_valid(&cfg)) {
        std::fprintf(stderr, "quarcfg: %s is not a valid menu file (no marker at byte 1503)\n",
                     path);
        return 1;
    }
    std::printf("*|%s\n", field(cfg.disk_title, TITLE_SIZE).c_str());
    for (int k = 0; k < ENTRY_COUNT; ++k)
        std::printf("%c|%s|%s\n", 'A' + k, field(cfg.entries[k].desc, DESC_SIZE).c_str(),
                    field(cfg.entries[k].command, COMMAND_SIZE).c_str());
    return 0;
}

}  // namespace

static void put_stdout(const char* text) {
    std::fputs(text, stdout);
}

int main(int argc, char** argv) {
    if (cli_answer(argc, argv, "quarcfg",
                   "Usage: quarcfg new FILE [TEXT]   make a new menu file, empty or from TEXT\n"
                   "       quarcfg show FILE         show a menu file as text\n",
                   put_stdout))
        return 0;
    if (argc >= 3 && std::strcmp(argv[1], "new") == 0 && argc <= 4)
        return make(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) return show(argv[2]);
    return usage();
}
