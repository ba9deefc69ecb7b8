// Descriptor calls shared by the hosted PC, its DOS and the tools; each
// object of the PC stands alone, so a tool links only what it calls.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace pc {

// Calls `call` again while it fails with EINTR; returns its last result.
// Async-signal-safe when `call` is.
template <class Call>
auto again_after_signal(Call call) noexcept {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Writes every byte to the descriptor, going on after a signal or a short
// write; false once the descriptor takes no more. Async-signal-safe.
bool write_all(int fd, const char* bytes, size_t count) noexcept;

// Opens `path` with `flags` plus close-on-exec, no controlling terminal and
// O_NONBLOCK (a FIFO cannot stall the open), again after a signal. Returns
// the descriptor, or -1 with errno set.
int open_nonblocking(const char* path, int flags) noexcept;

// Appends what `fd` holds to its end to `out`, again after a signal, while
// `out` stays within `max` bytes. Returns 0, EFBIG when there is more, or
// the read's errno.
int read_at_most(int fd, size_t max, std::string& out);

}  // namespace pc
