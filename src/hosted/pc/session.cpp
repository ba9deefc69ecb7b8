// The session's host side: the login shell, the user, root-only files and
// the record of entries run.
#include "pc/session.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
std::string others_may_change(const std::string& path, const struct stat& st) {
    if (st.st_uid != 0) return path + " belongs to user " + std::to_string(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    // Entries of a sticky folder are renamed or removed by their owners only.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {};
    return path + " is writable by others";
}

}  // namespace

std::string root_only_reason(const std::string& path) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return path + ": " + std::strerror(errno);
    std::string at = real;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return at + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return at + " is not a regular file";
    if (std::string why = others_may_change(at, st); !why.empty()) return why;
    if (::getuid() != 0 && ::access(at.c_str(), W_OK) == 0) return at + " is writable by you";
    while (at != "/") {
        const size_t slash = at.rfind('/');
        at = slash == 0 ? "/" : at.substr(0, slash);
        if (::stat(at.c_str(), &st) != 0) return at + ": " + std::strerror(errno);
        if (std::string why = others_may_change(at, st); !why.empty()) return why;
    }
    return {};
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
