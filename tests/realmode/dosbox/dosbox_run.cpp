// The DOSBox runner: a generated configuration whose [autoexec] mounts the
// run's folder, starts QKEYS and the command, records the errorlevel and
// leaves DOSBox; every run is bounded in time.
#include "dosbox_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "../dos_programs.h"
#include "pc/headless.h"

namespace dosbox {
namespace {

// run() copies all of these into each run's folder, and available() demands every one, so a single
// unbuilt name here holds back every test.
constexpr const char* PROGRAMS[] = {"QUARLO.COM",   "QUARLOP.COM", "QUAREDT.COM", "QUARLBL.COM",
                                    "PORTSWAP.COM", "QKEYS.COM",   "BREAKS.COM",  "CRTCHECK.COM"};
// Exit codes the programs give; any other shows as -1.
constexpr int CODES[] = {255, 3, 2, 1, 0};
// 80 x 25 cells of two bytes, then a trailer of cursor, shape, mode, port words and date; the last
// byte read is at 4013.
constexpr size_t SNAP_SIZE = 4000 + 14;

std::string dos_dir() {
    return QUARLO_DOS_DIR;
}

// Low byte first, so a word 0x1C0D is stored as 0D 1C. A bad script throws before DOSBox is
// started.
std::string key_bytes(const std::string& script) {
    std::vector<uint16_t> words;
    std::string error;
    if (!pc::parse_key_script(script, error, words))
        throw std::runtime_error("bad key script: " + error);
    std::string out;
    for (uint16_t w : words) {
        out += char(w & 0xFF);
        out += char(w >> 8);
    }
    return out;
}

std::string config_text(const Spec& spec, const std::string& dir) {
    std::string c = "[sdl]\noutput=surface\n[dosbox]\nmachine=" +
                    std::string(spec.mono ? "hercules" : "svga_s3") +
                    "\nmemsize=4\n[cpu]\ncore=normal\ncycles=" + spec.cycles +
                    "\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n"
                    "mount c \"" +
                    dir + "\"\nc:\n";
    for (const std::string& line : spec.before) c += line + "\n";
    c += "QKEYS\n" + spec.command + "\n";
    // IF ERRORLEVEL n holds for n and above, so CODES must run from high to low: exit code 2
    // passes over 255 and 3 and stops at rc2. With 0 first, every run would report 0.
    for (int code : CODES)
        c += "IF ERRORLEVEL " + std::to_string(code) + " GOTO rc" + std::to_string(code) + "\n";
    c += "GOTO done\n";
    // Without its GOTO done a block would fall into the next ones, and RC.TXT would end up as 0.
    for (int code : CODES)
        c += ":rc" + std::to_string(code) + "\necho " + std::to_string(code) +
             ">RC.TXT\nGOTO done\n";
    c += ":done\nexit\n";
    return c;
}

// The casts keep a byte such as BC from being sign-extended to FFBC. The caller makes sure that at
// + 1 is inside the string.
uint16_t word_at(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8));
}

}  // namespace

std::string Run::file(const std::string& name) const {
    return qt::read_file(*dir / name);
}

bool Run::has(const std::string& name) const {
    return qt::file_exists(*dir / name);
}

bool available(std::string& why) {
    if (access(QUARLO_DOSBOX, X_OK) != 0) {
        why = "no DOSBox at " QUARLO_DOSBOX;
        return false;
    }
    return dostest::programs_built(PROGRAMS, why);
}

Run run(const Spec& spec) {
    Run r;
    r.dir = std::make_shared<qt::TempDir>();
    const std::string dir = r.dir->path;
    for (const char* p : PROGRAMS)
        qt::write_file(dir + "/" + p, qt::read_file(dos_dir() + "/" + p));
    // Written after the programs, so a file of the same name takes a program's place.
    for (const auto& [name, bytes] : spec.files) qt::write_file(dir + "/" + name, bytes);
    qt::write_file(dir + "/KEYS.BIN", key_bytes(spec.keys));
    // Outside the mounted folder, so the configuration and log do not turn up on C:.
    qt::TempDir conf_dir;
    const std::string conf = conf_dir / "dosbox.conf";
    qt::write_file(conf, config_text(spec, dir));
    const std::string log = conf_dir / "log";

    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("HOME", conf_dir.path.c_str(), 1);  // no user configuration of DOSBox
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // A process group of its own lets the timeout kill whatever DOSBox has started too.
        setsid();
        execl(QUARLO_DOSBOX, "dosbox", "-conf", conf.c_str(), "-noconsole", "-exit",
              static_cast<char*>(nullptr));
        // Reached only when execl fails; RC.TXT is then never written and the status stays -1.
        _exit(126);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.timeout_s);
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Covers a child that has not yet reached setsid, when no group has its number. The
            // waitpid after it reaps the child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.log = "DOSBox timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.log += qt::read_file(log);
    // After a timeout the results are still gathered: the status stays -1 if the command had not
    // ended, and finished snaps are kept.
    if (r.has("RC.TXT")) r.status = std::atoi(r.file("RC.TXT").c_str());
    for (int n = 0; n < 100; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "SNAP%02d.BIN", n);
        if (!r.has(name)) break;
        std::string s = r.file(name);
        // A snap cut short ends the list, so screens, lpt1 and lpt2 keep equal lengths.
        if (s.size() < SNAP_SIZE) break;
        qt::Dump d;
        d.label = "snap " + std::to_string(n + 1);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                // Character and attribute alternate: row 1, column 2 is cell 82, bytes 164 and
                // 165.
                d.ch[row][col] = uint8_t(s[size_t(row * 80 + col) * 2]);
                d.attr[row][col] = uint8_t(s[size_t(row * 80 + col) * 2 + 1]);
            }
        d.cur_col = uint8_t(s[4000]);
        d.cur_row = uint8_t(s[4001]);
        d.shape = word_at(s, 4002);
        d.mode = uint8_t(s[4004]);
        r.lpt1.push_back(word_at(s, 4006));
        r.lpt2.push_back(word_at(s, 4008));
        if (r.date.empty()) {
            char date[16];
            // The remainders bound the digits, so the date has ten characters: 2024, 5 and 7 give
            // 2024-05-07.
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", word_at(s, 4010) % 10000,
                          uint8_t(s[4013]) % 100, uint8_t(s[4012]) % 100);
            r.date = date;
        }
        r.screens.push_back(d);
    }
    return r;
}

}  // namespace dosbox
