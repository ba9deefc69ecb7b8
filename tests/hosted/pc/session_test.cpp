// The session's host side: files only root may change, the record of an
// entry run, and the system settings read before the user's.
#include "pc/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "pc/settings.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

TEST(Session, RootOnlyFiles) {
    // The cases give files to user 1 and back to user 0, which an ordinary user may not do.
    if (::getuid() != 0) GTEST_SKIP() << "root-owned files can be made by root alone";
    qt::TempDir t;  // under the sticky, world-writable temporary folder
    ::chmod(t.path.c_str(), 0755);
    fs::create_directories(t / "etc/sub");
    qt::write_file(t / "etc/sub/menu", "x");
    qt::write_file(t / "etc/other", "x");
    struct Case {
        const char* what;
        // Run inside the loop, after the tree has been put back in order, and not while the table
        // is built; each case therefore spoils a tree that is otherwise root's alone.
        std::function<void()> spoil;
        std::string path;
        const char* reason;     // part of the reason, "" when the file is root's alone
        // The default lets a case leave the field out. Only the "refused" case passes false, and
        // its folder has the same mode 01777 as the case before it, so the flag alone decides
        // between the two results.
        bool sticky_ok = true;  // the temporary folder above is sticky
    } cases[] = {
        {"root's alone", [] {}, t / "etc/sub/menu", ""},
        {"file writable by the group", [&] { ::chmod((t / "etc/sub/menu").c_str(), 0664); },
         t / "etc/sub/menu", "menu is writable by others"},
        {"file writable by all", [&] { ::chmod((t / "etc/sub/menu").c_str(), 0646); },
         t / "etc/sub/menu", "menu is writable by others"},
        {"file of a user", [&] { (void)!::chown((t / "etc/sub/menu").c_str(), 1, 1); },
         t / "etc/sub/menu", "menu belongs to user 1"},
        {"folder writable by all", [&] { ::chmod((t / "etc/sub").c_str(), 0777); },
         t / "etc/sub/menu", "sub is writable by others"},
        {"sticky folder writable by all", [&] { ::chmod((t / "etc/sub").c_str(), 01777); },
         t / "etc/sub/menu", ""},
        {"sticky folder writable by all, refused", [&] { ::chmod((t / "etc/sub").c_str(), 01777); },
         t / "etc/sub/menu", "sub is writable by others", false},
        {"folder two up of a user", [&] { (void)!::chown((t / "etc").c_str(), 1, 1); },
         t / "etc/sub/menu", "etc belongs to user 1"},
        {"link to a file in a user's folder",
         [&] {
             // The link itself lies in a folder of root's, and only the folder of its target
             // belongs to user 1. The expected reason names "user", so the check has to follow the
             // link and judge the path it leads to.
             fs::create_directories(t / "user");
             qt::write_file(t / "user/menu", "x");
             (void)!::chown((t / "user").c_str(), 1, 1);
             fs::create_symlink(t / "user/menu", t / "etc/sub/link");
         },
         t / "etc/sub/link", "user belongs to user 1"},
        {"folder", [] {}, t / "etc/sub", "is not a regular file"},
        {"missing", [] {}, t / "etc/none", "No such file"},
    };
    for (const Case& c : cases) {
        // The modes and owners are put back before each case, since all of them share one tree.
        // Without this the owner set by "folder two up of a user" would still be there for the
        // cases after it, and they would report "etc" instead of their own reason. A new case that
        // spoils anything else must have it restored here too.
        SCOPED_TRACE(c.what);
        ::chmod((t / "etc").c_str(), 0755);
        ::chmod((t / "etc/sub").c_str(), 0755);
        ::chmod((t / "etc/sub/menu").c_str(), 0644);
        (void)!::chown((t / "etc").c_str(), 0, 0);
        (void)!::chown((t / "etc/sub/menu").c_str(), 0, 0);
        c.spoil();
        // An empty string means that nobody but root can change the file. With sticky_ok false the
        // temporary folder higher up would be refused as well, so the expected "sub" also fixes
        // that the folder nearer the file is the one named.
        const std::string why = pc::root_only_reason(c.path, c.sticky_ok);
        // An empty reason needs its own comparison: find("") succeeds on every string, so the
        // other branch would pass whatever was returned.
        if (*c.reason == '\0')
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// The last argument selects the ending: nullopt gives "started", -1 gives "could not start", and
// the other values here are printed as the exit status. In the description a quote, a backslash, a
// newline and a byte above 0x7F become \x22, \x5C, \x0A and \x82, so the record stays on one line.
TEST(Session, RunRecords) {
    EXPECT_EQ(pc::run_record("kiosk", 'C', "Payroll", std::nullopt),
              "user kiosk entry C \"Payroll\" started");
    EXPECT_EQ(pc::run_record("kiosk", 'C', "Payroll", 0),
              "user kiosk entry C \"Payroll\" ended with exit status 0");
    EXPECT_EQ(pc::run_record("kiosk", 'P', "", -1), "user kiosk entry P \"\" could not start");
    // A description cannot forge a line of its own or end its quotes.
    EXPECT_EQ(pc::run_record("u", 'A', "a\"b\\c\nd\x82", 130),
              "user u entry A \"a\\x22b\\x5Cc\\x0Ad\\x82\" ended with exit status 130");
}

TEST(Session, SessionKeysComeFromTheSystemSettingsAlone) {
    const std::string text =
        "[session]\nlocked = yes\nmenu = /etc/quarlodeck/QUARLO.CFG\ninterpreter = /bin/dash\n"
        "log = yes\nidle = 15\n";
    pc::Settings s;
    std::string error;
    EXPECT_EQ(s.idle_minutes, 0) << "idle is off by default";
    // The final true marks the text as the system settings; without it the [session] section is
    // refused, as the user's text below shows.
    ASSERT_TRUE(pc::parse_settings(text, "/etc/pc.ini", s, error, true)) << error;
    EXPECT_TRUE(s.locked);
    EXPECT_EQ(s.session_menu, "/etc/quarlodeck/QUARLO.CFG");
    EXPECT_EQ(s.interpreter, "/bin/dash");
    EXPECT_TRUE(s.log_runs);
    EXPECT_EQ(s.idle_minutes, 15);
    // Both ends of the range are taken: 0, which is also the default and means off, and 1440, the
    // minutes of a whole day. The refused list below has 1441, the first value past it.
    for (const char* minutes : {"0", "1440"}) {
        pc::Settings b;
        EXPECT_TRUE(pc::parse_settings("[session]\nidle = " + std::string(minutes) + "\n",
                                       "/etc/pc.ini", b, error, true))
            << error;
        EXPECT_EQ(b.idle_minutes, std::atoi(minutes));
    }

    pc::Settings user;
    EXPECT_FALSE(pc::parse_settings("[session]\nlocked = no\n", "/home/u/pc.ini", user, error));
    EXPECT_NE(error.find("/home/u/pc.ini:1: [session] belongs in the system settings"),
              std::string::npos)
        << error;
    for (const char* bad : {"menu = QUARLO.CFG", "interpreter = sh", "locked = maybe", "log = 1",
                            "idle = 1441", "idle = -5", "idle = 15m", "idle =", "idle = 99999"}) {
        SCOPED_TRACE(bad);
        pc::Settings b;
        EXPECT_FALSE(pc::parse_settings("[session]\n" + std::string(bad) + "\n", "/etc/pc.ini", b,
                                        error, true));
        EXPECT_NE(error.find("/etc/pc.ini:2: "), std::string::npos) << error;
    }
}

// The system settings come first and the user's are read over them; root is
// never locked. Run as root (the tests that make root's files skip else).
TEST(Session, SystemSettingsUnderTheUsers) {
    if (::getuid() != 0) GTEST_SKIP() << "the system settings must be root's";
    qt::TempDir t;
    ::chmod(t.path.c_str(), 0755);
    const std::string system = t / "system.ini", user = t / "user.ini";
    qt::write_file(
        system, "[clock]\ndate = 1990-03-07\n[video]\nadapter = mono\n[session]\nlocked = yes\n");
    ::chmod(system.c_str(), 0644);
    qt::write_file(user, "[clock]\ndate = 1999-12-31\n");
    ::setenv("QUARLO_PC", user.c_str(), 1);
    // The date is in both files and the user's wins, while the adapter is only in the system file
    // and survives. The system file says locked = yes, yet the result is false because the test
    // runs as root.
    const pc::Settings s = pc::load_settings(system);
    EXPECT_FALSE(s.locked);
    EXPECT_EQ(s.fixed_year, 1999);
    EXPECT_EQ(s.adapter, pc::Adapter::Mono);
    EXPECT_EQ(s.source, user);
    // None: the user's alone.
    const pc::Settings none = pc::load_settings(t / "none.ini");
    // A system file that does not exist is no error: the adapter falls back to Auto and the date
    // still comes from the user's file.
    EXPECT_EQ(none.fixed_year, 1999);
    EXPECT_EQ(none.adapter, pc::Adapter::Auto);
    ::chmod(system.c_str(), 0666);
    // load_settings ends the process on a refused file, so it runs in a child process here; called
    // directly it would end the whole test program.
    EXPECT_EXIT(pc::load_settings(system), testing::ExitedWithCode(1), "writable by every user");
    ::unsetenv("QUARLO_PC");
}

}  // namespace
