// Headless display for tests and scripting. Keys come from the machine
// settings' key script; when it runs out while a program waits for a key,
// the run ends with exit code 3. Screens are dumped as text:
//
//   screen <label>
//   25 lines: the characters as UTF-8
//   attributes
//   25 lines: 80 attribute bytes in hex
//   characters
//   25 lines: 80 character bytes in hex
//   cursor <col> <row> <shape hex> mode <mode>
//   end
#include "pc/headless.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/settings.h"
#include "pc/terminal/keydecode.h"

namespace pc {
namespace {

// Plays a parsed key script to the program and writes the text screen to a dump file. The
// constructor turns the whole script into key words and empties the dump file; wait_keys then
// hands over one word a call through push_key and acts on snapshot words itself. Dumps are
// appended in the order they are taken, and dumped_final_ keeps the closing one from being written
// twice.
struct Named {
    const char* name;
    uint16_t word;
};

// Names are lower case because the parser lowers a token before comparing. A key's word has the
// scan code in the high byte and the character in the low: enter is 1Ch and 0Dh, while up has no
// character and ends in 00.
constexpr Named NAMED[] = {
    {"enter", 0x1C0D}, {"esc", 0x011B},  {"tab", 0x0F09},    {"bs", 0x0E08},   {"space", 0x3920},
    {"lt", 0x333C},    {"cj", 0x240A},   {"up", 0x4800},     {"down", 0x5000}, {"left", 0x4B00},
    {"right", 0x4D00}, {"home", 0x4700}, {"end", 0x4F00},    {"pgup", 0x4900}, {"pgdn", 0x5100},
    {"ins", 0x5200},   {"del", 0x5300},  {"snap", KEY_SNAP}, {"f11", 0x8500},  {"f12", 0x8600},
};

// A character of the script as typed on the keyboard; bytes above 7Fh come
// with no scan code, as from the numeric pad with Alt.
uint16_t char_word(uint8_t c) {
    return c < 0x80 ? key_for_ascii(c) : c;
}

// Scan code of a letter's key.
uint8_t letter_scan(char letter) {
    return static_cast<uint8_t>(key_for_ascii(static_cast<uint8_t>(letter)) >> 8);
}

void write_dump(std::FILE* f, const std::string& label) {
    Screen s = current_screen();
    std::fprintf(f, "screen %s\n", label.c_str());
    for (int r = 0; r < ROWS; ++r) {
        std::string line;
        // A cell is two bytes, character then attribute: row 1, column 2 is cell 82, at bytes 164
        // and 165.
        for (int c = 0; c < COLS; ++c) append_cp437_utf8(line, s.cells[(r * COLS + c) * 2]);
        std::fprintf(f, "%s\n", line.c_str());
    }
    // part is the byte's offset within a cell, so counting down writes the attributes before the
    // characters.
    for (int part = 1; part >= 0; --part) {
        std::fprintf(f, part ? "attributes\n" : "characters\n");
        for (int r = 0; r < ROWS; ++r) {
            for (int c = 0; c < COLS; ++c)
                std::fprintf(f, "%02x", s.cells[(r * COLS + c) * 2 + part]);
            std::fputc('\n', f);
        }
    }
    std::fprintf(f, "cursor %d %d %04x mode %d\nend\n", s.cursor_col, s.cursor_row, s.cursor_shape,
                 video_mode());
}

class Headless final : public Backend {
   public:
    Headless() {
        const Settings& s = settings();
        std::string error;
        if (!parse_key_script(s.keys, error, script_)) {
            std::fprintf(stderr, "quarlodeck: bad headless key script: %s\n", error.c_str());
            std::exit(1);
        }
        screen_file_ = s.screen_file;
        if (!screen_file_.empty()) {
            // A run starts its dump file afresh.
            if (std::FILE* f = std::fopen(screen_file_.c_str(), "w")) std::fclose(f);
        }
    }
    void start() override {}
    void show(const Screen&) override {}
    // A timeout of 0 is a poll and returns false once the script is used up. With any other
    // timeout the run ends at once, since no further key can come.
    bool wait_keys(int timeout_ms) override {
        while (next_ < script_.size()) {
            uint16_t w = script_[next_++];
            // The machine waits only when its key queue is empty, so the dump shows the screen
            // after the program has taken the script's earlier keys.
            if (w == KEY_SNAP) {
                snap("snap " + std::to_string(++snaps_));
                continue;
            }
            push_key(w);
            return true;
        }
        if (timeout_ms == 0) return false;
        snap("exhausted");
        // Set before end_run, whose exit handler reaches finish through shutdown; otherwise a
        // "final" dump would follow this one.
        dumped_final_ = true;
        std::fprintf(stderr, "quarlodeck: headless key script exhausted while waiting for a key\n");
        end_run(3);
    }
    void finish() override {
        if (!dumped_final_) snap("final");
        dumped_final_ = true;
    }
    void suspend() override {}
    void resume() override {}
    void beep() override { ++beeps_; }
    bool owns_stdout() const override { return true; }
    // Makes console_note write straight to descriptor 1 instead of holding the text until
    // shutdown.
    bool mirrors_stdout() const override { return true; }
    bool is_headless() const override { return true; }
    // Fewer than 8 would make ensure_display switch an automatic adapter to monochrome.
    int colours() const override { return 16; }

   private:
    void snap(const std::string& label) {
        if (screen_file_.empty()) return;
        if (std::FILE* f = std::fopen(screen_file_.c_str(), "a")) {
            write_dump(f, label);
            std::fclose(f);
        }
    }
    std::vector<uint16_t> script_;
    size_t next_ = 0;
    int snaps_ = 0;
    int beeps_ = 0;
    bool dumped_final_ = false;
    std::string screen_file_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend() {
    return std::make_unique<Headless>();
}

// Words are appended to out, and those parsed before a bad token stay there when it returns false.
bool parse_key_script(std::string_view script, std::string& error, std::vector<uint16_t>& out) {
    size_t i = 0;
    while (i < script.size()) {
        uint8_t c = static_cast<uint8_t>(script[i]);
        if (c != '<') {
            out.push_back(char_word(c));
            ++i;
            continue;
        }
        size_t close = script.find('>', i + 1);
        if (close == std::string_view::npos) {
            // Positions count from 1: in "ab<" the bracket is at 3.
            error = "'<' without '>' at position " + std::to_string(i + 1) + " (type <lt> for '<')";
            return false;
        }
        std::string name(script.substr(i + 1, close - i - 1));
        std::string low;
        for (char ch : name) low += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Moved past the '>' here, so every continue below resumes at the next token.
        i = close + 1;
        bool found = false;
        for (const Named& n : NAMED)
            if (low == n.name) {
                out.push_back(n.word);
                found = true;
            }
        if (found) continue;
        unsigned v = 0;
        char extra = 0;
        // The extra %c catches trailing characters: "0x3b00" converts one item and passes,
        // "0x3bzz" converts two and is refused.
        if (low.size() > 2 && low[0] == '0' && low[1] == 'x' &&
            std::sscanf(low.c_str() + 2, "%x%c", &v, &extra) == 1 && v <= 0xFFFF) {
            out.push_back(static_cast<uint16_t>(v));
            continue;
        }
        int fn = 0;
        if (std::sscanf(low.c_str(), "f%d%c", &fn, &extra) == 1 && fn >= 1 && fn <= 10) {
            // F1 gives 3B00h and F10 gives 4400h; F11 and F12 lie outside this run and come from
            // the table.
            out.push_back(static_cast<uint16_t>((0x3A + fn) << 8));
            continue;
        }
        if (std::sscanf(low.c_str(), "s-f%d%c", &fn, &extra) == 1 && fn >= 1 && fn <= 10) {
            // Shift with F1 gives 5400h, with F10 5D00h.
            out.push_back(static_cast<uint16_t>((0x53 + fn) << 8));
            continue;
        }
        if (low.size() == 3 && low[1] == '-' && std::isalpha(static_cast<unsigned char>(low[2]))) {
            const uint8_t scan = letter_scan(low[2]);
            if (low[0] == 'c') {
                // Ctrl with a letter keeps its scan code and takes the letter's place in the
                // alphabet as character: c gives 3.
                out.push_back(static_cast<uint16_t>((scan << 8) | (low[2] - 'a' + 1)));
                continue;
            }
            if (low[0] == 'a') {
                // Alt with a letter has character 0, so only the scan code tells the keys apart.
                out.push_back(static_cast<uint16_t>(scan << 8));
                continue;
            }
        }
        error = "unknown key <" + name + ">";
        return false;
    }
    return true;
}

}  // namespace pc
