// The session's host side: the login shell, the user, root-only files and
// the record of entries run.
#include "pc/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pc {

bool login_shell(const char* argv0) {
    return argv0 != nullptr && argv0[0] == '-';
}

std::string user_name() {
    const uid_t uid = ::getuid();
    // getpwuid's buffer is the library's; the name is copied out at once.
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && pw->pw_name[0]) return pw->pw_name;
    return "uid " + std::to_string(uid);
}

namespace {

// Why the file or folder `st` describes could be changed by another than
// root, or "".
std::string others_may_change(const std::string& path, const struct stat& st, bool sticky_ok) {
    if (st.st_uid != 0) return path + " belongs to user " + std::to_string(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    // Entries of a sticky folder are renamed or removed by their owners only.
    if (sticky_ok && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {};
    return path + " is writable by others";
}

}  // namespace

std::string root_only_reason(const std::string& path, bool sticky_ok) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return path + ": " + std::strerror(errno);
    std::string at = real;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return at + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return at + " is not a regular file";
    if (std::string why = others_may_change(at, st, sticky_ok); !why.empty()) return why;
    if (::getuid() != 0 && ::access(at.c_str(), W_OK) == 0) return at + " is writable by you";
    while (at != "/") {
        const size_t slash = at.rfind('/');
        at = slash == 0 ? "/" : at.substr(0, slash);
        if (::stat(at.c_str(), &st) != 0) return at + ": " + std::strerror(errno);
        if (std::string why = others_may_change(at, st, sticky_ok); !why.empty()) return why;
    }
    return {};
}

namespace {

// The processes of our group but ourselves that we may signal, from /proc.
std::vector<pid_t> group_members() {
    std::vector<pid_t> members;
    const pid_t self = ::getpid(), group = ::getpgrp();
    DIR* d = ::opendir("/proc");
    if (!d) return members;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == self) continue;
        char path[64], stat[512];
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t got = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (got <= 0) continue;
        stat[got] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        const char* after = std::strrchr(stat, ')');
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (!after || std::sscanf(after + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z' && ::kill(pid, 0) == 0) members.push_back(pid);
    }
    ::closedir(d);
    return members;
}

// Reaps children that have ended meanwhile, so that they leave the group.
void reap_ended() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool group_empty_within(int ms) {
    for (int waited = 0;; waited += 20) {
        reap_ended();
        if (group_members().empty()) return true;
        if (waited >= ms) return false;
        ::usleep(20000);
    }
}

}  // namespace

std::string end_own_group() {
    constexpr int WAIT_MS = 1000;  // for each of SIGHUP and SIGTERM
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    reap_ended();
    if (group_members().empty()) return {};
    ::kill(0, SIGHUP);
    ::kill(0, SIGCONT);  // a stopped member takes its signals now
    if (group_empty_within(WAIT_MS)) return "SIGHUP";
    ::kill(0, SIGTERM);
    if (group_empty_within(WAIT_MS)) return "SIGHUP, SIGTERM";
    for (pid_t pid : group_members()) ::kill(pid, SIGKILL);
    group_empty_within(WAIT_MS);
    return "SIGHUP, SIGTERM, SIGKILL";
}

std::string run_record(std::string_view user, char letter, std::string_view desc,
                       std::optional<int> status) {
    std::string quoted = "\"";
    for (char ch : desc) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            quoted += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            quoted += hex;
        }
    }
    quoted += '"';
    std::string line =
        "user " + std::string(user) + " entry " + std::string(1, letter) + " " + quoted;
    if (!status) return line + " started";
    if (*status < 0) return line + " could not start";
    return line + " ended with exit status " + std::to_string(*status);
}

}  // namespace pc
