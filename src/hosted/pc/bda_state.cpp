// The printer table of the BIOS data area (LPT1 and LPT2 words), kept between
// programs until the host restarts.
//
// The state lives in one small text file, "printers", in a folder of the
// user's: [state] dir, else $XDG_RUNTIME_DIR/quarlodeck, else /tmp/quarlodeck-<uid>.
// The folder must belong to the user and be writable by nobody else; /tmp's
// must not be a symbolic link. The file names the host's boot, so a restart
// starts from the power-on table:
//     lpt1=0378
//     lpt2=0278
//     boot=<contents of /proc/sys/kernel/random/boot_id>
// Anything else in the file (or a file from another boot) is ignored. The
// file is only ever replaced whole by rename.
//
// A program takes the table when it first reads or writes one of the two
// words: it then holds an exclusive flock on "printers.lock" and reads the
// file; it keeps the lock until it ends, starts a child or opens the
// printer, and writes the file back (only if it changed the words) before it
// lets go. So the whole read-modify-write of one program is never
// interleaved with another's, and no program holds the lock while it waits
// on anything but itself. A program that finds the lock held says so after
// a second and gives up after five.
#include "pc/bda_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/settings.h"

namespace pc {
namespace {

constexpr char STATE_FILE[] = "printers";
constexpr char LOCK_FILE[] = "printers.lock";
constexpr char BOOT_ID_FILE[] = "/proc/sys/kernel/random/boot_id";
constexpr size_t BOOT_ID_MAX = 64;
constexpr size_t STATE_MAX = 128;
constexpr double LOCK_NOTICE_S = 1;
constexpr double LOCK_LIMIT_S = 5;

struct State {
    bool loaded = false;
    bool keep = false;                 // false: the folder is unusable, nothing is kept
    bool tmp_folder = false;           // the /tmp fallback: refuse a symbolic link
    bool taken = false;                // the words were read from the kept table
    bool lost = false;                 // a change of this program could not be kept
    int folder_fd = -1, lock_fd = -1;  // held while taken, when kept
    std::string folder;
    char boot[BOOT_ID_MAX + 1] = "unknown";
    uint16_t lpt1 = 0, lpt2 = 0;  // the words as taken (or last saved)
};
State state;

void say(const char* a, const char* b = "", const char* c = "", const char* d = "") {
    for (const char* part : {"quarlodeck: ", a, b, c, d, "\n"})
        if (!write_all(STDERR_FILENO, part, std::strlen(part))) return;
}

void read_boot_id(char* out) {
    int fd = ::open(BOOT_ID_FILE, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[BOOT_ID_MAX + 1];
    ssize_t n = ::read(fd, buf, BOOT_ID_MAX);
    ::close(fd);
    if (n <= 0) return;
    size_t len = 0;
    while (len < static_cast<size_t>(n) &&
           (std::isxdigit(static_cast<unsigned char>(buf[len])) || buf[len] == '-'))
        len++;
    if (len == 0) return;
    std::memcpy(out, buf, len);
    out[len] = '\0';
}

std::string folder_path(bool& tmp_folder) {
    tmp_folder = false;
    const std::string& configured = settings().state_dir;
    if (!configured.empty()) return configured;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/quarlodeck";
    tmp_folder = true;
    return "/tmp/quarlodeck-" + std::to_string(::geteuid());
}

void refuse_folder(const char* why) {
    say("state folder ", state.folder.c_str(), why, "; the printer table is not kept");
    state.keep = false;
}

// Opens the state folder, creating it (mode 0700) when `create` is set.
// Returns -1 when it is missing or unusable; an unsafe folder turns keeping
// off for the rest of the run.
int open_folder(bool create) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (state.tmp_folder ? O_NOFOLLOW : 0);
    const char* path = state.folder.c_str();
    int fd = ::open(path, flags);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdir(path, 0700) != 0 && errno != EEXIST) {
            say("cannot create state folder ", path, ": ", std::strerror(errno));
            return -1;
        }
        fd = ::open(path, flags);
    }
    if (fd < 0) {
        if (errno == ENOENT && !create) return -1;
        if (errno == ELOOP || errno == ENOTDIR)
            refuse_folder(" is not a folder (or is a symbolic link)");
        else
            say("cannot open state folder ", path, ": ", std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        refuse_folder(" does not belong to this user");
        return -1;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        ::close(fd);
        refuse_folder(" can be written by other users");
        return -1;
    }
    return fd;
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Matches "<key>=XXXX\n" at `p`; advances past it.
bool parse_word(const char*& p, const char* end, const char* key, uint16_t& value) {
    size_t key_len = std::strlen(key);
    if (static_cast<size_t>(end - p) < key_len + 6) return false;
    if (std::memcmp(p, key, key_len) != 0 || p[key_len] != '=') return false;
    p += key_len + 1;
    unsigned word = 0;
    for (int i = 0; i < 4; i++) {
        int digit = hex_digit(*p++);
        if (digit < 0) return false;
        word = word << 4 | static_cast<unsigned>(digit);
    }
    value = static_cast<uint16_t>(word);
    return *p++ == '\n';
}

// Formats the state file for the words.
size_t format_state(char* out, uint16_t lpt1, uint16_t lpt2) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    size_t n = 0;
    for (auto [key, word] : {std::pair{"lpt1=", lpt1}, std::pair{"lpt2=", lpt2}}) {
        std::memcpy(out + n, key, 5);
        n += 5;
        for (int shift = 12; shift >= 0; shift -= 4) out[n++] = HEX[(word >> shift) & 0xF];
        out[n++] = '\n';
    }
    size_t boot_len = std::strlen(state.boot);
    std::memcpy(out + n, "boot=", 5);
    n += 5;
    std::memcpy(out + n, state.boot, boot_len);
    n += boot_len;
    out[n++] = '\n';
    return n;
}

// Reads the kept words; false when there are none for this boot.
bool read_state(int folder, uint16_t& lpt1, uint16_t& lpt2) {
    int fd = ::openat(folder, STATE_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char buf[STATE_MAX + 1];
    ssize_t got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size <= static_cast<off_t>(STATE_MAX)) {
        while (got <= static_cast<ssize_t>(STATE_MAX)) {
            const ssize_t n = again_after_signal(
                [&] { return ::read(fd, buf + got, STATE_MAX + 1 - static_cast<size_t>(got)); });
            if (n <= 0) break;
            got += n;
        }
    }
    ::close(fd);
    if (got <= 0 || got > static_cast<ssize_t>(STATE_MAX)) return false;
    const char* p = buf;
    const char* end = buf + got;
    uint16_t word1, word2;
    if (!parse_word(p, end, "lpt1", word1) || !parse_word(p, end, "lpt2", word2)) return false;
    // The rest must be exactly this boot's line.
    size_t boot_len = std::strlen(state.boot);
    if (static_cast<size_t>(end - p) != boot_len + 6 || std::memcmp(p, "boot=", 5) != 0 ||
        std::memcmp(p + 5, state.boot, boot_len) != 0 || p[5 + boot_len] != '\n')
        return false;
    lpt1 = word1;
    lpt2 = word2;
    return true;
}

// Replaces the state file with the words (under the lock held by the caller).
bool replace_state(int folder, uint16_t lpt1, uint16_t lpt2) {
    char temp[48] = "printers.tmp.";
    size_t at = std::strlen(temp);
    char digits[24];
    size_t count = 0;
    for (unsigned long pid = static_cast<unsigned long>(::getpid()); pid > 0 || count == 0;
         pid /= 10)
        digits[count++] = static_cast<char>('0' + pid % 10);
    while (count > 0) temp[at++] = digits[--count];
    temp[at] = '\0';

    ::unlinkat(folder, temp, 0);
    int fd = ::openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char text[STATE_MAX];
    size_t len = format_state(text, lpt1, lpt2);
    bool ok = write_all(fd, text, len) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::renameat(folder, temp, folder, STATE_FILE) == 0;
    if (!ok) {
        int saved = errno;
        ::unlinkat(folder, temp, 0);
        errno = saved;
        return false;
    }
    ::fsync(folder);
    return true;
}

double seconds_since(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Takes the lock on `lock`. Another program holds it only for a moment, so
// a wait is said after LOCK_NOTICE_S and given up after LOCK_LIMIT_S (exit
// code 1): the holder is stopped or hung. Polls, sleeping a little longer
// each time, up to 50 ms.
int wait_for_lock(int lock) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const std::string held = state.folder + "/" + LOCK_FILE;
    bool said = false;
    long pause_ns = 1000000;
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        const double waited = seconds_since(start);
        if (waited >= LOCK_LIMIT_S) {
            say("gave up waiting for the printer table: ", held.c_str(),
                " is held by a program that does not let it go (stopped?)");
            std::exit(1);
        }
        if (waited >= LOCK_NOTICE_S && !said) {
            say("waiting for the printer table: another program holds ", state.folder.c_str(), "/",
                LOCK_FILE);
            said = true;
        }
        timespec pause{0, pause_ns};
        ::nanosleep(&pause, nullptr);
        pause_ns = pause_ns * 2 > 50000000 ? 50000000 : pause_ns * 2;
    }
}

void let_go() {
    if (state.lock_fd >= 0) ::close(state.lock_fd);
    if (state.folder_fd >= 0) ::close(state.folder_fd);
    state.lock_fd = state.folder_fd = -1;
    state.taken = false;
}

}  // namespace

void bda_state_load() {
    let_go();
    state.lost = false;
    state.boot[0] = '\0';  // read when the table is taken
    state.folder = folder_path(state.tmp_folder);
    state.keep = true;
    poke(BDA_SEGMENT, BDA_LPT3, 0);
    state.loaded = true;
}

void bda_printers_take() {
    if (!state.loaded || state.taken) return;
    state.taken = true;
    if (!state.boot[0]) {
        std::strcpy(state.boot, "unknown");
        read_boot_id(state.boot);
    }
    uint16_t lpt1 = LPT1_PORT, lpt2 = LPT2_PORT;
    int folder = state.keep ? open_folder(true) : -1;
    if (folder >= 0) {
        int lock = ::openat(folder, LOCK_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int locked = lock >= 0 ? wait_for_lock(lock) : -1;
        if (locked != 0) {
            say("cannot lock ", state.folder.c_str(), "/", LOCK_FILE);
            if (lock >= 0) ::close(lock);
            ::close(folder);
        } else {
            read_state(folder, lpt1, lpt2);
            state.folder_fd = folder;
            state.lock_fd = lock;
        }
    }
    poke(BDA_SEGMENT, BDA_LPT1, lpt1);
    poke(BDA_SEGMENT, BDA_LPT2, lpt2);
    state.lpt1 = lpt1;
    state.lpt2 = lpt2;
}

bool bda_state_save_if_changed() {
    if (!state.loaded || !state.taken) return true;
    uint16_t lpt1 = peek(BDA_SEGMENT, BDA_LPT1);
    uint16_t lpt2 = peek(BDA_SEGMENT, BDA_LPT2);
    bool kept = true;
    if (lpt1 != state.lpt1 || lpt2 != state.lpt2) {
        if (state.lock_fd < 0) {
            // Why was said when the table was taken.
            kept = false;
            if (state.keep) say("the printer table is not kept");
        } else if (replace_state(state.folder_fd, lpt1, lpt2)) {
            state.lpt1 = lpt1;
            state.lpt2 = lpt2;
        } else {
            say("cannot write the printer table to ", state.folder.c_str(), ": ",
                std::strerror(errno));
            kept = false;
        }
    }
    let_go();
    if (!kept) state.lost = true;
    return !state.lost;
}

}  // namespace pc
