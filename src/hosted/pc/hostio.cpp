/*
 * Wraps POSIX open, read and write so that an interrupted call is repeated and failure reaches the
 * caller as a return value.
 */
#include "pc/hostio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

bool write_all(int fd, const char* bytes, size_t count) noexcept {
    while (count > 0) {
        const ssize_t w = again_after_signal([&] { return ::write(fd, bytes, count); });
        // Zero counts as failure too, or the loop could spin without progress.
        if (w <= 0) return false;
        bytes += w;
        count -= size_t(w);
    }
    return true;
}

int open_nonblocking(const char* path, int flags) noexcept {
    return again_after_signal(
        [&] { return ::open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
}

int read_at_most(int fd, size_t max, std::string& out) {
    char buf[8192];
    for (;;) {
        const ssize_t n = again_after_signal([&] { return ::read(fd, buf, sizeof buf); });
        if (n < 0) return errno;
        if (n == 0) return 0;
        // Bytes already in `out` count; with max 10000, 8192 held and 3000 read, the whole chunk
        // is left out.
        if (out.size() + size_t(n) > max) return EFBIG;
        out.append(buf, size_t(n));
    }
}

}  // namespace pc
