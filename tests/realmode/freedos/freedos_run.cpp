// The real-DOS runner: an AUTOEXEC.BAT that starts QFD, runs the command and
// stores its errorlevel in guest memory; QEMU driven over a QMP socket, its
// replies read as JSON. Every wait is bounded; the run ends only the QEMU it
// started.
#include "freedos_run.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "../dos_programs.h"
#include "pc/headless.h"

namespace freedos {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The two kernels a run can boot, with fields in the order of Kernel: name, environment variable,
// configured diskette, prompt, Retry text. The last two differ in wording, so a test takes them
// from here instead of spelling them out.
const Kernel FREEDOS = {"FreeDOS", "QUARLODECK_FREEDOS", QUARLODECK_FREEDOS_IMAGE, "A:\\>",
                        "(R)etry"};
const Kernel MSDOS = {"MSDOS4", "QUARLODECK_MSDOS", QUARLODECK_MSDOS_IMAGE, "A>", "Retry"};

// These are copied from the DOS build onto the diskette of each run, and available() asks for the
// same list.
constexpr const char* PROGRAMS[] = {"QUARLO.COM",  "QUARLOP.COM",  "QUAREDT.COM",
                                    "QUARLBL.COM", "PORTSWAP.COM", "QFD.COM"};
// Exit codes the programs give; any other shows as -1.
constexpr int CODES[] = {255, 4, 3, 2, 1, 0};
// Both words are compared with parsed key script words in type_keys. The snap mark is never sent
// to QEMU, while the break word goes through chord() like a key.
constexpr uint16_t SNAP_WORD = 0xFFFF;
constexpr uint16_t BREAK_WORD = 0x0000;
// QFD's counters in the BIOS data area (see qfd.S).
constexpr uint32_t ICA = 0x4F0;
// Keys typed but not yet taken, at most: the BIOS buffer holds 15.
constexpr int AHEAD = 6;
// The run's fixed clock, and the date the hosted reference takes.
constexpr const char* RTC_BASE = "2026-12-25T12:00:00";

// The environment's diskette, else the one named when configuring.
std::string image_path(const Kernel& kernel) {
    // A variable that is set but empty counts as unset, so the configured diskette is used then
    // too.
    const char* p = std::getenv(kernel.variable);
    return p && p[0] ? p : kernel.configured;
}

// Scan code to QEMU key name, for the keys of a US keyboard.
const char* key_name(uint8_t scan) {
    // Indexed by scan code, so the order and the gaps matter: 1Eh is "a", 3Bh is "f1", 58h is
    // "f12". A null entry marks a code with no name here, among them the Ctrl, Shift, Alt and Caps
    // Lock keys.
    static const char* const NAMES[0x59] = {nullptr,
                                            "esc",
                                            "1",
                                            "2",
                                            "3",
                                            "4",
                                            "5",
                                            "6",
                                            "7",
                                            "8",
                                            "9",
                                            "0",
                                            "minus",
                                            "equal",
                                            "backspace",
                                            "tab",
                                            "q",
                                            "w",
                                            "e",
                                            "r",
                                            "t",
                                            "y",
                                            "u",
                                            "i",
                                            "o",
                                            "p",
                                            "bracket_left",
                                            "bracket_right",
                                            "ret",
                                            nullptr,
                                            "a",
                                            "s",
                                            "d",
                                            "f",
                                            "g",
                                            "h",
                                            "j",
                                            "k",
                                            "l",
                                            "semicolon",
                                            "apostrophe",
                                            "grave_accent",
                                            nullptr,
                                            "backslash",
                                            "z",
                                            "x",
                                            "c",
                                            "v",
                                            "b",
                                            "n",
                                            "m",
                                            "comma",
                                            "dot",
                                            "slash",
                                            nullptr,
                                            "kp_multiply",
                                            nullptr,
                                            "spc",
                                            nullptr,
                                            "f1",
                                            "f2",
                                            "f3",
                                            "f4",
                                            "f5",
                                            "f6",
                                            "f7",
                                            "f8",
                                            "f9",
                                            "f10",
                                            nullptr,
                                            nullptr,
                                            "home",
                                            "up",
                                            "pgup",
                                            "kp_subtract",
                                            "left",
                                            nullptr,
                                            "right",
                                            "kp_add",
                                            "end",
                                            "down",
                                            "pgdn",
                                            "insert",
                                            "delete",
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            "f11",
                                            "f12"};
    // Null for a gap as well as for a code past the table; a caller must test it before making a
    // string of it.
    return scan < std::size(NAMES) ? NAMES[scan] : nullptr;
}

// The characters a key gives unshifted and with Shift, by scan code.
constexpr const char* PLAIN = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
// Both texts have a NUL at the places of Ctrl and left Shift, so their length can't be found with
// strlen and the index is checked against CHAR_KEYS.
constexpr const char* SHIFTED = "\0\033!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
// Index 35h, the slash key, is the last one in both texts.
constexpr size_t CHAR_KEYS = 0x36;

// The keys QMP presses together for a BIOS key word.
std::vector<std::string> chord(uint16_t word) {
    // The high byte is the scan code, the low byte the character. With scan code 1Eh, 1E61h gives
    // "a", 1E41h gives Shift+A and 1E01h gives Ctrl+A.
    const uint8_t scan = uint8_t(word >> 8), c = uint8_t(word);
    // This has to come before the c == 0 cases, where scan code 0 has no key name and would end in
    // the throw.
    if (word == BREAK_WORD) return {"ctrl", "pause"};
    // The space bar is 39h, beyond CHAR_KEYS, so the character tables below could not find it.
    if (c == ' ') return {"spc"};
    if (c == 0) {
        if (scan == 0x0F) return {"shift", "tab"};
        // The BIOS gives shifted function keys their own codes, ten in a row for each modifier.
        // They are moved back to F1 at 3Bh: 6100h lies in the Ctrl range, 61h - 5Eh + 3Bh = 3Eh,
        // which is Ctrl+F4.
        if (scan >= 0x54 && scan <= 0x5D) return {"shift", key_name(uint8_t(scan - 0x54 + 0x3B))};
        if (scan >= 0x5E && scan <= 0x67) return {"ctrl", key_name(uint8_t(scan - 0x5E + 0x3B))};
        if (scan >= 0x68 && scan <= 0x71) return {"alt", key_name(uint8_t(scan - 0x68 + 0x3B))};
        // F11 and F12 have the BIOS codes 85h and 86h, not their places 57h and 58h in the name
        // table.
        if (scan == 0x85) return {"f11"};
        if (scan == 0x86) return {"f12"};
        // With no character, a code from 10h to 32h is a letter pressed with Alt: 1E00h is Alt+A.
        // Others, such as 4800h for the up arrow, stand alone; their empty first name is dropped
        // by send_key.
        if (const char* k = key_name(scan)) return {scan >= 0x10 && scan <= 0x32 ? "alt" : "", k};
    } else if (scan < CHAR_KEYS && key_name(scan)) {
        // The plain character is tried before the Ctrl case, since Enter, Tab, Esc and Backspace
        // are control characters of their own: 1C0Dh is Enter, while 1C0Ah fits neither table and
        // becomes Ctrl+Enter.
        if (c == uint8_t(PLAIN[scan])) return {key_name(scan)};
        if (c == uint8_t(SHIFTED[scan])) return {"shift", key_name(scan)};
        if (c < 32) return {"ctrl", key_name(scan)};
    }
    // Nothing in run() catches this, so a key word that can't be typed reaches the test as an
    // exception and not as a line in the log.
    throw std::runtime_error("no key on the keyboard gives the key word " + std::to_string(word));
}

// The arguments must be a JSON object, so a command without any sends an empty one.
json command(const char* name, json arguments = json::object()) {
    return {{"execute", name}, {"arguments", std::move(arguments)}};
}

json send_key(uint16_t word) {
    json keys = json::array();
    for (const std::string& k : chord(word))
        if (!k.empty()) keys.push_back({{"type", "qcode"}, {"data", k}});
    // All keys of one chord go in a single command, so that QEMU holds them down together, here
    // for 20 milliseconds.
    return command("send-key", {{"keys", keys}, {"hold-time", 20}});
}

// A command's success; an error reply has "error" instead.
bool done(const json& reply) {
    // send() gives null when the socket is lost, which counts as failure here like an error reply.
    return reply.is_object() && reply.contains("return");
}

// QFD goes first so that it is resident before the `before` lines and the command run. Nothing may
// stand between the command and the tests below that could change its errorlevel.
std::string autoexec(const Spec& spec) {
    std::string a = "@ECHO OFF\r\nQFD\r\n";
    for (const std::string& line : spec.before) a += line + "\r\n";
    a += spec.command + "\r\n";
    // IF ERRORLEVEL n holds for n and anything above, so the codes must be tested from high to
    // low. Errorlevel 3 fails 255 and 4 and jumps to rc3; errorlevel 7 jumps to rc4, which thus
    // gathers 4 to 254. The test for 0 catches what is left.
    for (int code : CODES)
        a += "IF ERRORLEVEL " + std::to_string(code) + " GOTO rc" + std::to_string(code) + "\r\n";
    // Each block hands its code to QFD and leaves by GOTO end; without the jump the batch file
    // would run on into the next block and report a lower code as well.
    for (int code : CODES)
        a += ":rc" + std::to_string(code) + "\r\nQFD " + std::to_string(code) + "\r\nGOTO end\r\n";
    a += ":end\r\n";
    return a;
}

// Runs a command line, its output kept for the log; its exit status.
int shell(const std::string& command, std::string& log) {
    // Error output is joined in because popen reads standard output alone, and the tools'
    // complaints belong in the log.
    std::string full = command + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) log.append(buf, n);
    // This is a wait status, not the plain exit code: on Linux an exit code of 1 shows as 256. The
    // callers compare it with 0 and nothing else.
    return pclose(p);
}

// Keeps the shell from splitting the text at blanks or expanding characters such as $ and *.
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// One QEMU and its QMP socket.
class Machine {
   public:
    // The run's time starts here, before QEMU is started, so booting DOS counts against timeout_s
    // but the preparation of the diskettes does not.
    Machine(const Spec& spec, const std::string& dir, std::string& log)
        : dir_(dir), log_(log), deadline_(Clock::now() + std::chrono::seconds(spec.timeout_s)) {
        // With -nodefaults the machine has just the devices named here. With -no-reboot a guest
        // reset ends QEMU, which closes the socket and so ends any wait early. The socket option
        // wait=off lets the guest boot without waiting for a client.
        std::vector<std::string> args = {QUARLO_QEMU,
                                         "-display",
                                         "none",
                                         "-nodefaults",
                                         "-vga",
                                         "std",
                                         "-cpu",
                                         "486",
                                         "-m",
                                         "16",
                                         "-boot",
                                         "a",
                                         "-rtc",
                                         std::string("base=") + RTC_BASE,
                                         "-no-reboot",
                                         "-drive",
                                         "if=floppy,index=0,format=raw,id=fda,file=" + dir +
                                             "/a.img" + (spec.read_only ? ",readonly=on" : ""),
                                         "-qmp",
                                         "unix:" + dir + "/qmp.sock,server=on,wait=off"};
        // Without b_files the drive is there but empty. With b_files but drive_b false, run()
        // still makes b.img, yet no drive holds it.
        if (spec.drive_b) {
            args.push_back("-drive");
            args.push_back("if=floppy,index=1,id=fdb" +
                           (spec.b_files.empty() ? "" : ",format=raw,file=" + dir + "/b.img"));
        }
        // At most two ports, as run() reads back lpt1.out and lpt2.out.
        for (int p = 0; p < spec.printers && p < 2; ++p) {
            args.push_back("-parallel");
            args.push_back("file:" + dir + "/lpt" + std::to_string(p + 1) + ".out");
        }
        // The pointers lead into the strings of `args`, which must not change or go away before
        // execv. The list is built before the fork, leaving the child little to do.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = dir + "/qemu.log";
        pid_ = fork();
        if (pid_ == 0) {
            // QEMU's output and errors go to a file that run() adds to the log once QEMU has
            // ended.
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            execv(argv[0], argv.data());
            // Reached when execv failed. _exit leaves out the exit handlers and stdio buffers
            // copied from the parent. The parent gets no direct word of it: connect_qmp finds no
            // socket and gives up after its ten seconds.
            _exit(126);
        }
        connect_qmp();
    }

    // Ends QEMU and reaps it, so that once this returns nothing writes to the run's files any
    // more.
    ~Machine() {
        if (fd_ >= 0) {
            if (pid_ > 0) send(command("quit"));
            close(fd_);
        }
        // After a failed fork the id is -1, which waitpid would take as any child and kill as
        // every process it may signal.
        if (pid_ <= 0) return;
        // QEMU quits within moments of being told; a hung one is killed.
        const auto until = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        // With WNOHANG the result is 0 while QEMU still runs; its id, or -1 on an error, ends the
        // loop.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                kill(pid_, SIGKILL);
                // Even a killed process has to be waited for, or it would stay behind as a zombie.
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool late() const { return Clock::now() > deadline_; }

    // Sends a QMP command; its reply, events skipped. Null on a lost socket.
    json send(const json& command) {
        // The newline ends the command; dump() puts none inside, since JSON escapes those in
        // strings.
        std::string line = command.dump() + "\n";
        if (fd_ < 0 || write(fd_, line.data(), line.size()) != ssize_t(line.size())) return nullptr;
        // Events may arrive at any moment, also between a command and its reply. As one command is
        // sent at a time, the first object that is no event answers it.
        for (;;) {
            std::string text = read_line();
            if (text.empty()) return nullptr;
            // With exceptions turned off, bad text gives a discarded value, which is no object and
            // is caught by the next test.
            json reply = json::parse(text, nullptr, false);
            if (!reply.is_object()) {
                log_ += "QMP line that is no JSON object: " + text + "\n";
                return nullptr;
            }
            if (!reply.contains("event")) return reply;
        }
    }

    // QEMU itself writes the guest's physical memory to a file, which is then read back. The file
    // is reused by each call. Any failure, a short file included, gives an empty string, so
    // callers check the size.
    std::string memory(uint32_t address, size_t size) {
        const std::string file = dir_ + "/mem.bin";
        const json reply =
            send(command("pmemsave", {{"val", address}, {"size", size}, {"filename", file}}));
        if (!done(reply)) {
            // A socket that closed has been logged by read_line already.
            if (fd_ >= 0) log_ += "pmemsave: " + reply.dump() + "\n";
            return "";
        }
        std::string bytes = qt::read_file(file);
        return bytes.size() == size ? bytes : "";
    }

    // -1 is outside the range of a byte, so a failed read can't be taken for a stored 0.
    int byte(uint32_t address) {
        std::string b = memory(address, 1);
        return b.size() == 1 ? uint8_t(b[0]) : -1;
    }

    // Low byte first, as the PC stores words: bytes 78h 03h give 0378h. A failed read gives 0.
    uint16_t word(uint32_t address) {
        std::string b = memory(address, 2);
        return b.size() == 2 ? uint16_t(uint8_t(b[0]) | (uint8_t(b[1]) << 8)) : 0;
    }

    // Polls `ready` until it holds; false when the run's time is up.
    template <class Ready>
    bool wait_for(Ready ready) {
        for (;;) {
            // Tested before the time, so the condition is looked at once even when the run is
            // already late.
            if (ready()) return true;
            // A lost socket ends the wait at once, since no later read of memory could succeed.
            if (late() || fd_ < 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }

   private:
    // On failure fd_ stays or becomes -1. The constructor does not throw: send() then gives null,
    // wait_for() false, and the log tells why.
    void connect_qmp() {
        const std::string path = dir_ + "/qmp.sock";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path and its final NUL must fit into sun_path, a short fixed array, so a long
        // temporary directory name can fail here.
        if (path.size() >= sizeof addr.sun_path) {
            log_ += "QMP socket path too long\n";
            return;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const auto until = Clock::now() + std::chrono::seconds(10);
        // QEMU was forked a moment ago and makes its socket in its own time; until then connect
        // fails and is tried again with a new socket. This limit of ten seconds is apart from the
        // run's deadline.
        while (Clock::now() < until) {
            // Close-on-exec keeps the descriptor out of programs started later.
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                fd_ = fd;
                break;
            }
            close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd_ < 0) {
            log_ += "no QMP socket\n";
            return;
        }
        // QEMU speaks first on a new connection; the greeting must be taken off before the first
        // reply is read.
        const std::string greeting = read_line();
        if (!json::parse(greeting, nullptr, false).contains("QMP")) {
            log_ += "QMP greeting missing: " + greeting + "\n";
            close(fd_);
            fd_ = -1;
            return;
        }
        // QMP accepts no other command until the capabilities have been negotiated.
        send(command("qmp_capabilities"));
    }

    std::string read_line() {
        for (;;) {
            // One read may bring several lines or part of one. What follows the newline stays in
            // buffer_ for the next call, and a partial line waits there for its rest.
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            // A signal interrupted the read before any data came; the socket is still good.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Said in the run's log, which a failing test shows.
                log_ += n == 0
                            ? std::string("QMP socket closed by QEMU\n")
                            : "QMP socket read failed: " + std::string(std::strerror(errno)) + "\n";
                close(fd_);
                // Marks the machine as lost for send() and wait_for(), which test it before doing
                // anything slow.
                fd_ = -1;
                return "";
            }
            buffer_.append(buf, size_t(n));
        }
    }

    std::string dir_;
    // This is the log of the Run being filled, so that Run must outlive the machine.
    std::string& log_;
    Clock::time_point deadline_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// Reads mode, cursor and printer ports from the BIOS data area at 400h, then the characters and
// attributes from video memory.
qt::Dump take_screen(Machine& m, Run& r, const std::string& label) {
    qt::Dump d;
    d.label = label;
    std::string bda = m.memory(0x400, 0x100);
    // When the data area can't be read, the dump has just its label, and no printer words are
    // added.
    if (bda.size() != 0x100) return d;
    auto w = [&](size_t at) { return uint16_t(uint8_t(bda[at]) | (uint8_t(bda[at + 1]) << 8)); };
    d.mode = uint8_t(bda[0x49]);
    d.cur_col = uint8_t(bda[0x50]);
    d.cur_row = uint8_t(bda[0x51]);
    d.shape = w(0x60);
    // Mode 7 is monochrome text at B0000h, the other text modes are at B8000h. 80 columns by 25
    // rows at two bytes a cell make 4000 bytes.
    std::string cells = m.memory(d.mode == 7 ? 0xB0000 : 0xB8000, 4000);
    if (cells.size() == 4000)
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                // Character first, attribute after it: row 1, column 2 is cell 82, so bytes 164
                // and 165.
                d.ch[row][col] = uint8_t(cells[size_t(row * 80 + col) * 2]);
                d.attr[row][col] = uint8_t(cells[size_t(row * 80 + col) * 2 + 1]);
            }
    // One word per dump, the one taken at the end included, so the entries run parallel to
    // `screens` as long as the data area was read each time.
    r.lpt1.push_back(w(0x08));
    r.lpt2.push_back(w(0x0A));
    return d;
}

// The screen's rows, blanks at their ends left out, for a failure's log.
std::string screen_text(Machine& m) {
    std::string cells = m.memory(0xB8000, 4000), out;
    for (size_t row = 0; row < 25 && cells.size() == 4000; ++row) {
        std::string line;
        for (size_t col = 0; col < 80; ++col) {
            const char c = cells[(row * 80 + col) * 2];
            line += c >= 32 && c < 127 ? c : '.';
        }
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += "  |" + line + "\n";
    }
    return out;
}

// The rows are joined without a break, so a text that wraps from column 80 to the next row is
// found too. An unreadable screen holds no text, and the wait goes on.
bool screen_has(Machine& m, const std::string& text) {
    std::string cells = m.memory(0xB8000, 4000);
    std::string chars;
    for (size_t i = 0; i < cells.size(); i += 2) chars += cells[i];
    return chars.find(text) != std::string::npos;
}

// Types a key script: each key once there is room in the keyboard buffer;
// at a snap mark, waits until every key was taken and the program polls
// the keyboard again, then takes the screen.
bool type_keys(Machine& m, Run& r, const std::string& script, int& typed) {
    std::vector<uint16_t> words;
    std::string error;
    // The whole script is parsed before the first key is sent, so a bad one types nothing.
    if (!pc::parse_key_script(script, error, words)) {
        r.log += "bad key script: " + error + "\n";
        return false;
    }
    // Keys go to the command once it waits for its first one.
    if (typed == 0 && !words.empty() && !m.wait_for([&] { return m.word(ICA + 2) != 0; })) {
        r.log += "the command never read the keyboard\n";
        return false;
    }
    // `typed` less QFD's count of keys taken is what still waits in the buffer. With 10 typed and
    // 5 taken, 5 wait and the next key may go; with 4 taken, 6 wait and it is held back. The
    // 16-bit casts keep this right when the guest's counter wraps.
    for (uint16_t w : words) {
        if (w == SNAP_WORD || w == BREAK_WORD) {
            // Ctrl+Break empties the buffer: every key before it goes first.
            if (!m.wait_for([&] { return m.word(ICA) == uint16_t(typed); })) {
                r.log +=
                    "keys not taken before snap " + std::to_string(r.screens.size() + 1) + "\n";
                return false;
            }
            if (w == SNAP_WORD) {
                // All keys being taken does not mean the last one was acted on. A poll counted
                // after this moment shows that the program came back for more.
                const uint16_t polls = m.word(ICA + 2);
                if (!m.wait_for([&] { return m.word(ICA + 2) != polls; })) {
                    r.log +=
                        "no wait for a key at snap " + std::to_string(r.screens.size() + 1) + "\n";
                    return false;
                }
                r.screens.push_back(
                    take_screen(m, r, "snap " + std::to_string(r.screens.size() + 1)));
                continue;
            }
        } else if (!m.wait_for([&] { return int(uint16_t(typed - m.word(ICA))) < AHEAD; })) {
            r.log += "keys not taken\n";
            return false;
        }
        const json reply = m.send(send_key(w));
        if (!done(reply)) {
            r.log += "send-key: " + reply.dump() + "\n";
            return false;
        }
        // Ctrl+Break counts as well, since it too leaves a key word for the program to read.
        ++typed;
        // Ctrl+Break empties the buffer: the keys after it wait until the
        // program has read its key word, or has ended: a kernel may act on
        // the break its INT 1Bh handler noted, the key word left unread.
        if (w == BREAK_WORD &&
            !m.wait_for([&] { return m.word(ICA) == uint16_t(typed) || m.byte(ICA + 7) == 1; })) {
            r.log += "Ctrl+Break not read\n";
            return false;
        }
    }
    return true;
}

// These must match the ids given to the drives on QEMU's command line. Anything but "B" means
// drive A.
std::string drive_id(const std::string& drive) {
    return drive == "B" ? "fdb" : "fda";
}

std::string image_of(const std::string& dir, const std::string& drive) {
    return dir + (drive == "B" ? "/b.img" : "/a.img");
}

// Copies `bytes` to the diskette image as NAME.
bool put(const std::string& img, const std::string& dir, const std::string& name,
         const std::string& bytes, std::string& log) {
    // mcopy copies from a file, so the bytes first go to the run's directory. The "::" stands for
    // the diskette image named by -i, and -o overwrites without asking.
    qt::write_file(dir + "/put-" + name, bytes);
    return shell("mcopy -o -i " + quoted(img) + " " + quoted(dir + "/put-" + name) + " " +
                     quoted("::" + name),
                 log) == 0;
}

// Stops at the first step that fails, having logged why; run() then adds the screen to the log.
bool do_steps(Machine& m, Run& r, const Spec& spec, const std::string& dir) {
    // QFD is resident and the command polls the keyboard: typing may begin.
    if (!m.wait_for([&] { return m.memory(ICA + 4, 2) == "QF"; })) {
        r.log += "QFD never started\n";
        return false;
    }
    // Kept across the steps, because QFD's counters run on through the whole session and do not
    // restart with each key script.
    int typed = 0;
    for (const Step& s : spec.steps) {
        json reply;
        switch (s.kind) {
            case Step::KEYS:
                if (!type_keys(m, r, s.text, typed)) return false;
                break;
            case Step::WAIT_TEXT:
                if (!m.wait_for([&] { return screen_has(m, s.text); })) {
                    r.log += "never on the screen: " + s.text + "\n";
                    return false;
                }
                break;
            case Step::EJECT:
                // Force opens the drive even if the guest has locked it.
                reply = m.send(command("eject", {{"device", drive_id(s.text)}, {"force", true}}));
                break;
            case Step::PAUSE:
                // The text must be a number, or stoi throws. The pause does not look at the
                // deadline; the next wait does.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(s.text)));
                break;
            case Step::INSERT:
                // The same image file goes back in, with what the guest wrote to it. For drive B
                // it exists only if the spec has b_files.
                reply =
                    m.send(command("blockdev-change-medium", {{"device", drive_id(s.text)},
                                                              {"filename", image_of(dir, s.text)},
                                                              {"format", "raw"},
                                                              {"read-only-mode", "read-write"}}));
                break;
        }
        // The other kinds leave `reply` null, which done() would take for a failure.
        if ((s.kind == Step::EJECT || s.kind == Step::INSERT) && !done(reply)) {
            r.log += "QMP: " + reply.dump() + "\n";
            return false;
        }
    }
    return true;
}

// The image and the name on it of "NAME" (on A:) or "B:NAME".
std::pair<std::string, std::string> on_image(const std::string& dir, const std::string& name) {
    // Searching backwards from position 0 tests for a prefix: "B:OUT.TXT" gives b.img and
    // "::OUT.TXT".
    if (name.rfind("B:", 0) == 0) return {image_of(dir, "B"), "::" + name.substr(2)};
    return {image_of(dir, "A"), "::" + name};
}

}  // namespace

// An empty file and a missing one both give ""; has() tells them apart.
std::string Run::file(const std::string& name) const {
    std::string output;
    const auto [img, inside] = on_image(dir->path, name);
    const std::string out = *dir / "out.bin";
    // Returning on failure matters because out.bin may still hold the file fetched by an earlier
    // call.
    if (shell("mcopy -n -o -i " + quoted(img) + " " + quoted(inside) + " " + quoted(out), output) !=
        0)
        return "";
    return qt::read_file(out);
}

bool Run::has(const std::string& name) const {
    std::string output;
    const auto [img, inside] = on_image(dir->path, name);
    return shell("mdir -b -i " + quoted(img) + " " + quoted(inside), output) == 0;
}

std::vector<Kernel> kernels() {
    std::vector<Kernel> all;
    // The configured name alone decides; setting the environment variable changes a kernel's image
    // but does not add the kernel to this list.
    for (const Kernel& k : {FREEDOS, MSDOS})
        if (k.configured[0]) all.push_back(k);
    return all;
}

bool available(const Kernel& kernel, std::string& why) {
    const std::string image = image_path(kernel);
    if (!qt::file_exists(image)) {
        why = std::string(kernel.variable) + " names no file: " + image;
        return false;
    }
    // execv takes the path as it stands and does not search PATH, so this checks the very file
    // that will be started.
    if (access(QUARLO_QEMU, X_OK) != 0) {
        why = "no QEMU at " QUARLO_QEMU;
        return false;
    }
    return dostest::programs_built(PROGRAMS, why);
}

// When the preparation fails, the early returns leave `ended` false and `status` -1, with the
// tool's output in the log.
Run run(const Spec& spec) {
    Run r;
    // Shared, so the directory lasts as long as any copy of the Run, and file() and has() work
    // after this returns.
    r.dir = std::make_shared<qt::TempDir>();
    const std::string dir = r.dir->path;
    const std::string img = image_of(dir, "A"), b_img = image_of(dir, "B");
    // The guest boots and writes to a copy; the kernel's own diskette is just read.
    qt::write_file(img, qt::read_file(image_path(*spec.kernel)));
    std::string copies;
    for (const char* p : PROGRAMS) {
        qt::write_file(dir + "/" + p, qt::read_file(std::string(QUARLO_DOS_DIR) + "/" + p));
        copies += " " + quoted(dir + "/" + p);
    }
    // The spec's files go on first, so the programs and AUTOEXEC.BAT replace any of the same name.
    for (const auto& [name, bytes] : spec.files)
        if (!put(img, dir, name, bytes, r.log)) return r;
    if (!spec.b_files.empty()) {
        // -C creates the image file, here a 1440 KB diskette.
        if (shell("mformat -C -i " + quoted(b_img) + " -f 1440 ::", r.log) != 0) return r;
        for (const auto& [name, bytes] : spec.b_files)
            if (!put(b_img, dir, name, bytes, r.log)) return r;
    }
    qt::write_file(dir + "/AUTOEXEC.BAT", autoexec(spec));
    if (shell("mcopy -o -i " + quoted(img) + copies + " " + quoted(dir + "/AUTOEXEC.BAT") + " ::",
              r.log) != 0)
        return r;
    {
        // The inner block ends QEMU through the destructor before its log and the printer files
        // are read below.
        Machine m(spec, dir, r.log);
        // The byte after the stored errorlevel turns 1 when the batch file has reported its code,
        // so the status is read after that.
        if (do_steps(m, r, spec, dir) && m.wait_for([&] { return m.byte(ICA + 7) == 1; })) {
            r.ended = true;
            r.status = m.byte(ICA + 6);
            // The batch file reports 4 for anything from 4 to 254, so the true code is unknown.
            if (r.status == 4) r.status = -1;
        } else {
            r.log += "the run did not end; the screen:\n" + screen_text(m);
        }
        // Taken whether the run ended or not, so the last entry of `screens` is the final one and
        // not a snap.
        r.screens.push_back(take_screen(m, r, "end"));
    }
    r.log += qt::read_file(dir + "/qemu.log");
    // A port that was not attached has no file, and its text stays empty.
    for (int p = 0; p < 2; ++p)
        if (qt::file_exists(dir + "/lpt" + std::to_string(p + 1) + ".out"))
            r.printed[p] = qt::read_file(dir + "/lpt" + std::to_string(p + 1) + ".out");
    return r;
}

}  // namespace freedos
