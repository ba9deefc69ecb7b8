// Preloaded into a program to give it the file system of a test:
//   QUARLO_TEST_FS=fat          no hard links (link fails with EPERM), as on FAT
//   QUARLO_TEST_FS=no-noreplace no rename that refuses to replace (EINVAL)
//   QUARLO_TEST_FS=fuse-fat     neither, as a FAT disk mounted through FUSE
// and to make calls on the files whose path holds QUARLO_TEST_FAULT_NAME
// fail: QUARLO_TEST_FAULT=CALL:ERROR[:AFTER], where CALL is one of
//   open        every open; AFTER opens go through first
//   open-write  opens for writing; AFTER go through first
//   create      opens that may make a file (O_CREAT), as in a folder that
//               takes no new file
//   write       AFTER bytes go through (a write across them is cut short),
//               then every write fails
//   fsync, close, rename   AFTER calls go through first (close closes)
// and ERROR an errno name (EIO, ENOSPC, EACCES, EROFS, ENOENT) or "kill":
// the program is killed (SIGKILL) where the call would fail.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool fs_is(const char* kind) {
    const char* fs = std::getenv("QUARLO_TEST_FS");
    return fs && std::strcmp(fs, kind) == 0;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Fault {
    char call[16] = "";
    int error = 0;  // 0: kill
    long after = 0;
    long done = 0;  // calls (bytes for write) that went through
};

Fault* fault() {
    static Fault f;
    static bool read = false;
    if (!read) {
        read = true;
        const char* spec = std::getenv("QUARLO_TEST_FAULT");
        if (!spec) return &f;
        const char* colon = std::strchr(spec, ':');
        if (!colon || size_t(colon - spec) >= sizeof f.call) return &f;
        std::memcpy(f.call, spec, size_t(colon - spec));
        const struct {
            const char* name;
            int value;
        } errors[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                      {"EROFS", EROFS}, {"ENOENT", ENOENT}, {"kill", 0}};
        const char* err = colon + 1;
        const char* end = std::strchr(err, ':');
        const size_t len = end ? size_t(end - err) : std::strlen(err);
        for (const auto& e : errors)
            if (std::strlen(e.name) == len && std::strncmp(e.name, err, len) == 0)
                f.error = e.value;
        if (end) f.after = std::atol(end + 1);
    }
    return &f;
}

Fault* fault_on(const char* call) {
    Fault* f = fault();
    return std::strcmp(f->call, call) == 0 ? f : nullptr;
}

bool named(const char* path) {
    const char* name = std::getenv("QUARLO_TEST_FAULT_NAME");
    return path && name && name[0] && std::strstr(path, name);
}

// Descriptors opened on a named file.
constexpr int TRACKED = 4096;
bool tracked[TRACKED];
bool is_tracked(int fd) {
    return fd >= 0 && fd < TRACKED && tracked[fd];
}

// Whether the next call of `f` fails: kills the program or sets errno.
bool fails(Fault* f) {
    if (!f || f->done++ < f->after) return false;
    if (f->error == 0) ::kill(::getpid(), SIGKILL);
    errno = f->error;
    return true;
}

int opened(const char* path, int fd) {
    if (fd >= 0 && fd < TRACKED) tracked[fd] = named(path);
    return fd;
}

bool open_fails(const char* path, int flags) {
    if (!named(path)) return false;
    if (fails(fault_on("open"))) return true;
    if ((flags & O_CREAT) && fails(fault_on("create"))) return true;
    const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT);
    return writes && fails(fault_on("open-write"));
}

mode_t mode_of(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (open_fails(path, flags)) return -1;
    return opened(path, real<Open>("open")(path, flags, mode));
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (open_fails(path, flags)) return -1;
    return opened(path, real<Open>("open64")(path, flags, mode));
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (open_fails(path, flags)) return -1;
    return opened(path, real<OpenAt>("openat")(dir, path, flags, mode));
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    if (open_fails(path, flags)) return -1;
    return opened(path, real<OpenAt>("openat64")(dir, path, flags, mode));
}

// What a fortified open without a mode calls.
extern "C" int __open_2(const char* path, int flags) {
    if (open_fails(path, flags)) return -1;
    return opened(path, real<int (*)(const char*, int)>("__open_2")(path, flags));
}

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write next = real<Write>("write");
    Fault* f = is_tracked(fd) ? fault_on("write") : nullptr;
    if (f && f->done + long(count) > f->after) {
        const long room = f->after - f->done;
        if (room > 0) {
            const ssize_t n = next(fd, buf, size_t(room));
            if (n > 0) f->done += n;
            return n;
        }
        if (f->error == 0) ::kill(::getpid(), SIGKILL);
        errno = f->error;
        return -1;
    }
    const ssize_t n = next(fd, buf, count);
    if (f && n > 0) f->done += n;
    return n;
}

extern "C" int fsync(int fd) {
    if (is_tracked(fd) && fails(fault_on("fsync"))) return -1;
    return real<int (*)(int)>("fsync")(fd);
}

extern "C" int close(int fd) {
    const bool was = is_tracked(fd);
    if (was) tracked[fd] = false;
    const int r = real<int (*)(int)>("close")(fd);
    if (r == 0 && was && fails(fault_on("close"))) return -1;
    return r;
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    if (named(to) && fails(fault_on("rename"))) return -1;
    using Rename = int (*)(int, const char*, int, const char*);
    return real<Rename>("renameat")(from_dir, from, to_dir, to);
}

extern "C" int link(const char* from, const char* to) {
    if (fs_is("fat") || fs_is("fuse-fat")) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
    if ((fs_is("no-noreplace") || fs_is("fuse-fat")) && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*, unsigned);
    return real<Rename>("renameat2")(from_dir, from, to_dir, to, flags);
}
