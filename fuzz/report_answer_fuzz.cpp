// QUARLBL's answers: read_answer on standard input, and the whole dialogue
// of report_main (prompts, path, option, load, label) on what is typed.
//
// Input: byte 0 selects the mode (bit 0 clear: read_answer calls; set:
// report_main, bits 1-2 giving the number of arguments, 0-3); byte 1 and the
// bytes after it steer the calls. The rest is standard input.
//   read_answer mode: bytes 1-4 are the limits (0-127) of up to four calls.
//   report_main mode: bytes 1-4 are unused; the arguments, when there are
//   any, come first in the rest, each ended by a NUL.
// read_answer must store what a model of the text stream gives (CR dropped,
// ^Z ends it) and never write past limit + 1 bytes. report_main must end
// as a model of the dialogue says (arguments, typed answers, path, load,
// option), and a label it prints is 32 lines and a form feed with the
// file's title and the option's pitch sequences eight times each.
//
// The report keeps its record in static storage; load_config is wrapped
// (-Wl,--wrap) so that each run starts from an all-zero record, as a
// program does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "dos/dos.h"
#include "report/report.h"
#include "support.h"

extern "C" void __real__Z11load_configPKcP10MenuConfig(const char* path, MenuConfig* record);
extern "C" void __wrap__Z11load_configPKcP10MenuConfig(const char* path, MenuConfig* record);

namespace {

bool fresh_record = false;  // the next load is the run's first

constexpr size_t HEADER = 5;

// Standard input from a file of these bytes.
void set_stdin(const std::string& bytes) {
    const std::string path = fz::root() + "/stdin";
    fz::write_file(path, bytes);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) fz::fail("cannot open", path);
    ::dup2(fd, 0);
    ::close(fd);
}

// The text stream standard input gives.
std::string filtered(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c == 26) break;
        out += c;
    }
    return out;
}

// read_answer on the text `text` from `at`: the characters stored, and the
// character that ended the answer (-1 at the end).
std::string model_answer(const std::string& text, size_t& at, int limit, int* ended_by) {
    std::string want;
    *ended_by = -1;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '\n' || int(want.size()) >= limit) {
            *ended_by = static_cast<unsigned char>(c);
            break;
        }
        want += c;
    }
    return want;
}

// Whether load_config of `path` on a zero record passes the check.
bool loads(const std::string& path) {
    char host[DOS_PATH_MAX * 4];
    if (dos_host_path(path.c_str(), host, sizeof host) != 0) return false;
    struct stat st {};
    if (::stat(host, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string record(1505, '\0');
    size_t stored = 0;
    const std::string file = fz::read_file(host);
    for (size_t pos = 0; pos < file.size();) {
        const std::string got = file.substr(pos, 1505);
        pos += got.size();
        bool only_cr = true;
        for (char c : got) {
            if (c == '\r') continue;
            only_cr = false;
            if (c == 26) break;
            record[stored++] = c;
        }
        if (!only_cr) break;
    }
    return record[1503] == '@' && record[1504] == '\0';
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t i = 0; (i = text.find(what, i)) != std::string::npos; i += what.size()) ++n;
    return n;
}

void answers(const uint8_t* limits, const std::string& input) {
    set_stdin(input);
    const std::string text = filtered(input);
    size_t at = 0;
    for (int call = 0; call < 4; ++call) {
        const int limit = limits[call] & 0x7F;
        auto buffer = std::make_unique<char[]>(size_t(limit) + 1);
        int ended_by = 0;
        const int got = read_answer(buffer.get(), limit, call % 2 ? &ended_by : nullptr);

        // The model: characters up to a line feed, the end, or one past the limit.
        int want_end = -1;
        const std::string want = model_answer(text, at, limit, &want_end);
        const std::string what =
            "read_answer call " + std::to_string(call + 1) + " limit " + std::to_string(limit);
        FZ_CHECK(got == int(want.size()) &&
                     std::memcmp(buffer.get(), want.data(), want.size()) == 0 &&
                     buffer[size_t(got)] == '\0',
                 what + ": got '" + fz::show(std::string(buffer.get(), size_t(got > 0 ? got : 0))) +
                     "' want '" + fz::show(want) + "'");
        if (call % 2)
            FZ_CHECK(ended_by == want_end, what + ": ended by " + std::to_string(ended_by));
    }
}

void dialogue(int args, const std::string& rest) {
    // Arguments first, each ended by a NUL; then standard input.
    std::vector<std::string> arg_text;
    size_t at = 0;
    for (int i = 0; i < args; ++i) {
        size_t end = rest.find('\0', at);
        if (end == std::string::npos) end = rest.size();
        arg_text.push_back(rest.substr(at, end - at));
        at = std::min(rest.size(), end + 1);
    }
    const std::string input = rest.substr(at);
    set_stdin(input);
    fz::remove_all(fz::printer_file());

    // The model of the dialogue.
    constexpr int PATH_LIMIT = DOS_PATH_MAX - 1;
    const std::string text = filtered(input);
    size_t typed = 0;
    int ended = 0;
    int want_code = -1;
    std::string path, option = "E";
    if (args >= 3) {
        want_code = 1;
    } else if (args == 0) {
        path = model_answer(text, typed, PATH_LIMIT, &ended);
        if (ended != '\n' && ended != -1) want_code = 1;
    } else {
        path = arg_text[0];
        if (path.size() > size_t(PATH_LIMIT)) want_code = 1;
    }
    if (want_code < 0) {
        if (args == 2)
            option = arg_text[1];
        else
            option = model_answer(text, typed, 1, &ended);
        // The answers are C strings: a typed NUL ends them.
        path = path.substr(0, path.find('\0'));
        option = option.substr(0, option.find('\0'));
        if (path.empty()) path = "QUARLO.CFG";
        if (option.empty()) option = "E";
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(option[0])));
        const bool letter = option[0] >= 'a' && option[0] <= 'z';
        const char chosen = letter ? first : option[0];
        if (!loads(path))
            want_code = 1;
        else if (chosen != 'E' && chosen != 'L' && chosen != 'N')
            want_code = 1;
        else
            want_code = 0, option = std::string(1, chosen);
    }

    std::vector<std::unique_ptr<char[]>> held;
    std::vector<char*> argv;
    char program[] = "QUARLBL";
    argv.push_back(program);
    for (const std::string& a : arg_text) {
        held.push_back(std::make_unique<char[]>(a.size() + 1));
        std::memcpy(held.back().get(), a.c_str(), a.size() + 1);
        argv.push_back(held.back().get());
    }
    argv.push_back(nullptr);
    auto call = [&] { report_main(int(argv.size()) - 1, argv.data()); };
    fresh_record = true;
    const int code = fz::guarded(call);
    fresh_record = false;
    FZ_CHECK(code == want_code, "exit code " + std::to_string(code) + ", the model says " +
                                    std::to_string(want_code) + " (path '" + fz::show(path) +
                                    "', option '" + fz::show(option) + "')");
    const std::string label = fz::read_file(fz::printer_file());
    if (code != 0) {
        FZ_CHECK(label.empty(), "a failed run printed");
        return;
    }
    const size_t lines = count(label, "\r\n");
    FZ_CHECK(lines == 32 && label.back() == '\f', "label of " + std::to_string(lines) + " lines");
    FZ_CHECK(label.find("FUZZDISK") != std::string::npos, "the title is missing");
    const char c = option[0];
    const size_t si = count(label, "\x0f"), dc2 = count(label, "\x12");
    const size_t pcl_on = count(label, "\x1b(s16.6H"), pcl_off = count(label, "\x1b(s10H");
    FZ_CHECK(si == (c == 'E' ? 8u : 0u) && dc2 == si, "SI / DC2 for option " + option);
    FZ_CHECK(pcl_on == (c == 'L' ? 8u : 0u) && pcl_off == pcl_on, "PCL for option " + option);
    FZ_CHECK(count(label, "\x1b") == pcl_on * 2, "other escapes for option " + option);
}

}  // namespace

void __wrap__Z11load_configPKcP10MenuConfig(const char* path, MenuConfig* record) {
    if (fresh_record) std::memset(static_cast<void*>(record), 0, sizeof *record);
    fresh_record = false;
    __real__Z11load_configPKcP10MenuConfig(path, record);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return -1;
    fz::reset_machine();
    static bool made = false;
    if (!made) {
        made = true;
        std::string image = fz::valid_config();
        image.replace(1472, 8, "FUZZDISK");
        fz::write_file(fz::drive_c() + "/QUARLO.CFG", image);
        fz::write_file(fz::drive_c() + "/BAD.CFG", std::string(1505, 'x'));
    }
    const std::string rest(reinterpret_cast<const char*>(data) + HEADER, size - HEADER);
    if (data[0] & 1)
        dialogue((data[0] >> 1) & 3, rest);
    else
        answers(data + 1, rest);
    return 0;
}
