// The date, the environment and program execution through COMSPEC.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "dos/child.h"
#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "pc/bda_state.h"
#include "pc/machine.h"
#include "pc/session.h"
#include "pc/settings.h"

namespace dos {
namespace {

// The search path when the environment has none.
constexpr char DEFAULT_PATH[] = "/usr/local/bin:/usr/bin:/bin";

// Why `path` cannot be run as a program; "" when it can.
std::string not_runnable(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
    return {};
}

// A folder a child can start in.
bool can_enter(const std::string& dir) {
    struct stat st;
    return dir.size() < PATH_MAX && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(dir.c_str(), X_OK) == 0;
}

// POSIX shells, by the name of the interpreter: they can report the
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

// A POSIX shell's EXIT trap writes the directory it ends in into a pipe of
// ours, opened through its /proc name: the commands inherit no descriptor
// for it. The parent drains it while the shell runs, so that whatever is
// written there never blocks the writer, and keeps one bounded line.
class DirectoryReport {
   public:
    ~DirectoryReport() {
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
    }
    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        read_ = ends[0];
        write_ = ends[1];
        return true;
    }
    // The trap put before the command; the command itself is unchanged.
    std::string trap() const {
        return "trap 'pwd -P 2>/dev/null >/proc/" + std::to_string(::getpid()) + "/fd/" +
               std::to_string(write_) + "' EXIT; ";
    }
    int fd() const { return read_; }
    void drain() {
        char buf[4096];
        for (;;) {
            ssize_t got = pc::again_after_signal([&] { return ::read(read_, buf, sizeof buf); });
            if (got <= 0) return;
            if (text_.size() + size_t(got) > PATH_MAX)
                overflow_ = true;
            else
                text_.append(buf, size_t(got));
        }
    }
    // One absolute path on one line, shorter than the host's limit; "" for
    // anything else.
    std::string line() const {
        if (overflow_ || text_.size() < 2 || text_.back() != '\n' || text_[0] != '/') return {};
        std::string_view path(text_.data(), text_.size() - 1);
        if (path.find('\n') != std::string_view::npos || path.find('\0') != std::string_view::npos)
            return {};
        return std::string(path);
    }

   private:
    int read_ = -1, write_ = -1;
    std::string text_;
    bool overflow_ = false;
};

// True when the terminal `tty` (-1: none) has hung up.
bool hung_up(int tty) {
    struct pollfd fd = {tty, 0, 0};
    return tty >= 0 && ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR));
}

// Waits for the child, draining the report meanwhile and watching for the
// terminal's hang-up (POLLHUP on it, or a SIGHUP noted by the machine),
// where the kernel can signal a child's end on a descriptor; without that
// the report is read once the child has ended. Sets `hung_up` when the wait
// ended for a hang-up, the child still running.
int wait_draining(pid_t pid, DirectoryReport* report, int tty, bool& hung_up) {
    hung_up = false;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        for (;;) {
            // Events 0 on the terminal: only its hang-up (or error) is
            // reported; what it sends is the child's to read.
            struct pollfd fds[4] = {{pidfd, POLLIN, 0},
                                    {pc::hangup_fd(), POLLIN, 0},
                                    {tty, 0, 0},
                                    {report ? report->fd() : -1, POLLIN, 0}};
            if (::poll(fds, 4, -1) < 0 && errno != EINTR) break;
            if (fds[3].revents & POLLIN) report->drain();
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) break;
            if ((fds[1].revents & POLLIN) || (fds[2].revents & (POLLHUP | POLLERR))) {
                hung_up = true;
                break;
            }
        }
        ::close(pidfd);
    }
    if (hung_up) return 128 + SIGHUP;
    int status = wait_child(pid);
    if (report) report->drain();
    return status;
}

// The terminal and the signals around a child that owns the terminal:
// interrupt and quit are ignored before the terminal leaves raw mode and
// until it is raw again, so a Ctrl+C typed around the child never ends the
// program; it reaches the child, which starts with them at their default.
class TerminalLent {
   public:
    TerminalLent() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &old_int_);
        sigaction(SIGQUIT, &ignore, &old_quit_);
        dos_flush();
        // The child may use the printer table: this program's hold on it ends.
        pc::bda_state_save_if_changed();
        screen_ = pc::display_started();
        if (screen_) {
            pc::show_screen();
            pc::backend()->suspend();
        }
    }
    ~TerminalLent() {
        if (screen_) pc::backend()->resume();
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGQUIT, &old_quit_, nullptr);
    }

   private:
    struct sigaction old_int_ {
    }, old_quit_{};
    bool screen_ = false;
};

// Where the last command started and the folder it reported at its end.
std::string started_in, ended_in;

// The folder the next command starts in: the current directory, or, when
// the folder the last command ended in cannot be entered, the one it
// started in. False (and the reason set) when neither can be entered.
bool start_folder(std::string& dir) {
    dir = current_host_dir();
    if (can_enter(dir)) return true;
    if (dir == ended_in && can_enter(started_in) && enter_host_dir(started_in)) {
        dir = started_in;
        return true;
    }
    struct stat st;
    set_errno_error("the folder " + dir, dir.size() >= PATH_MAX          ? ENAMETOOLONG
                                         : ::stat(dir.c_str(), &st) != 0 ? errno
                                         : S_ISDIR(st.st_mode)           ? EACCES
                                                                         : ENOTDIR);
    return false;
}

}  // namespace

bool find_on_path(const std::string& name, std::string& found) {
    const char* env = dos_getenv("PATH");
    std::string_view rest = env ? env : DEFAULT_PATH;
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate(dir);
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (not_runnable(candidate).empty()) {
                found = std::move(candidate);
                return true;
            }
        }
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

bool command_interpreter(std::string& path, std::string& why) {
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec) {
        why = "COMSPEC is not set";
        return false;
    }
    const std::string named = comspec;
    if (named.empty()) {
        why = "COMSPEC is empty";
        return false;
    }
    const std::string head = "COMSPEC=" + named + ": ";
    const std::string with_arguments =
        head + "names a program with arguments; it names the program alone";
    const size_t blank = named.find_first_of(" \t");
    if (named.find('/') == std::string::npos) {
        if (blank != std::string::npos) {
            why = with_arguments;
            return false;
        }
        if (find_on_path(named, path)) return true;
        why = head + "not found on PATH";
        return false;
    }
    if (named[0] != '/') {
        why = head + "a relative path; it must be absolute or a name found on PATH";
        return false;
    }
    const std::string reason = not_runnable(named);
    if (reason.empty()) {
        path = named;
        return true;
    }
    if (blank != std::string::npos && not_runnable(named.substr(0, blank)).empty())
        why = with_arguments;
    else
        why = head + reason;
    return false;
}

}  // namespace dos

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
    std::string shell, why;
    if (!dos::command_interpreter(shell, why)) {
        dos::set_error(why);
        return -1;
    }
    std::string dir;
    if (!dos::start_folder(dir)) return -1;
    // Everything the child needs is made before fork.
    std::string text = command ? command : "";
    dos::DirectoryReport report;
    const bool reporting = dos::reports_directory(shell) && report.open();
    if (reporting) text = report.trap() + text;
    std::string dash_c = "-c";
    char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};

    // The terminal, watched for its hang-up while the command runs.
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    int result = -1;
    {
        dos::TerminalLent lent;
        dos::ChildFailure failure;
        pc::watch_hangup(true);
        const pid_t pid = dos::start_child(argv, {dir.c_str(), -1}, failure);
        if (pid > 0) {
            bool hung_up = false;
            result = dos::wait_draining(pid, reporting ? &report : nullptr, tty, hung_up);
            // The command may have ended of the same hang-up first.
            if (hung_up || pc::end_requested() || dos::hung_up(tty)) {
                // The session is over: the command's process group goes, the
                // record says how, and the program ends as a hang-up ends it.
                dos::log_hangup(pc::end_own_group());
                pc::end_by_signal(SIGHUP);
            }
            if (result < 0) dos::set_errno_error("COMSPEC=" + shell + ": wait", errno);
        } else if (failure.step == dos::ChildStep::Folder)
            dos::set_errno_error("the folder " + dir, failure.err);
        else if (failure.step == dos::ChildStep::Fork)
            dos::set_errno_error("COMSPEC=" + shell + ": fork", failure.err);
        else
            dos::set_errno_error("COMSPEC=" + shell, failure.err);
        pc::watch_hangup(false);
    }
    if (tty >= 0) ::close(tty);
    if (result < 0) return -1;
    dos::started_in = dir;
    // The next command starts where this one ended, on the drive that holds
    // it; a directory outside every drive, or one that cannot be entered,
    // changes nothing.
    if (reporting) {
        const std::string ended = report.line();
        if (!ended.empty() && dos::can_enter(ended) && dos::enter_host_dir(ended))
            dos::ended_in = ended;
        else
            dos::ended_in.clear();
    }
    return result;
}

bool dos_show_failed_status(int status) {
    dos::boot();
    // Shells report a command ended by signal N as 128 + N: its user ended
    // it, or saw it end.
    const bool by_signal = status > 128 && status - 128 < NSIG;
    return status != 0 && !by_signal && pc::settings().wait_on_failure;
}

void dos_note_after_commands(const char* text) {
    dos::boot();
    if (pc::display_started() && pc::backend()->write_after_child(text)) return;
    dos_puts(text);
}
