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
// ^Z ends it) and never write past limit + 1 bytes; report_main must end
// with 0, 1 or 255, and a label that was printed is 32 lines and a form
// feed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "report/report.h"
#include "support.h"

namespace {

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
        std::string want;
        int want_end = -1;
        while (at < text.size()) {
            const char c = text[at++];
            if (c == '\n' || int(want.size()) >= limit) {
                want_end = static_cast<unsigned char>(c);
                break;
            }
            want += c;
        }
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
    set_stdin(rest.substr(at));
    fz::remove_all(fz::printer_file());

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
    const int code = fz::guarded(call);
    FZ_CHECK(code == 0 || code == 1 || code == 255, "exit code " + std::to_string(code));
    const std::string label = fz::read_file(fz::printer_file());
    if (code == 0) {
        size_t lines = 0;
        for (size_t i = 0; (i = label.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
        FZ_CHECK(lines == 32 && !label.empty() && label.back() == '\f',
                 "label of " + std::to_string(lines) + " lines");
    } else {
        FZ_CHECK(code != 1 || label.empty(), "a failed run printed");
    }
}

}  // namespace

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
