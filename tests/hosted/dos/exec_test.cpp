// Running commands through COMSPEC.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "dos_fixture.h"

namespace {

std::string real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class DosExec : public DosTest {
   protected:
    void SetUp() override {
        DosTest::SetUp();
        mkdirs("c/work/sub");
        map({{'C', "c"}}, "c/work");
    }
};

TEST_F(DosExec, RunsInTheCurrentDosDirectoryAndReturnsTheStatus) {
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(dos_run_comspec("pwd -P > where; exit 7"), 7);
    EXPECT_EQ(get("c/work/sub/where"), real(path("c/work/sub")) + "\n");
    EXPECT_EQ(dos_run_comspec(""), 0);  // an empty command line runs too
    EXPECT_EQ(dos_run_comspec("kill -TERM $$"), 128 + SIGTERM);
}

std::string curdir(int drive) {
    char buf[DOS_PATH_MAX];
    return dos_getcurdir(drive, buf, sizeof buf) == 0 ? buf : "<fail>";
}

TEST_F(DosExec, TheDirectoryACommandEndsInIsCurrentAfterIt) {
    mkdirs("d/x");
    mkdirs("c/work/sub/deep");
    map({{'C', "c"}, {'D', "d"}, {'E', "c/work/sub"}}, "c/work");
    EXPECT_EQ(dos_run_comspec("cd sub; exit 7"), 7);
    EXPECT_EQ(curdir(-1), "work\\sub");
    EXPECT_EQ(dos_run_comspec("pwd -P > here"), 0);
    EXPECT_TRUE(qt::file_exists(path("c/work/sub/here")));
    // Outside every drive: nothing changes.
    EXPECT_EQ(dos_run_comspec("cd /"), 0);
    EXPECT_EQ(curdir(-1), "work\\sub");
    // Held by C (current) and E: the current drive keeps it.
    EXPECT_EQ(dos_run_comspec("cd deep"), 0);
    EXPECT_EQ(dos_getdrive(), 2);
    EXPECT_EQ(curdir(-1), "work\\sub\\deep");
    // Held by D alone: D becomes current there; C keeps its directory.
    EXPECT_EQ(dos_run_comspec(("cd " + path("d/x")).c_str()), 0);
    EXPECT_EQ(dos_getdrive(), 3);
    EXPECT_EQ(curdir(3), "x");
    EXPECT_EQ(curdir(2), "work\\sub\\deep");
    // Held by C and E, the current drive D holding neither: the deeper E.
    EXPECT_EQ(dos_run_comspec(("cd " + path("c/work/sub/deep")).c_str()), 0);
    EXPECT_EQ(dos_getdrive(), 4);
    EXPECT_EQ(curdir(4), "deep");
}

TEST_F(DosExec, AnInterpreterThatCannotReportKeepsTheDirectory) {
    put("c/cmd", "#!/bin/sh\nexec /bin/sh -c \"$2\"\n");
    chmod(path("c/cmd").c_str(), 0700);
    setenv("COMSPEC", path("c/cmd").c_str(), 1);
    EXPECT_EQ(dos_run_comspec("cd sub"), 0);
    EXPECT_EQ(curdir(-1), "work");
    // A command that sets its own EXIT trap, or replaces the shell, reports
    // nothing either.
    setenv("COMSPEC", "/bin/sh", 1);
    EXPECT_EQ(dos_run_comspec("trap 'true' EXIT; cd sub"), 0);
    EXPECT_EQ(dos_run_comspec("cd sub && exec true"), 0);
    EXPECT_EQ(curdir(-1), "work");
}

TEST_F(DosExec, TheCommandIsOneArgumentAfterDashC) {
    put("c/args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.out\"\n");
    chmod(path("c/args.sh").c_str(), 0700);
    setenv("COMSPEC", path("c/args.sh").c_str(), 1);
    EXPECT_EQ(dos_run_comspec("a  b;'c' $HOME \"d\""), 0);
    EXPECT_EQ(get("c/args.sh.out"), "[-c][a  b;'c' $HOME \"d\"]");
}

TEST_F(DosExec, WithoutAnInterpreterNothingRuns) {
    put("c/work/notes.txt", "not a program\n");
    struct Case {
        const char* comspec;  // null: unset
        std::string why;      // what dos_last_error says
    };
    const std::string missing = path("c/no-such-shell");
    const Case cases[] = {
        {nullptr, "COMSPEC is not set"},
        {"", "COMSPEC is empty"},
        {missing.c_str(), "COMSPEC=" + missing + ": No such file or directory"},
        {"bin/sh", "COMSPEC=bin/sh: a relative path; it must be absolute or a name found on PATH"},
        {"no-such-shell-here", "COMSPEC=no-such-shell-here: not found on PATH"},
        {"/bin/sh -e",
         "COMSPEC=/bin/sh -e: names a program with arguments; it names the program "
         "alone"},
        {"sh -e", "COMSPEC=sh -e: names a program with arguments; it names the program alone"},
        {"/tmp", "COMSPEC=/tmp: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comspec ? c.comspec : "(unset)");
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        EXPECT_EQ(dos_run_comspec("touch ran"), -1);
        EXPECT_EQ(std::string(dos_last_error()), c.why);
    }
    setenv("COMSPEC", "/bin/sh", 1);
    ASSERT_EQ(dos_chdir("SUB"), 0);
    ASSERT_EQ(rmdir(path("c/work/sub").c_str()), 0);
    EXPECT_EQ(dos_run_comspec("touch ran"), -1);  // never in another directory
    EXPECT_NE(std::string(dos_last_error()).find("the folder "), std::string::npos);
    EXPECT_FALSE(qt::file_exists(path("c/work/ran")));
    EXPECT_FALSE(qt::file_exists("ran"));
}

// A bare name is looked up on PATH, in absolute folders only: a program of
// that name in the current folder never runs.
TEST_F(DosExec, ABareNameIsFoundOnThePath) {
    mkdirs("bin");
    put("bin/qsh", "#!/bin/sh\nexec /bin/sh \"$@\"\n");
    put("c/work/qsh", "#!/bin/sh\ntouch planted\n");
    chmod(path("bin/qsh").c_str(), 0700);
    chmod(path("c/work/qsh").c_str(), 0700);
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (".:" + path("bin")).c_str(), 1);
    setenv("COMSPEC", "qsh", 1);
    EXPECT_EQ(dos_run_comspec("exit 5"), 5);
    EXPECT_FALSE(qt::file_exists(path("c/work/planted")));
    setenv("PATH", ".", 1);
    EXPECT_EQ(dos_run_comspec("exit 5"), -1);
    setenv("PATH", saved.c_str(), 1);
}

// The folder report takes one absolute path line that fits the host's
// limit and names a folder that can be entered; anything else leaves the
// folder where the command started, and a flood never blocks the shell.
TEST_F(DosExec, TheFolderReportTakesOneBoundedPathLine) {
    // An interpreter named sh whose EXIT report is written by $REPORT.
    mkdirs("fake");
    put("fake/sh",
        "#!/bin/sh\n"
        "to=$(printf '%s' \"$2\" | sed -n \"s|^trap 'pwd -P 2>/dev/null "
        ">\\(/proc/[0-9]*/fd/[0-9]*\\)' "
        "EXIT; .*|\\1|p\")\n"
        "[ -n \"$to\" ] || exit 9\n"
        "eval \"$REPORT\" > \"$to\"\n");
    chmod(path("fake/sh").c_str(), 0700);
    setenv("COMSPEC", path("fake/sh").c_str(), 1);
    const std::string sub = real(path("c/work/sub"));
    setenv("SUB", sub.c_str(), 1);
    struct Case {
        const char* report;
        std::string ends_in;
    };
    const Case cases[] = {
        {"printf '%s\\n' \"$SUB\"", "work\\sub"},
        {"printf 'sub\\n'", "work"},
        {"printf '%s\\n%s\\n' \"$SUB\" \"$SUB\"", "work"},
        {"printf '%s' \"$SUB\"", "work"},
        {"printf '%s\\n' \"$SUB/gone\"", "work"},
        {"printf '%s/%05000d\\n' \"$SUB\" 0", "work"},
        {"printf '%s\\0\\n' \"$SUB\"", "work"},
        {"head -c 1000000 /dev/zero; printf '%s\\n' \"$SUB\"", "work"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        ASSERT_EQ(dos_chdir("C:\\WORK"), 0);
        setenv("REPORT", c.report, 1);
        EXPECT_EQ(dos_run_comspec("true"), 0);
        EXPECT_EQ(curdir(-1), c.ends_in);
    }
    unsetenv("REPORT");
    unsetenv("SUB");
}

// A command ended in a folder that is gone before the next one starts: the
// next starts where the last one started.
TEST_F(DosExec, AFolderGoneAfterItsReportFallsBackToTheLastStart) {
    EXPECT_EQ(dos_run_comspec("cd sub"), 0);
    EXPECT_EQ(curdir(-1), "work\\sub");
    ASSERT_EQ(rmdir(path("c/work/sub").c_str()), 0);
    EXPECT_EQ(dos_run_comspec("pwd -P > where"), 0);
    EXPECT_EQ(get("c/work/where"), real(path("c/work")) + "\n");
    EXPECT_EQ(curdir(-1), "work");
}

TEST_F(DosExec, TheChildGetsACleanProcess) {
    int leaked = open(path("c/work").c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 3);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    sigaction(SIGPIPE, &ign, &old_pipe);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &old_mask);
    std::string cmd = "test -e /proc/$$/fd/" + std::to_string(leaked) +
                      " && exit 1; exec grep -E 'Sig(Blk|Ign)' /proc/self/status > sig";
    EXPECT_EQ(dos_run_comspec(cmd.c_str()), 0);
    EXPECT_EQ(get("c/work/sig"), qt::clean_signal_status());
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    close(leaked);
}

TEST_F(DosExec, TheParentIgnoresInterruptsWhileWaiting) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    EXPECT_EQ(dos_run_comspec("kill -INT $PPID; kill -QUIT $PPID; exit 3"), 3);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(DosExec, TheTerminalIsHandedOverAndTakenBack) {
    auto* b = new CountingBackend;
    pc::set_backend(b);
    pc::ensure_display();
    dos_puts("on screen");
    EXPECT_EQ(dos_run_comspec("exit 0"), 0);
    EXPECT_EQ(b->suspends, 1);
    EXPECT_EQ(b->resumes, 1);
}

}  // namespace
