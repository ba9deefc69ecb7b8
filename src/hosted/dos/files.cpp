// Files: open without creating or truncating, read, write, seek, close, and
// the printer device "prn".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/printer.h"
#include "pc/hostio.h"

namespace dos {
namespace {

std::set<int> printer_handles;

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
    return ::close(handle) == 0 ? 0 : -1;
}

int dos_commit(int handle) {
    if (handle < 0) return -1;
    if (::fsync(handle) == 0) return 0;
    // Pipes and devices have nothing to commit.
    return (errno == EINVAL || errno == EROFS) ? 0 : -1;
}

int dos_chsize(int handle, long size) {
    if (handle < 0 || size < 0) return -1;
    return pc::again_after_signal([&] { return ::ftruncate(handle, off_t(size)); }) == 0 ? 0 : -1;
}

int dos_file_id(int handle, DosFileId* id) {
    struct stat st;
    if (handle < 0 || !id || fstat(handle, &st) != 0) return -1;
    id->volume = uint64_t(st.st_dev);
    id->file = uint64_t(st.st_ino);
    return 0;
}
