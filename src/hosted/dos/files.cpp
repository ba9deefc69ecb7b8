// Files: open without creating or truncating, read, write, seek, close,
// the printer device "prn", and a file rewritten whole through a new one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/printer.h"
#include "pc/hostio.h"

namespace dos {
namespace {

std::set<int> printer_handles;

// A new file that is to take the name `name` in the folder `dir_fd`.
struct Replacement {
    int dir_fd;
    std::string name, temp;
};
std::map<int, Replacement> replacements;

// Makes a new file of a name no file has, beside `name`; its descriptor,
// or -1.
int create_beside(int dir_fd, const std::string& name, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        const int fd = pc::again_after_signal([&] {
            return ::openat(dir_fd, temp.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the new file `fd` the mode, owner and group of `old`, and room
// for `size` bytes; false when it cannot be given all of them.
bool take_over(int fd, const struct stat& old, long size) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
    const off_t room = std::max(off_t(size), old.st_size);
    // A process that may not write a file that large could still rewrite
    // the old one in place.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(room) > limit.rlim_cur)
        return false;
    if (room > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, room) != 0)
        return errno == EOPNOTSUPP || errno == ENOSYS;
    return true;
}

// Appends the bytes of `from` past the length of `to` to `to`.
bool copy_rest(int from, int to) {
    off_t at = ::lseek(to, 0, SEEK_CUR);
    if (at < 0) return false;
    char buf[65536];
    for (;;) {
        const ssize_t n =
            pc::again_after_signal([&] { return ::pread(from, buf, sizeof buf, at); });
        if (n < 0) {
            set_errno_error("read", errno);
            return false;
        }
        if (n == 0) return true;
        if (dos_write(to, buf, size_t(n)) != n) return false;
        at += n;
    }
}

// Opens the host file `host` as dos_open does a file: a descriptor, or -1.
int open_host(const std::string& host, int mode) {
    int flags;
    switch (mode) {
        case DOS_READ:
            flags = O_RDONLY;
            break;
        case DOS_WRITE:
            flags = O_WRONLY;
            break;
        case DOS_READWRITE:
            flags = O_RDWR;
            break;
        default:
            set_error("invalid open mode");
            return -1;
    }
    // O_NONBLOCK keeps a FIFO from stalling the open; it is cleared again below.
    const int fd = pc::open_nonblocking(host.c_str(), flags);
    if (fd < 0) {
        set_errno_error(host, errno);
        return -1;
    }
    // What is read must be a regular file: a FIFO, a device or a folder
    // could stall a reader or feed it without end. Writing only may reach a
    // device.
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (mode != DOS_WRITE && !S_ISREG(st.st_mode))) {
        if (S_ISDIR(st.st_mode))
            set_errno_error(host, EISDIR);
        else
            set_error(host + ": not a regular file");
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {  // a regular file never blocks
        int fl = fcntl(fd, F_GETFL);
        if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

}  // namespace

void reset_files() {
    for (int fd : printer_handles) printer_close(fd);
    printer_handles.clear();
}

}  // namespace dos

using namespace dos;

int dos_open(const char* path, int mode) {
    boot();
    if (!path) return -1;
    if (dos_is_printer_name(path)) {
        if (mode != DOS_WRITE && mode != DOS_READWRITE) {
            set_error("the printer device is for writing only");
            return -1;
        }
        std::string error;
        int fd = printer_open(error);
        if (fd < 0) {
            set_error(error.empty() ? std::string("printer cannot be opened") : error);
            return -1;
        }
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        printer_handles.insert(fd);
        return fd;
    }
    if (mode != DOS_READ && mode != DOS_WRITE && mode != DOS_READWRITE) {
        set_error("invalid open mode");
        return -1;
    }
    std::string host;
    if (!host_path(path, host)) return -1;
    return open_host(host, mode);
}

int dos_open_shipped(const char* name) {
    boot();
    if (!name) return -1;
    // Only a bare name the current directory does not hold is looked for in
    // the share folder: one that is there but cannot be read stays unread.
    const bool bare = *name && !std::strpbrk(name, ":\\/") && !dos_is_printer_name(name);
    std::string here;
    struct stat st {};
    if (bare && host_path(name, here) && ::lstat(here.c_str(), &st) != 0 && errno == ENOENT) {
        if (const std::string share = share_folder(); !share.empty()) {
            const int fd = open_host(share + "/" + name, DOS_READ);
            if (fd >= 0) return fd;
        }
    }
    return dos_open(name, DOS_READ);
}

long dos_read(int handle, void* buf, size_t count) {
    if (handle < 0 || (!buf && count > 0)) return -1;
    if (count > size_t(SSIZE_MAX)) count = size_t(SSIZE_MAX);
    const ssize_t n = pc::again_after_signal([&] { return ::read(handle, buf, count); });
    return n >= 0 ? long(n) : -1;
}

long dos_write(int handle, const void* buf, size_t count) {
    if (handle < 0 || (!buf && count > 0)) return -1;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < count) {
        size_t chunk = count - done;
        if (chunk > size_t(SSIZE_MAX)) chunk = size_t(SSIZE_MAX);
        const ssize_t n = pc::again_after_signal([&] { return ::write(handle, p + done, chunk); });
        if (n < 0) set_errno_error("write", errno);
        if (n <= 0) return done > 0 ? long(done) : -1;
        done += size_t(n);
    }
    return long(done);
}

long dos_seek(int handle, long offset, int whence) {
    if (handle < 0) return -1;
    int w;
    switch (whence) {
        case DOS_SEEK_SET:
            w = SEEK_SET;
            break;
        case DOS_SEEK_CUR:
            w = SEEK_CUR;
            break;
        case DOS_SEEK_END:
            w = SEEK_END;
            break;
        default:
            return -1;
    }
    off_t r = ::lseek(handle, off_t(offset), w);
    if (r < 0 || r > off_t(LONG_MAX)) return -1;
    return long(r);
}

int dos_close(int handle) {
    if (handle < 0) return -1;
    if (auto it = printer_handles.find(handle); it != printer_handles.end()) {
        printer_handles.erase(it);
        return printer_close(handle) == 0 ? 0 : -1;
    }
    // The descriptor is gone whatever close reports; an error (EIO, ENOSPC,
    // EINTR on a network file system) may mean written data was lost.
    if (::close(handle) == 0) return 0;
    set_errno_error("close", errno);
    return -1;
}

int dos_commit(int handle) {
    if (handle < 0) return -1;
    if (::fsync(handle) == 0) return 0;
    // Pipes and devices have nothing to commit.
    if (errno == EINVAL || errno == EROFS) return 0;
    set_errno_error("commit", errno);
    return -1;
}

int dos_chsize(int handle, long size) {
    if (handle < 0 || size < 0) return -1;
    return pc::again_after_signal([&] { return ::ftruncate(handle, off_t(size)); }) == 0 ? 0 : -1;
}

// The host file's name with ".save", then ".save.1" to ".save.99": the
// first that does not exist, made private to its user.
int dos_create_beside(const char* path, char* name, size_t size) {
    boot();
    std::string host;
    if (!path || !host_path(path, host)) return -1;
    for (int n = 0; n < 100; ++n) {
        std::string aside = host + ".save";
        if (n > 0) aside += "." + std::to_string(n);
        if (aside.size() >= size) {
            set_errno_error(aside, ENAMETOOLONG);
            return -1;
        }
        const int fd =
            ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            std::memcpy(name, aside.c_str(), aside.size() + 1);
            return fd;
        }
        if (errno != EEXIST) {
            set_errno_error(aside, errno);
            return -1;
        }
    }
    set_error(host + ".save: a hundred such files are there already");
    return -1;
}

int dos_file_id(int handle, DosFileId* id) {
    struct stat st;
    if (handle < 0 || !id || fstat(handle, &st) != 0) return -1;
    id->volume = uint64_t(st.st_dev);
    id->file = uint64_t(st.st_ino);
    return 0;
}

// In place where the new file could not keep what the old one has: other
// names, another owner, an access control list, a folder that takes no new
// file or has no room for it, a file larger than this process may write.
// The name is followed through symbolic links to the file itself, whose
// folder takes the new file.
int dos_replace_begin(const char* path, int handle, long size) {
    struct stat old {};
    if (handle < 0 || !path || ::fstat(handle, &old) != 0 || !S_ISREG(old.st_mode) ||
        old.st_nlink != 1)
        return -1;
    if (::fgetxattr(handle, "system.posix_acl_access", nullptr, 0) > 0) return -1;
    std::string host;
    if (!host_path(path, host)) return -1;
    char* real = ::realpath(host.c_str(), nullptr);
    if (!real) return -1;
    const std::string target(real);
    std::free(real);
    const size_t slash = target.rfind('/');
    const std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return -1;
    struct stat named {};
    std::string temp;
    int fd = -1;
    if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == old.st_dev && named.st_ino == old.st_ino)
        fd = create_beside(dir_fd, name, temp);
    if (fd >= 0 && !take_over(fd, old, size)) {
        ::unlinkat(dir_fd, temp.c_str(), 0);
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::close(dir_fd);
        return -1;
    }
    replacements[fd] = Replacement{dir_fd, name, temp};
    return fd;
}

// The new file reaches the disk before it takes the name, and the folder
// after, so that a power cut leaves one file or the other under it.
int dos_replace_end(int replacement, int handle, int keep) {
    const auto it = replacements.find(replacement);
    if (it == replacements.end()) return -1;
    const Replacement r = it->second;
    replacements.erase(it);
    bool ok = keep == 1 && copy_rest(handle, replacement) && dos_commit(replacement) == 0;
    if (dos_close(replacement) != 0) ok = false;
    if (ok && ::renameat(r.dir_fd, r.temp.c_str(), r.dir_fd, r.name.c_str()) != 0) {
        set_errno_error("rename", errno);
        ok = false;
    }
    if (!ok)
        ::unlinkat(r.dir_fd, r.temp.c_str(), 0);
    else if (::fsync(r.dir_fd) != 0 && errno != EINVAL) {
        set_errno_error("commit", errno);
        ok = false;
    }
    ::close(r.dir_fd);
    return ok ? 0 : -1;
}
