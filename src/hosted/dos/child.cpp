// One way to start a child: signals, mask and descriptors made plain in the
// child, and a failure to start reported to the parent through a pipe that
// exec closes.
#include "dos/child.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "pc/hostio.h"

namespace dos {
namespace {

// Everything below runs between fork and exec: async-signal-safe calls
// only, no allocation.
void close_from(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = first; fd < max; ++fd) close(fd);
}

// An ignored signal stays ignored across exec, and exec keeps the mask:
// every disposition is made the default and nothing stays blocked.
void plain_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void fail_in_child(int report_fd, ChildStep step, int err) {
    const ChildFailure failure{step, err};
    pc::again_after_signal([&] { return write(report_fd, &failure, sizeof failure); });
    _exit(127);
}

[[noreturn]] void run_child(char* const argv[], const ChildStart& how, int report_fd) {
    // Handlers of ours must not run in the child: signals stay blocked (as
    // the parent blocked them over the fork) until every one is default.
    if (how.stdin_fd >= 0 && how.stdin_fd != STDIN_FILENO && dup2(how.stdin_fd, STDIN_FILENO) < 0)
        fail_in_child(report_fd, ChildStep::Setup, errno);
    // The report pipe just above the standard descriptors, closed by exec.
    if (report_fd != 3) {
        if (dup2(report_fd, 3) < 0) fail_in_child(report_fd, ChildStep::Setup, errno);
        report_fd = 3;
    }
    fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    fcntl(STDIN_FILENO, F_SETFD, 0);
    close_from(4);
    if (how.dir && chdir(how.dir) != 0) fail_in_child(report_fd, ChildStep::Folder, errno);
    plain_signals();
    execv(argv[0], argv);
    fail_in_child(report_fd, ChildStep::Exec, errno);
}

}  // namespace

pid_t start_child(char* const argv[], const ChildStart& how, ChildFailure& failure) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure = {ChildStep::Fork, errno};
        return -1;
    }
    sigset_t all, old_mask;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_mask);
    pid_t pid = fork();
    if (pid == 0) run_child(argv, how, report[1]);
    int fork_error = errno;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        failure = {ChildStep::Fork, fork_error};
        return -1;
    }
    // The pipe ends at exec (nothing read) or carries the child's failure.
    ChildFailure reported;
    ssize_t got =
        pc::again_after_signal([&] { return read(report[0], &reported, sizeof reported); });
    close(report[0]);
    if (got > 0) {
        wait_child(pid);
        failure = got == sizeof reported ? reported : ChildFailure{ChildStep::Exec, EIO};
        return -1;
    }
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    if (pc::again_after_signal([&] { return waitpid(pid, &status, 0); }) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace dos
