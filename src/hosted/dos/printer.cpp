// The printer device "prn": LPT1's port word selects the printer the machine
// settings name for that port. A destination is a device, a file or pipe of
// the user's own (appended to; a missing file is created with mode 0600) or
// "|command", a pipe into /bin/sh -c command.
#include "dos/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dos/child.h"
#include "dos/dos_internal.h"
#include "pc/bda_state.h"
#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/settings.h"

namespace dos {
namespace {

constexpr char SPOOLER[] = "|lp -o raw";

// Descriptors that feed a command, with the child to wait for.
struct Spooled {
    int fd;
    pid_t pid;
};
std::vector<Spooled> spooled;
// SIGPIPE is ignored while a pipe is open, so that a command that stops
// reading turns into a failed write instead of ending the program.
struct sigaction saved_sigpipe;
bool sigpipe_saved = false;

std::string hex_port(uint16_t port) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04Xh", static_cast<unsigned>(port));
    return buf;
}

// The destination when the settings name none for the port.
std::string default_destination(const char* device) {
    struct stat st;
    if (::stat(device, &st) == 0 && S_ISCHR(st.st_mode) && ::access(device, W_OK) == 0)
        return device;
    if (std::string lp; find_on_path("lp", lp)) return SPOOLER;
    return {};
}

// Whether the folder holding `path` belongs to the user or root and no one
// else may write it, so that no other user can put a link there.
bool link_folder_safe(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Clears O_NONBLOCK, which served only to keep the open from stalling.
int blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int open_path(const std::string& path, std::string& error) {
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        // Another program made the file in between: append to it.
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags | O_NOFOLLOW);
    }
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link is followed only from a folder no other user may
        // change (/dev/stdout, a link of the user's own), never from a
        // shared one such as /tmp.
        if (!link_folder_safe(path)) {
            error = path + ": a symbolic link in a folder other users may write";
            return -1;
        }
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISCHR(st.st_mode))
        return blocking(fd);
    else
        printer_file_usable(st, ::geteuid(), why);
    if (why.empty()) return blocking(fd);
    ::close(fd);
    error = path + ": " + why;
    return -1;
}

int open_command(const std::string& command, std::string& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return -1;
    }
    std::string shell = "/bin/sh", dash_c = "-c", text = command;
    char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
    ChildFailure failure;
    const pid_t pid = start_child(argv, {nullptr, ends[0]}, failure);
    ::close(ends[0]);
    if (pid < 0) {
        error = (failure.step == ChildStep::Fork ? "fork: " : shell + ": ") +
                std::strerror(failure.err);
        ::close(ends[1]);
        return -1;
    }
    if (spooled.empty()) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigpipe_saved = ::sigaction(SIGPIPE, &ignore, &saved_sigpipe) == 0;
    }
    spooled.push_back({ends[1], pid});
    return ends[1];
}

int open_destination(std::string& error) {
    pc::power_on();
    uint16_t port = peek(BDA_SEGMENT, BDA_LPT1);
    // The port is all the printer needs of the table: the lock goes before a
    // printer that may block, or a command that may itself use the table.
    pc::bda_state_save_if_changed();
    const pc::Settings& settings = pc::settings();
    std::string where = "LPT1 (port " + hex_port(port) + ")";
    std::string destination;
    if (port == LPT1_PORT) {
        destination = settings.lpt1_set ? settings.lpt1 : default_destination("/dev/lp0");
    } else if (port == LPT2_PORT) {
        destination = settings.lpt2_set ? settings.lpt2 : default_destination("/dev/lp1");
    } else {
        error = port == 0 ? "LPT1: no printer port" : where + ": no printer at this port";
        return -1;
    }
    if (destination.empty()) {
        error = where + ": no printer";
        return -1;
    }
    std::string reason;
    int fd;
    if (destination[0] == '|') {
        size_t start = destination.find_first_not_of(" \t", 1);
        if (start == std::string::npos) {
            error = where + ": empty printer command";
            return -1;
        }
        fd = open_command(destination.substr(start), reason);
    } else {
        fd = open_path(destination, reason);
    }
    if (fd < 0) error = where + ": " + reason;
    return fd;
}

}  // namespace

bool printer_file_usable(const struct stat& st, uid_t uid, std::string& why) {
    // A file another user owns or may write, or one with a second name, would
    // let that user read the labels or choose where they are written.
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        why = "not a file or a device";
    else if (st.st_uid != uid)
        why = "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = st.st_mode & S_IWOTH ? "writable by every user" : "writable by its group";
    else if (S_ISREG(st.st_mode) && st.st_nlink != 1)
        why = "a file with more than one name (a hard link)";
    else
        return true;
    return false;
}

int printer_open(std::string& error) {
    int fd = open_destination(error);
    // The program's own message says only that the open failed; the reason
    // goes to standard error.
    if (fd < 0) {
        std::string line = "quarlodeck: printer: " + error + "\n";
        pc::write_all(STDERR_FILENO, line.data(), line.size());
    }
    return fd;
}

int printer_close(int fd) {
    for (auto it = spooled.begin(); it != spooled.end(); ++it) {
        if (it->fd != fd) continue;
        pid_t pid = it->pid;
        spooled.erase(it);
        int result = ::close(fd) == 0 ? 0 : -1;
        if (wait_child(pid) != 0) {
            set_errno_error("printer command", EIO);  // no word of DOS's for it
            result = -1;
        }
        if (spooled.empty() && sigpipe_saved) {
            ::sigaction(SIGPIPE, &saved_sigpipe, nullptr);
            sigpipe_saved = false;
        }
        return result;
    }
    if (fd < 0) return -1;
    return ::close(fd) == 0 ? 0 : -1;
}

}  // namespace dos
