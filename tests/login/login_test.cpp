// Real logins: test users whose login shell is the menu, made for a test
// and removed after it, logged in with su in a private tmux pane. Locked by
// the system settings, every way out of the menu is closed; unlocked, the
// menu's owner keeps the choices that are features.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pane.h"
#include "pc/session.h"
#include "support/support.h"
#include "tmux.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The login build and its system places, installed for each test.
const std::string PLACE = QUARLO_LOGIN_PLACE;
const std::string SYSTEM_DIR = QUARLO_LOGIN_SYSTEM_DIR;
const std::string MENU_DIR = SYSTEM_DIR + "/menu";
const std::string SYSTEM_MENU = MENU_DIR + "/QUARLO.CFG";
const std::string RECORDS = SYSTEM_DIR + "/log/records";

std::string login_bin(const std::string& program) {
    return PLACE + "/bin/" + program;
}

// The first folder at or above `path` that other users may not enter, or ""
// when a test user can reach it.
std::string closed_to_others(const std::string& path) {
    for (fs::path at = fs::path(path); !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return at.string();
        if (at == at.root_path()) break;
    }
    return {};
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs `argv` with its output thrown away; its exit status, -1 when it did
// not run.
int run_quiet(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Processes running as `uid`, from /proc.
std::vector<pid_t> processes_of(uid_t uid) {
    std::vector<pid_t> pids;
    DIR* d = ::opendir("/proc");
    if (!d) return pids;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        struct stat st {};
        if (pid > 0 && ::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) == 0 &&
            st.st_uid == uid && ft::alive(pid))
            pids.push_back(pid);
    }
    ::closedir(d);
    return pids;
}

// The words of `stty -a`, without the line's separators.
std::set<std::string> stty_words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        while (!w.empty() && w.back() == ';') w.pop_back();
        if (!w.empty()) words.insert(w);
    }
    return words;
}

// The state letter /proc gives a process ('T' stopped), 0 when gone.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

std::string argv0_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// Ends the processes of user `uid`, each by its id.
void end_processes_of(uid_t uid) {
    for (int round = 0; round < 50; ++round) {
        std::vector<pid_t> left = processes_of(uid);
        if (left.empty()) return;
        for (pid_t p : left) ::kill(p, SIGKILL);
        pause_ms(20);
    }
}

// Test users are named qk<pid>x<n> after the test program that made them.
// Those of a program that has gone (killed before it could remove them) are
// removed; a live program's are its own.
void remove_stale_users() {
    std::vector<std::pair<std::string, uid_t>> stale;
    ::setpwent();
    while (const passwd* pw = ::getpwent()) {
        const std::string n = pw->pw_name;
        const size_t x = n.find('x', 2);
        if (n.rfind("qk", 0) != 0 || x == std::string::npos || x == 2) continue;
        if (n.find_first_not_of("0123456789", 2) != x ||
            n.find_first_not_of("0123456789", x + 1) != std::string::npos || x + 1 == n.size())
            continue;
        const pid_t owner = std::atoi(n.substr(2, x - 2).c_str());
        if (::kill(owner, 0) != 0 && errno == ESRCH) stale.emplace_back(n, pw->pw_uid);
    }
    ::endpwent();
    for (const auto& [name, uid] : stale) {
        end_processes_of(uid);
        run_quiet({"userdel", name});
    }
}

// A terminal of the test's own: a pseudo-terminal of 80 x 25 whose other
// end is the controlling terminal of a new session that `argv` leads (su,
// ssh), its output read all along. Closing the master is a real hang-up.
class Pty {
   public:
    explicit Pty(const std::vector<std::string>& argv) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        leader_ = ::fork();
        if (leader_ == 0) {
            ::setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);  // the controlling terminal
            if (fd < 0) ::_exit(126);
            struct winsize ws {};
            ws.ws_row = 25;
            ws.ws_col = 80;
            ::ioctl(fd, TIOCSWINSZ, &ws);
            for (int i = 0; i <= 2; ++i) ::dup2(fd, i);
            if (fd > 2) ::close(fd);
            ::setenv("TERM", "xterm", 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        reader_ = std::thread([this, fd = master_] {
            char buf[4096];
            while (!stop_) {
                struct pollfd ready = {fd, POLLIN, 0};
                if (::poll(&ready, 1, 50) <= 0) continue;
                const ssize_t got = ::read(fd, buf, sizeof buf);
                if (got <= 0) return;
                std::lock_guard<std::mutex> hold(lock_);
                text_.append(buf, size_t(got));
            }
        });
    }
    ~Pty() {
        hang_up();
        if (leader_ > 0) {
            ::kill(leader_, SIGKILL);
            ::waitpid(leader_, nullptr, 0);
        }
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool started() const { return leader_ > 0; }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Waits until the output so far holds `text`; false on timeout.
    bool wait_for(const std::string& text, int timeout_ms = 10000) {
        for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
             pause_ms(20)) {
            std::lock_guard<std::mutex> hold(lock_);
            if (text_.find(text) != std::string::npos) return true;
        }
        return false;
    }
    void hang_up() {
        if (master_ < 0) return;
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        ::close(master_);
        master_ = -1;
    }
    std::string output() {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

   private:
    int master_ = -1;
    pid_t leader_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string text_;
};

// Starts `argv` with its output in the file `log`; its pid, or -1.
pid_t spawn_logged(const std::vector<std::string>& argv, const std::string& log) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return err == 0 ? pid : -1;
}

// Ends a process the test started, by its id, and reaps it.
void end_started(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) pause_ms(20);
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// A loopback TCP connection to `port`: the descriptor, or -1.
int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A loopback port free now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) == 0)
        port = ntohs(at.sin_port);
    ::close(fd);
    return port;
}

// What arrives on `fd` within `ms`, up to its end or 64 bytes.
std::string read_some(int fd, int ms) {
    std::string text;
    char buf[64];
    for (auto end = Clock::now() + std::chrono::milliseconds(ms);
         Clock::now() < end && text.size() < sizeof buf;) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::read(fd, buf, sizeof buf - text.size());
        if (got <= 0) break;
        text.append(buf, size_t(got));
    }
    return text;
}

// An ssh server of the test's own on the loopback address, with key
// authentication for one user: its host key, keys and settings in `dir`
// (root's alone, as the server holds them to), its log beside them.
class Sshd {
   public:
    Sshd(const std::string& dir, const std::string& user, const std::string& more_config) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir + "/keys");
        ::chmod(dir.c_str(), 0755);
        ::chmod((dir + "/keys").c_str(), 0755);
        // The server's own folder for its unprivileged part, as its
        // package's start-up makes it.
        fs::create_directories("/run/sshd");
        for (const std::string& key : {dir + "/host_key", dir + "/client_key"})
            if (run_quiet({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}) != 0) return;
        qt::write_file(dir + "/keys/" + user, qt::read_file(dir + "/client_key.pub"));
        ::chmod((dir + "/keys/" + user).c_str(), 0644);
        key_ = dir + "/client_key";
        port_ = free_port();
        log_ = dir + "/sshd.log";
        qt::write_file(dir + "/sshd_config",
                       "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                           dir + "/host_key\nPidFile none\nAuthorizedKeysFile " + dir +
                           "/keys/%u\nUsePAM no\nPasswordAuthentication no\n"
                           "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                           "PermitRootLogin no\nStrictModes yes\nAllowUsers " +
                           user + "\nLogLevel VERBOSE\n" + more_config);
        pid_ = spawn_logged({"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"}, log_);
        for (auto end = Clock::now() + std::chrono::seconds(10); pid_ > 0 && Clock::now() < end;
             pause_ms(20)) {
            const int fd = connect_loopback(port_);
            if (fd >= 0) {
                ::close(fd);
                ready_ = true;
                return;
            }
        }
    }
    ~Sshd() { end_started(pid_); }
    Sshd(const Sshd&) = delete;
    Sshd& operator=(const Sshd&) = delete;

    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string log() const { return qt::read_file(log_); }
    // The client's command line for `user`, with the options `more`.
    std::vector<std::string> client(const std::string& user,
                                    const std::vector<std::string>& more) const {
        // The first value of an option counts: `more` comes first.
        std::vector<std::string> argv = {"ssh"};
        argv.insert(argv.end(), more.begin(), more.end());
        for (const std::string& a : {std::string("-F"), std::string("/dev/null"), std::string("-i"),
                                     key_, std::string("-p"), std::to_string(port_),
                                     std::string("-o"), std::string("BatchMode=yes"),
                                     std::string("-o"), std::string("StrictHostKeyChecking=no"),
                                     std::string("-o"), std::string("UserKnownHostsFile=/dev/null"),
                                     std::string("-o"), std::string("LogLevel=ERROR")})
            argv.push_back(a);
        argv.push_back(user + "@127.0.0.1");
        return argv;
    }

   private:
    std::string key_, log_;
    int port_ = -1;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A user made for one test, with a home of its own and `shell` as its login
// shell. Its processes, the user and the home go with the object, whatever
// the test's outcome.
class TestUser {
   public:
    explicit TestUser(const std::string& shell) {
        static int count = 0;
        name = "qk" + std::to_string(::getpid()) + "x" + std::to_string(count++);
        home = home_dir_.path + "/" + name;
        if (run_quiet({"useradd", "-M", "-N", "-d", home, "-s", shell, name}) != 0) return;
        made_ = true;
        const passwd* pw = ::getpwnam(name.c_str());
        if (!pw) return;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        fs::create_directory(home);
        ::chmod(home_dir_.path.c_str(), 0755);
        ok_ = ::chown(home.c_str(), uid, gid) == 0;
    }
    ~TestUser() {
        if (!made_) return;
        end_processes_of(uid);
        // The menu's state folder of a user whose session names none.
        const std::string state = "/tmp/quarlodeck-" + std::to_string(uid);
        struct stat st {};
        if (uid != 0 && ::lstat(state.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == uid) {
            std::error_code ec;
            fs::remove_all(state, ec);
        }
        if (run_quiet({"userdel", name}) != 0)
            ADD_FAILURE() << "test user " << name << " could not be removed";
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    bool ready() const { return made_ && ok_; }
    // A file of the user's in the home, with `mode`.
    void own_file(const std::string& rel, const std::string& bytes, mode_t mode = 0644) const {
        const std::string path = home + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        qt::write_file(path, bytes);
        ::chmod(path.c_str(), mode);
        for (fs::path p = path; p.string().size() > home.size(); p = p.parent_path())
            (void)!::chown(p.c_str(), uid, gid);
    }

    std::string name, home;
    uid_t uid = 0;
    gid_t gid = 0;

   private:
    qt::TempDir home_dir_;
    bool made_ = false, ok_ = false;
};

// A system menu with an entry that writes where the user can see it, one
// that runs for ever and one that prints the menu's label (label.sh).
std::string system_menu_image() {
    return ft::menu_image("System Menu", {{'A', "Note in home", "echo ran > \"$HOME/ran.txt\""},
                                          {'B', "Runs for ever", "sleep 1000"},
                                          {'C', "Print the label", "sh label.sh"},
                                          {'D', "Deaf to hang-ups", "trap '' HUP; sleep 1001"},
                                          {'P', "Last entry", "true"}});
}

class Login : public testing::Test {
   protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "the login tests make test users: they need root";
        for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/bin/su"})
            if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing";
        remove_stale_users();
        std::error_code ec;
        fs::remove_all(PLACE, ec);
        fs::create_directories(PLACE + "/bin");
        fs::create_directories(SYSTEM_DIR + "/log");
        fs::create_directories(MENU_DIR);
        for (const std::string& d :
             {PLACE, PLACE + "/bin", SYSTEM_DIR, SYSTEM_DIR + "/log", MENU_DIR})
            ::chmod(d.c_str(), 0755);
        for (const char* program : {"quarlo", "quarlo-plain", "quarlbl"}) {
            fs::copy_file(std::string(QUARLO_LOGIN_BUILD_DIR) + "/" + program, login_bin(program),
                          ec);
            ASSERT_FALSE(ec) << program << ": " << ec.message();
            ::chmod(login_bin(program).c_str(), 0755);
        }
        if (const std::string closed = closed_to_others(PLACE); !closed.empty())
            GTEST_SKIP() << "a test user cannot enter " << closed
                         << ", which holds the login build";
        qt::write_file(RECORDS, "");
        ::chmod(RECORDS.c_str(), 0666);
        qt::write_file(SYSTEM_MENU, system_menu_image());
        ::chmod(SYSTEM_MENU.c_str(), 0644);
        qt::write_file(MENU_DIR + "/label.sh",
                       "exec " + login_bin("quarlbl") + " QUARLO.CFG N </dev/null >/dev/null\n");
        ::chmod((MENU_DIR + "/label.sh").c_str(), 0644);
        if (const std::string why = pc::root_only_reason(SYSTEM_MENU, false); !why.empty())
            GTEST_SKIP() << "the login build's folder is not root's alone (" << why << ")";
        const std::string shell = "cd " + e2e::shell_quote(dir_.path) +
                                  " && exec env -u NO_COLOR -u QUARLO_PC -u COMSPEC -u LC_ALL"
                                  " -u LC_CTYPE -u LANGUAGE LANG=C.UTF-8 TERM=tmux-256color"
                                  " PS1='lt$ ' /bin/sh";
        tmux_ = std::make_unique<e2e::Tmux>(shell);
        ASSERT_TRUE(tmux_->started()) << "tmux did not start";
        ASSERT_TRUE(tmux_->wait_for("lt$")) << ft::dump(*tmux_);
    }
    void TearDown() override {
        tmux_.reset();
        user_.reset();
        std::error_code ec;
        fs::remove_all(PLACE, ec);
    }

    // The system settings: locked or not, and more lines for [session]. The
    // user's label goes to label.txt in the home.
    void system_settings(bool locked, const std::string& session = "") {
        qt::write_file(SYSTEM_DIR + "/pc.ini",
                       "[video]\ndisplay = terminal\nadapter = colour\n[clock]\ndate = "
                       "1990-03-07\n[printers]\nlpt1 = " +
                           user_->home +
                           "/label.txt\n"
                           "[session]\nlocked = " +
                           std::string(locked ? "yes" : "no") + "\nmenu = " + SYSTEM_MENU + "\n" +
                           session);
        ::chmod((SYSTEM_DIR + "/pc.ini").c_str(), 0644);
    }

    // Locked system settings naming `menu` (none when empty), and nothing else.
    void locked_settings(const std::string& menu) {
        qt::write_file(SYSTEM_DIR + "/pc.ini", "[session]\nlocked = yes\n" +
                                                   (menu.empty() ? "" : "menu = " + menu + "\n") +
                                                   "[video]\ndisplay = terminal\n");
        ::chmod((SYSTEM_DIR + "/pc.ini").c_str(), 0644);
    }

    // A user whose login shell is `program` of the login build, with a menu
    // file of its own in the home (its title "Home Menu"), a COMSPEC of its
    // own that leaves a mark, and settings files of its own (a date of
    // 1988 by QUARLO_PC, of 1999 in ~/.config) whose printer command leaves
    // a mark too.
    void make_user(const std::string& program) {
        user_ = std::make_unique<TestUser>(login_bin(program));
        ASSERT_TRUE(user_->ready()) << "no test user could be made";
        const TestUser& u = *user_;
        u.own_file("QUARLO.CFG",
                   ft::menu_image("Home Menu", {{'A', "Note in home", "echo home > home.txt"}}));
        u.own_file("comspec.sh", "#!/bin/sh\ntouch \"$HOME/comspec-ran\"\nexec /bin/sh \"$@\"\n",
                   0755);
        const std::string printer = "[printers]\nlpt1 = |touch \"$HOME/printer-ran\"\n";
        u.own_file("evil.ini",
                   "[clock]\ndate = 1988-08-08\n[video]\ndisplay = terminal\n" + printer);
        u.own_file(".config/quarlodeck/pc.ini", "[clock]\ndate = 1999-12-31\n" + printer);
    }

    // Logs the user in with su, COMSPEC and QUARLO_PC (unless `own_env` is
    // false) kept from the line; the pane's shell says "ended=N" when the
    // session is over.
    void login(const std::string& su_args = "", bool own_env = true) {
        const TestUser& u = *user_;
        const std::string env = "COMSPEC=" + e2e::shell_quote(u.home) +
                                "/comspec.sh QUARLO_PC=" + e2e::shell_quote(u.home) +
                                "/evil.ini su -l -w COMSPEC,QUARLO_PC ";
        shell("clear; stty -a > stty-before.txt; " + (own_env ? env : "su -l ") + su_args + " " +
              u.name + "; echo ended=$?");
    }
    void shell(const std::string& line) {
        tmux_->type(line);
        tmux_->keys({"C-j"});
    }
    // The menu process of the user's session, or -1.
    pid_t menu_pid(int timeout_ms = 10000) {
        for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
             pause_ms(20))
            for (pid_t p : processes_of(user_->uid))
                if (argv0_of(p).rfind("-quarlo", 0) == 0) return p;
        return -1;
    }
    // A process of the user's running `program`, or -1.
    // Runs entry D, a command that ignores SIGHUP, does `meanwhile` with its
    // pid, then hangs the terminal up: the command and the menu end, nothing
    // of the user's is left, and the record says how the command ended.
    template <typename Meanwhile>
    void hang_up_during_deaf_command(Pty& pty, Meanwhile meanwhile) {
        const pid_t menu = menu_pid();
        ASSERT_GT(menu, 0);
        pty.type("d");
        const pid_t command = user_process("sleep");
        ASSERT_GT(command, 0) << pty.output();
        pause_ms(100);  // past the trap, in the sleep
        meanwhile(command);
        pty.hang_up();
        EXPECT_TRUE(gone(command)) << "the command outlived the terminal";
        EXPECT_TRUE(gone(menu)) << "the menu outlived the terminal";
        EXPECT_TRUE(processes_of(user_->uid).empty()) << "something of the session was left";
        const std::string who = "user " + user_->name + " entry D \"Deaf to hang-ups\"";
        EXPECT_EQ(qt::read_file(RECORDS),
                  who + " started\n" + who +
                      " ended with exit status 129: the terminal hung up; the command's process "
                      "group got SIGHUP, SIGTERM\n");
    }
    pid_t user_process(const std::string& program, int timeout_ms = 10000) {
        for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
             pause_ms(20))
            for (pid_t p : processes_of(user_->uid)) {
                const std::string a = argv0_of(p);
                if (a.substr(a.rfind('/') + 1) == program) return p;
            }
        return -1;
    }
    bool gone(pid_t pid, int timeout_ms = 10000) {
        for (auto end = Clock::now() + std::chrono::milliseconds(timeout_ms); Clock::now() < end;
             pause_ms(20))
            if (!ft::alive(pid)) return true;
        return false;
    }
    bool home_has(const std::string& rel) const { return qt::file_exists(user_->home + "/" + rel); }
    // Waits until the home holds `rel`; false on timeout.
    bool home_gets(const std::string& rel) {
        for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end; pause_ms(20))
            if (home_has(rel)) return true;
        return false;
    }
    std::string screen() { return ft::dump(*tmux_); }

    qt::TempDir dir_;
    std::unique_ptr<TestUser> user_;
    std::unique_ptr<e2e::Tmux> tmux_;
};

TEST_F(Login, UnlockedTheUsersOwnChoicesHold) {
    make_user("quarlo");
    system_settings(false);
    login();
    // A login shell shows the system's menu file; the user's settings by
    // QUARLO_PC (the date) and COMSPEC apply.
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    EXPECT_TRUE(tmux_->wait_for("08/08/1988")) << screen();
    EXPECT_TRUE(tmux_->wait_for("F9- Update Menu")) << screen();
    tmux_->type("a");
    EXPECT_TRUE(home_gets("ran.txt")) << screen();
    EXPECT_TRUE(home_has("comspec-ran")) << "COMSPEC from the environment was not used";
    // The label goes to the user's own printer command.
    tmux_->type("c");
    EXPECT_TRUE(home_gets("printer-ran")) << screen();
    EXPECT_FALSE(home_has("label.txt"));
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    tmux_->type("y");
    EXPECT_TRUE(tmux_->wait_for("ended=0")) << screen();
}

TEST_F(Login, UnlockedF9EditsTheOwnersMenu) {
    qt::write_file(SYSTEM_DIR + "/pc.ini", "[video]\ndisplay = terminal\n");
    make_user("quarlo");
    login();
    // Without a system menu the login shell's menu is the home's.
    ASSERT_TRUE(tmux_->wait_for("Home Menu")) << screen();
    EXPECT_TRUE(tmux_->wait_for("08/08/1988")) << screen();
    tmux_->keys({"F9"});
    EXPECT_TRUE(tmux_->wait_for("Menu Maintenance Screen")) << screen();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Home Menu")) << screen();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    tmux_->type("Y");
    EXPECT_TRUE(tmux_->wait_for("ended=0")) << screen();
}

TEST_F(Login, LockedClosesEveryWayOut) {
    // The system's interpreter, which leaves a mark of its own.
    const std::string interpreter = SYSTEM_DIR + "/interpreter";
    qt::write_file(interpreter, "#!/bin/sh\ntouch \"$HOME/system-ran\"\nexec /bin/sh \"$@\"\n");
    ::chmod(interpreter.c_str(), 0755);
    make_user("quarlo");
    system_settings(true, "interpreter = " + interpreter + "\nlog = yes\n");
    login();
    // The system's menu and settings: not the home's menu, neither the
    // user's settings files (QUARLO_PC's 1988, ~/.config's 1999).
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    EXPECT_TRUE(tmux_->wait_for("03/07/1990")) << screen();
    EXPECT_EQ(tmux_->capture().find("F9- Update Menu"), std::string::npos) << screen();
    // F9 and the terminal's interrupt, quit and stop keys do nothing.
    // The exit question after them shows they reached the menu in turn.
    tmux_->keys({"F9", "C-c", "C-\\", "C-z", "Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    EXPECT_EQ(tmux_->capture().find("Maintenance"), std::string::npos) << screen();
    tmux_->type("n");
    ASSERT_TRUE(tmux_->wait_for("Press the letter")) << screen();
    tmux_->type("a");
    EXPECT_TRUE(home_gets("ran.txt")) << screen();
    EXPECT_FALSE(home_has("comspec-ran")) << "COMSPEC from the environment ran the command";
    EXPECT_TRUE(home_has("system-ran")) << "the system's interpreter did not run the command";
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    // Z reads the menu file again only while it is root's alone.
    qt::write_file(SYSTEM_MENU, ft::menu_image("Changed Menu", {{'A', "Other", "true"}}));
    ::chmod(SYSTEM_MENU.c_str(), 0666);
    tmux_->keys({"z", "Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    EXPECT_NE(tmux_->capture().find("System Menu"), std::string::npos) << screen();
    tmux_->type("n");
    ::chmod(SYSTEM_MENU.c_str(), 0644);
    tmux_->type("z");
    ASSERT_TRUE(tmux_->wait_for("Changed Menu")) << screen();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    tmux_->type("y");
    EXPECT_TRUE(tmux_->wait_for("ended=0")) << screen();
    const std::string who = "user " + user_->name + " entry A \"Note in home\"";
    EXPECT_EQ(qt::read_file(RECORDS), who + " started\n" + who + " ended with exit status 0\n");
    // Without QUARLO_PC, the user's ~/.config settings are not read either:
    // not its date (1999), nor its printer command.
    shell("clear");
    qt::write_file(SYSTEM_MENU, system_menu_image());
    login("", false);
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    EXPECT_TRUE(tmux_->wait_for("03/07/1990")) << screen();
    tmux_->type("c");
    EXPECT_TRUE(home_gets("label.txt")) << screen();
    EXPECT_FALSE(home_has("printer-ran")) << "the user's printer command printed the label";
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu")) << screen();
    tmux_->type("Y");
    EXPECT_TRUE(tmux_->wait_for("ended=0")) << screen();
}

TEST_F(Login, LockedRefusesAMenuOthersCanChange) {
    make_user("quarlo-plain");
    const TestUser& u = *user_;
    u.own_file("mine/QUARLO.CFG", system_menu_image());
    struct Case {
        const char* what;
        std::string menu;  // [session] menu
        std::function<void()> spoil;
        const char* says;
    } cases[] = {
        {"file writable by all", SYSTEM_MENU, [] { ::chmod(SYSTEM_MENU.c_str(), 0666); },
         "is writable by others"},
        {"file the user's", SYSTEM_MENU, [&] { (void)!::chown(SYSTEM_MENU.c_str(), u.uid, u.gid); },
         "belongs to user"},
        {"folder the user's", SYSTEM_MENU, [&] { (void)!::chown(MENU_DIR.c_str(), u.uid, u.gid); },
         "belongs to user"},
        {"folder writable by all", SYSTEM_MENU, [] { ::chmod(MENU_DIR.c_str(), 0777); },
         "is writable by others"},
        {"folder writable by all, sticky", SYSTEM_MENU, [] { ::chmod(MENU_DIR.c_str(), 01777); },
         "is writable by others"},
        {"link into the home", MENU_DIR + "/LINK.CFG",
         [&] { fs::create_symlink(u.home + "/mine/QUARLO.CFG", MENU_DIR + "/LINK.CFG"); },
         "belongs to user"},
        {"no menu named", "", [] {}, "name no menu file"},
        {"settings writable by all", SYSTEM_MENU,
         [] { ::chmod((SYSTEM_DIR + "/pc.ini").c_str(), 0666); }, "cannot read machine settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qt::write_file(SYSTEM_MENU, system_menu_image());
        ::chmod(SYSTEM_MENU.c_str(), 0644);
        (void)!::chown(SYSTEM_MENU.c_str(), 0, 0);
        (void)!::chown(MENU_DIR.c_str(), 0, 0);
        ::chmod(MENU_DIR.c_str(), 0755);
        locked_settings(c.menu);
        c.spoil();
        login();
        EXPECT_TRUE(tmux_->wait_for(c.says)) << screen();
        EXPECT_TRUE(tmux_->wait_for("ended=1")) << screen();
        EXPECT_EQ(tmux_->capture().find("System Menu"), std::string::npos) << screen();
        shell("clear");
        ASSERT_TRUE(tmux_->wait_gone("ended=")) << screen();
        fs::remove(MENU_DIR + "/LINK.CFG");
    }
    // An argument names no other menu, and a command for the login shell
    // (su -c, ssh host cmd) runs nothing.
    locked_settings(SYSTEM_MENU);
    shell("clear; runuser -u " + u.name + " -- " + login_bin("quarlo-plain") + " " + u.home +
          "/mine/QUARLO.CFG; echo ended=$?");
    EXPECT_TRUE(tmux_->wait_for("system's menu file, not")) << screen();
    EXPECT_TRUE(tmux_->wait_for("ended=1")) << screen();
    shell("clear");
    ASSERT_TRUE(tmux_->wait_gone("ended=")) << screen();
    login("-c 'touch \"$HOME/by-c\"'");
    EXPECT_TRUE(tmux_->wait_for("USAGE ERROR")) << screen();
    EXPECT_TRUE(tmux_->wait_for("ended=1")) << screen();
    EXPECT_FALSE(home_has("by-c"));
}

TEST_F(Login, HangUpEndsTheCommandAndTheMenu) {
    make_user("quarlo-plain");
    system_settings(true);
    // With a terminal of its own (su --pty), the menu leads its session as
    // after login or ssh, and a hang-up reaches it alone: the command ends
    // with it, and the outer terminal is left as the shell had it.
    login("--pty");
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    pid_t menu = menu_pid();
    ASSERT_GT(menu, 0);
    tmux_->type("b");
    pid_t command = user_process("sleep");
    ASSERT_GT(command, 0) << screen();
    ::kill(menu, SIGHUP);
    EXPECT_TRUE(gone(menu)) << "the menu outlived its hang-up";
    EXPECT_TRUE(gone(command)) << "the command outlived the menu's hang-up";
    EXPECT_TRUE(tmux_->wait_for("ended=")) << screen();
    shell("clear; stty -a > stty-after.txt; echo CHECK$((40+2))");
    ASSERT_TRUE(tmux_->wait_for("CHECK42")) << screen();
    EXPECT_EQ(stty_words(qt::read_file(dir_ / "stty-after.txt")),
              stty_words(qt::read_file(dir_ / "stty-before.txt")));
    // The terminal of the pane itself goes away under su, the menu and the
    // command.
    shell("clear");
    login();
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    menu = menu_pid();
    ASSERT_GT(menu, 0);
    tmux_->type("b");
    command = user_process("sleep");
    ASSERT_GT(command, 0) << screen();
    tmux_.reset();
    EXPECT_TRUE(gone(menu)) << "the menu outlived its terminal";
    EXPECT_TRUE(gone(command)) << "the command outlived its terminal";
}

// [session] idle: the locked session ends after that long without a key
// at the menu (this build's minute is a tenth of a second), and says so in
// the record; a command's run time does not count.
TEST_F(Login, IdleEndsTheLockedSession) {
    make_user("quarlo-plain");
    system_settings(true, "idle = 5\n");
    login();
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    tmux_->type("b");
    const pid_t command = user_process("sleep");
    ASSERT_GT(command, 0) << screen();
    pause_ms(1000);  // twice the limit
    EXPECT_TRUE(ft::alive(command)) << "the session ended during a command";
    ::kill(command, SIGTERM);
    ASSERT_TRUE(tmux_->wait_for("System Menu")) << screen();
    EXPECT_TRUE(tmux_->wait_for("ended=0")) << screen();
    EXPECT_EQ(qt::read_file(RECORDS),
              "user " + user_->name + " pressed no key for 5 minutes: the session ends\n");
}

class SshLogin : public Login {
   protected:
    void SetUp() override {
        Login::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (::access("/usr/sbin/sshd", X_OK) != 0) GTEST_SKIP() << "/usr/sbin/sshd is missing";
    }
    // The test user, locked, behind a server of its own with `config` added.
    void serve(const std::string& config) {
        make_user("quarlo-plain");
        system_settings(true, "log = yes\n");
        // useradd locks the account ('!'); '*' opens it to keys alone.
        ASSERT_EQ(run_quiet({"usermod", "-p", "*", user_->name}), 0);
        sshd_ = std::make_unique<Sshd>(SYSTEM_DIR + "/sshd", user_->name, config);
        ASSERT_TRUE(sshd_->ready()) << sshd_->log();
    }
    void TearDown() override {
        sshd_.reset();
        Login::TearDown();
    }
    std::unique_ptr<Sshd> sshd_;
};

// The connection drops while an entry's command that ignores SIGHUP runs:
// the menu, its session's leader, gets the hang-up and ends the command's
// process group (SIGTERM after SIGHUP), then itself; nothing is left.
TEST_F(SshLogin, HangUpEndsACommandDeafToIt) {
    serve("");
    Pty pty(sshd_->client(user_->name, {"-tt"}));
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("System Menu")) << pty.output() << sshd_->log();
    hang_up_during_deaf_command(pty, [&](pid_t command) {
        // The menu leads its session: a stop of its commands has no one to
        // continue them, and the kernel drops it.
        pty.type("\x1a");
        pause_ms(200);
        EXPECT_NE(process_state(command), 'T') << "Ctrl+Z stopped the command of a login";
    });
}

// A menu as the login shell runs no command a client sends, but the server
// itself forwards ports for the account until a Match block forbids it;
// the menu still gets its terminal.
TEST_F(SshLogin, ForwardingIsClosedByTheMatchBlockAlone) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "with the Match block" : "without it");
        sshd_.reset();
        user_.reset();
        serve(closed ? "Match User " + std::string("qk") + std::to_string(::getpid()) +
                           "x*\n    DisableForwarding yes\n    PermitTTY yes\n"
                     : "");
        // A local forward to the server's own port: its greeting comes
        // through only while forwarding is open.
        const int local = free_port();
        const std::string log = dir_ / "forward.log";
        const pid_t forward = spawn_logged(
            sshd_->client(user_->name,
                          {"-N", "-T", "-L",
                           std::to_string(local) + ":127.0.0.1:" + std::to_string(sshd_->port())}),
            log);
        int fd = -1;
        for (auto end = Clock::now() + std::chrono::seconds(10); fd < 0 && Clock::now() < end;
             pause_ms(20))
            fd = connect_loopback(local);
        ASSERT_GE(fd, 0) << qt::read_file(log);
        const std::string greeting = read_some(fd, 3000);
        ::close(fd);
        end_started(forward);
        EXPECT_EQ(greeting.rfind("SSH-2.0-", 0) == 0, !closed) << "\"" << greeting << "\"";
        // A remote forward: refused at once with the block.
        const std::string rlog = dir_ / "remote.log";
        qt::write_file(rlog, "");
        const pid_t remote = spawn_logged(
            sshd_->client(user_->name,
                          {"-N", "-T", "-o", "ExitOnForwardFailure=yes", "-o", "LogLevel=INFO",
                           "-R", "0:127.0.0.1:" + std::to_string(sshd_->port())}),
            rlog);
        bool answered = false;
        for (auto end = Clock::now() + std::chrono::seconds(10); !answered && Clock::now() < end;
             pause_ms(20)) {
            const std::string text = qt::read_file(rlog);
            answered = text.find("Allocated port") != std::string::npos ||
                       text.find("forwarding failed") != std::string::npos;
        }
        const std::string answer = qt::read_file(rlog);
        end_started(remote);
        EXPECT_EQ(answer.find("Allocated port") != std::string::npos, !closed) << answer;
        // And the menu, with its terminal, either way.
        Pty pty(sshd_->client(user_->name, {"-tt"}));
        EXPECT_TRUE(pty.wait_for("System Menu")) << pty.output() << sshd_->log();
        pty.type("\x1b");
        EXPECT_TRUE(pty.wait_for("Exit from this menu")) << pty.output();
        pty.type("y");
        for (auto end = Clock::now() + std::chrono::seconds(10);
             !processes_of(user_->uid).empty() && Clock::now() < end;)
            pause_ms(20);
        EXPECT_TRUE(processes_of(user_->uid).empty());
    }
}

// The terminal hangs up under su -l while an entry's command runs, one
// that ignores SIGHUP: su leads the terminal's session and passes no
// hang-up on, so the menu sees it on the terminal itself. The command's
// process group is ended (SIGTERM after SIGHUP), then the menu, and the
// record says how.
TEST_F(Login, HangUpUnderSuEndsACommandDeafToIt) {
    make_user("quarlo-plain");
    system_settings(true, "log = yes\n");
    Pty pty({"su", "-l", user_->name});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("System Menu")) << pty.output();
    hang_up_during_deaf_command(pty, [](pid_t) {});
}

}  // namespace
