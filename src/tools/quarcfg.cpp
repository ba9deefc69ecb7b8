// quarcfg: makes a first menu configuration file and shows one as text.
//
//   quarcfg new FILE [TEXT]   create FILE (never over an existing one), empty
//                             or filled from TEXT ("-": standard input)
//   quarcfg show FILE         print the title and the sixteen entries
//
// The text form is the listing of tools/listing.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "config/config.h"
#include "dos/textmode.h"
#include "pc/hostio.h"
#include "tools/listing.h"

namespace {

constexpr size_t LISTING_MAX = 1 << 20;

int usage() {
    std::fputs(
        "usage: quarcfg new FILE [TEXT]   make a new menu file, empty or from TEXT (- for\n"
        "                                 standard input)\n"
        "       quarcfg show FILE         show a menu file as text\n"
        "TEXT holds \"*|disk title\" and \"A|description|command\" lines (A to P).\n",
        stderr);
    return 2;
}

int fail(const char* path, const char* what, int err = 0) {
    std::fprintf(stderr, "quarcfg: %s: %s%s%s\n", path, what, err ? ": " : "",
                 err ? std::strerror(err) : "");
    return 1;
}

// Opens `path` ("-": standard input) for reading; a menu file must be a
// regular file. Returns 0 or an errno value (EINVAL: not a regular file).
int open_input(const char* path, bool regular_only, int& fd) {
    const bool std_in = std::strcmp(path, "-") == 0;
    fd = std_in ? STDIN_FILENO
                : ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) return errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (regular_only && !S_ISREG(st.st_mode))
        err = EINVAL;
    if (err == 0 && regular_only) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (err != 0 && !std_in) ::close(fd);
    return err;
}

void close_input(const char* path, int fd) {
    if (std::strcmp(path, "-") != 0) ::close(fd);
}

// Reads at most `max` bytes of `path` ("-": standard input). Returns 0 or an
// errno value (EFBIG: too long).
int read_bounded(const char* path, size_t max, std::string& out) {
    int fd = -1;
    int err = open_input(path, false, fd);
    if (err != 0) return err;
    err = pc::read_at_most(fd, max, out);
    close_input(path, fd);
    return err;
}

// Reads up to a record's size; the count read, or -1 with errno set.
ssize_t read_chunk(int fd, char* buf) {
    size_t got = 0;
    while (got < size_t(CONFIG_SIZE)) {
        const ssize_t n = pc::again_after_signal(
            [&] { return ::read(fd, buf + got, size_t(CONFIG_SIZE) - got); });
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Reads the record as the programs load it: a record's size at a time
// through the text-mode rule, again only while all that was read were CRs.
// So every file they load shows, however long, and no more than a record is
// held. Returns 0 or an errno value (EINVAL: not a regular file).
int read_record(const char* path, MenuConfig& cfg) {
    int fd = -1;
    int err = open_input(path, true, fd);
    if (err != 0) return err;
    char chunk[CONFIG_SIZE];
    for (;;) {
        const ssize_t got = read_chunk(fd, chunk);
        if (got < 0) {
            err = errno;
            break;
        }
        bool only_cr = false;
        text_decode(chunk, size_t(got), reinterpret_cast<char*>(&cfg), &only_cr);
        if (got == 0 || !only_cr) break;
    }
    close_input(path, fd);
    return err;
}

// Writes `bytes` into a new file at `path`, made only where no file is: the
// last way, where the file system has neither a rename that never replaces
// nor hard links. A failure removes the file again. False with errno set.
bool write_new(const char* path, const char* bytes, size_t count) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    bool ok = pc::write_all(fd, bytes, count) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) ::unlink(path);
    errno = err;
    return ok;
}

// Gives the whole file at `temp` (holding `bytes`) the name `path` unless
// that name exists: a rename that never replaces, else a hard link where
// the file system knows no such rename, else a file made anew by that name.
// False with errno set.
bool give_name(const char* temp, const char* path, const char* bytes, size_t count) {
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temp, path) == 0) {
        ::unlink(temp);
        return true;
    }
    // FAT has no hard links; through FUSE it says EPERM.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    if (!write_new(path, bytes, count)) return false;
    ::unlink(temp);
    return true;
}

// Writes the record into a new file beside `path` and gives it that name
// only when whole, never over an existing file: a failure leaves no file.
int make(const char* path, const char* text_path) {
    static MenuConfig cfg;
    if (text_path) {
        std::string text;
        if (int err = read_bounded(text_path, LISTING_MAX, text); err != 0) {
            if (err == EFBIG) return fail(text_path, "a listing is at most 1 MB");
            return fail(text_path, "cannot read the listing", err);
        }
        std::string error;
        if (!listing_parse(text, cfg, error)) {
            std::fprintf(stderr, "quarcfg: %s: %s\n", text_path, error.c_str());
            return 1;
        }
    } else {
        cfg.marker[0] = '@';
    }
    struct stat st {};
    if (::lstat(path, &st) == 0) return fail(path, "exists already; it is never overwritten");

    std::string temp(path);
    const size_t slash = temp.rfind('/');
    temp.insert(slash == std::string::npos ? 0 : slash + 1, ".");
    temp += ".new." + std::to_string(::getpid());
    const char* bytes = reinterpret_cast<const char*>(&cfg);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(path, "cannot make it", errno);
    bool ok = pc::write_all(fd, bytes, CONFIG_SIZE);
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && !give_name(temp.c_str(), path, bytes, CONFIG_SIZE)) ok = false, err = errno;
    if (!ok) ::unlink(temp.c_str());
    if (!ok) {
        if (err == EEXIST) return fail(path, "exists already; it is never overwritten");
        return fail(path, "cannot write it; no file was made", err);
    }
    return 0;
}

int show(const char* path) {
    static MenuConfig cfg;
    if (int err = read_record(path, cfg); err != 0) {
        if (err == EINVAL) return fail(path, "not a regular file");
        return fail(path, "cannot read it", err);
    }
    if (!config_valid(&cfg)) return fail(path, "not a valid menu file (no marker at byte 1503)");
    const std::string text = listing_format(cfg);
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0) ok = false;
    int err = errno;
    if (std::fclose(stdout) != 0 && ok) ok = false, err = errno;
    if (!ok) return fail(path, "the listing could not be written whole", err);
    return 0;
}

void put_stdout(const char* text) {
    std::fputs(text, stdout);
}

}  // namespace

int main(int argc, char** argv) {
    static const CliHelp QUARCFG = {
        "quarcfg",
        "Usage: quarcfg new FILE [TEXT]   make a new menu file, empty or from TEXT\n"
        "       quarcfg show FILE         show a menu file as text\n"};
    if (cli_answer(argc, argv, QUARCFG, put_stdout)) return 0;
    // A file-size limit makes a write fail instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc >= 3 && std::strcmp(argv[1], "new") == 0 && argc <= 4)
        return make(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 3 && std::strcmp(argv[1], "show") == 0) return show(argv[2]);
    return usage();
}
