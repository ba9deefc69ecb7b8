// Real logins: test users whose login shell is the menu, made for a test
// and removed after it, logged in with su in a private tmux pane. Locked by
// the system settings, every way out of the menu is closed; unlocked, the
// menu's owner keeps the choices that are features.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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
        if (const std::string why = pc::root_only_reason(SYSTEM_MENU); !why.empty())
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

}  // namespace
