// A program under test in a child whose controlling terminal is a fresh
// pseudo-terminal: what it sends, as bytes and as the screen a terminal
// shows, and keys typed at it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"
#include "vt_screen.h"

namespace ptyt {

using Clock = std::chrono::steady_clock;

// Sets each "NAME=value" of `env` in this process and unsets each "NAME".
inline void apply_env(const std::vector<std::string>& env) {
    for (const std::string& e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            ::unsetenv(e.c_str());
        else
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

// The child's side: report lines to the test and wait for its go-ahead.
struct Child {
    int report = -1, go = -1;
    void say(const std::string& line) const {
        std::string l = line + "\n";
        (void)!::write(report, l.data(), l.size());
    }
    void wait_go() const {
        char c;
        while (::read(go, &c, 1) < 0 && errno == EINTR) {
        }
    }
};

class Pty {
   public:
    // Runs `body` in a child on a fresh cols x rows pty with `env` set
    // ("NAME=value", or "NAME" to unset). The child ends through exit(0)
    // after body unless body ends it otherwise.
    Pty(const std::function<void(const Child&)>& body, std::vector<std::string> env, int cols = 80,
        int rows = 25)
        : vt_(cols, rows) {
        int rep[2], go[2];
        EXPECT_EQ(::pipe(rep), 0);
        EXPECT_EQ(::pipe(go), 0);
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        // The modes are read before the fork: once the child runs, it may
        // already have changed them.
        int slave = -1;
        EXPECT_EQ(::openpty(&master_, &slave, nullptr, nullptr, &ws), 0);
        ::tcgetattr(slave, &initial_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(master_);
            if (::login_tty(slave) != 0) std::_Exit(127);
            ::close(rep[0]);
            ::close(go[1]);
            apply_env(env);
            Child c{rep[1], go[0]};
            body(c);
            std::exit(0);
        }
        ::close(slave);
        ::close(rep[1]);
        ::close(go[0]);
        report_ = rep[0];
        go_ = go[1];
    }
    ~Pty() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(report_);
        ::close(go_);
    }

    // The next report line, reading the terminal meanwhile; "" on timeout.
    std::string report(int timeout_ms = 30000) {
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            size_t nl = lines_.find('\n');
            if (nl != std::string::npos) {
                std::string line = lines_.substr(0, nl);
                lines_.erase(0, nl + 1);
                return line;
            }
            pump(20);
        }
        return "";
    }
    // What the terminal received since the last take, once it has been
    // quiet for quiet_ms.
    std::string take(int quiet_ms = 150) {
        while (pump(quiet_ms)) {
        }
        std::string out = std::move(screen_);
        screen_.clear();
        return out;
    }
    void go() { (void)!::write(go_, "g", 1); }
    void close_master() {
        ::close(master_);
        master_ = -1;
        ended_ = true;
    }
    void type(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    // Waits until `count` typed bytes wait unread in the terminal's input
    // (raw modes); false on timeout.
    bool typed_arrived(int count, int timeout_ms = 30000) {
        int fd = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        int pending = -1;
        for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
             ::ioctl(fd, FIONREAD, &pending) == 0 && pending < count && Clock::now() < end;)
            pump(5);
        ::close(fd);
        return pending >= count;
    }
    void resize(int cols, int rows) {
        vt_.resize(cols, rows);
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }
    struct termios modes() {
        struct termios t {};
        ::tcgetattr(master_, &t);
        return t;
    }
    const struct termios& initial() const { return initial_; }
    // Exit status (128 + signal when killed); -1 when still running. Once
    // the child has gone, everything it sent is read: up to the terminal's
    // end, which comes when no process holds it any more.
    int wait_exit(int timeout_ms = 30000) {
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            int st = 0;
            pump(10);
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                reaped_ = true;
                while (!ended_ && Clock::now() < end) pump(50);
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
        }
        return -1;
    }
    pid_t pid() const { return pid_; }
    // The terminal's screen as it stands after every byte read so far.
    const vt::Screen& vt() const { return vt_; }

   private:
    // Reads whatever arrives within timeout_ms; false when nothing did.
    bool pump(int timeout_ms) {
        struct pollfd fds[2] = {{ended_ ? -1 : master_, POLLIN, 0}, {report_, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) <= 0) return false;
        bool got = false;
        char buf[4096];
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                screen_.append(buf, size_t(n));
                vt_.feed(std::string_view(buf, size_t(n)));
                got = true;
            } else if (n == 0 || errno != EINTR) {
                ended_ = true;  // EIO: every slave descriptor is closed
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = ::read(report_, buf, sizeof buf);
            if (n > 0) lines_.append(buf, size_t(n)), got = true;
        }
        return got;
    }

    pid_t pid_ = -1;
    bool reaped_ = false, ended_ = false;
    int master_ = -1, report_ = -1, go_ = -1;
    std::string screen_, lines_;
    struct termios initial_ {};
    vt::Screen vt_;
};

// Machine settings for the child: the terminal display, colour.
inline std::vector<std::string> env_for(const qt::TempDir& dir, const std::string& term,
                                        const std::string& locale,
                                        const std::string& adapter = "colour") {
    qt::write_file(dir / "pc.ini", "[video]\ndisplay = terminal\nadapter = " + adapter +
                                       "\n[state]\ndir = " + dir.path + "\n");
    std::vector<std::string> env = {"QUARLO_PC=" + (dir / "pc.ini"),
                                    "NO_COLOR",
                                    "LANG",
                                    "LC_CTYPE",
                                    "LINES",
                                    "COLUMNS",
                                    "STY",
                                    "TMUX"};
    env.push_back(term.empty() ? "TERM" : "TERM=" + term);
    env.push_back("LC_ALL=" + locale);
    return env;
}

}  // namespace ptyt
