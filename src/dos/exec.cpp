// The date, the environment and program execution through COMSPEC.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "pc/bda_state.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace {

// In the child, between fork and exec: only async-signal-safe calls.
void close_from(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = first; fd < max; ++fd) close(fd);
}

[[noreturn]] void child(const char* dir, char* const argv[], int report_fd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (report_fd != 3) {
        // Keep the report pipe just above the standard descriptors.
        if (dup2(report_fd, 3) < 0) _exit(127);
        report_fd = 3;
    }
    fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    close_from(4);
    int err = 0;
    if (chdir(dir) != 0)
        err = errno;
    else {
        execv(argv[0], argv);
        err = errno;
    }
    ssize_t w;
    do {
        w = write(report_fd, &err, sizeof err);
    } while (w < 0 && errno == EINTR);
    _exit(127);
}

// POSIX shells, by the name COMSPEC gives them: they can report the
// directory they end in.
bool reports_directory(const std::string& shell) {
    std::string_view name = shell;
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    for (std::string_view posix : {"sh", "dash", "bash", "ash", "ksh", "ksh93", "mksh", "lksh",
                                   "pdksh", "posh", "yash", "zsh"})
        if (name == posix) return true;
    return false;
}

// What the shell wrote into the directory pipe once it has ended: one
// line, or "" when it reported nothing.
std::string reported_directory(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buf, size_t(got));
    }
    if (text.empty() || text.back() != '\n') return {};
    text.pop_back();
    if (text.empty() || text[0] != '/' || text.find('\n') != std::string::npos) return {};
    return text;
}

}  // namespace

void dos_getdate(int* year, int* month, int* day) {
    dos::boot();
    const pc::Settings& s = pc::settings();
    int y, m, d;
    if (s.fixed_year != 0) {
        y = s.fixed_year;
        m = s.fixed_month;
        d = s.fixed_day;
    } else {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        y = tm.tm_year + 1900;
        m = tm.tm_mon + 1;
        d = tm.tm_mday;
    }
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = d;
}

const char* dos_getenv(const char* name) {
    dos::boot();
    return name ? std::getenv(name) : nullptr;
}

int dos_run_comspec(const char* command) {
    dos::boot();
    const char* comspec = std::getenv("COMSPEC");
    if (!comspec || !comspec[0]) return -1;
    // Everything the child needs is made before fork.
    std::string shell = comspec;
    std::string text = command ? command : "";
    std::string dir = dos::current_host_dir();
    std::string dash_c = "-c";

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    // A POSIX shell's EXIT trap writes the directory it ends in into a pipe
    // of ours, opened through its /proc name: the commands inherit no
    // descriptor for it. The command itself is unchanged after the trap.
    int cwd_pipe[2] = {-1, -1};
    if (reports_directory(shell) && pipe2(cwd_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
        text = "trap 'pwd -P 2>/dev/null >/proc/" + std::to_string(getpid()) + "/fd/" +
               std::to_string(cwd_pipe[1]) + "' EXIT; " + text;
    char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};

    // Interrupt and quit are ignored before the terminal leaves raw mode and
    // until it is raw again: a Ctrl+C typed around the child never ends the
    // program.
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    dos_flush();
    // The child may use the printer table: this program's hold on it ends.
    pc::bda_state_save_if_changed();
    bool screen = pc::display_started();
    if (screen) {
        pc::show_screen();
        pc::backend()->suspend();
    }
    // Blocked over the fork as well: the child starts with them ignored, and
    // an ignored signal that is not blocked is lost. Blocked, a Ctrl+C typed
    // before the child has reset its handlers stays pending and stops it;
    // here it is dropped when the mask comes back while they are still
    // ignored.
    sigset_t held, old_mask;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &old_mask);

    int result = -1;
    pid_t pid = fork();
    if (pid == 0) child(dir.c_str(), argv, report[1]);
    close(report[1]);
    if (pid > 0) {
        int err = 0;
        ssize_t got;
        do {
            got = read(report[0], &err, sizeof err);
        } while (got < 0 && errno == EINTR);
        int status = 0;
        pid_t w;
        do {
            w = waitpid(pid, &status, 0);
        } while (w < 0 && errno == EINTR);
        if (got > 0) {
            dos::set_errno_error(shell, err);
        } else if (w == pid) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 128 + WTERMSIG(status);
        }
    } else {
        dos::set_errno_error("fork", errno);
    }
    close(report[0]);
    if (cwd_pipe[0] >= 0) {
        close(cwd_pipe[1]);
        // The next command starts where this one ended, on the drive that
        // holds it; a directory outside every drive changes nothing.
        if (std::string ended = reported_directory(cwd_pipe[0]); !ended.empty())
            dos::enter_host_dir(ended);
        close(cwd_pipe[0]);
    }

    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (screen) pc::backend()->resume();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return result;
}
