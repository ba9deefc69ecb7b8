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

// Resolves symbolic links, because the tests compare a fixture path with the output of `pwd -P`,
// which prints the physical directory. If realpath fails, the path comes back unchanged.
std::string real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// Drive C is the host directory c and the current directory is c/work, so in DOS terms each test
// starts in "work" on C.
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
    // The shell kills itself and so has no exit status of its own. The signal number is added to
    // 128 as shells do: SIGTERM is 15, giving 143.
    EXPECT_EQ(dos_run_comspec("kill -TERM $$"), 128 + SIGTERM);
}

// Drives count from 0 for A, so 2 is C, 3 is D and 4 is E; -1 asks for the current drive. A failed
// call gives "<fail>", which matches no expected directory.
std::string curdir(int drive) {
    char buf[DOS_PATH_MAX];
    return dos_getcurdir(drive, buf, sizeof buf) == 0 ? buf : "<fail>";
}

TEST_F(DosExec, TheDirectoryACommandEndsInIsCurrentAfterIt) {
    mkdirs("d/x");
    mkdirs("c/work/sub/deep");
    // E lies inside C's tree, so one host directory can have two DOS names: c/work/sub/deep is
    // work\sub\deep on C and deep on E.
    map({{'C', "c"}, {'D', "d"}, {'E', "c/work/sub"}}, "c/work");
    // The directory is taken over even though the command ends with a nonzero status, and that
    // status still comes back.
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
    // The name is relative to E's root, c/work/sub, which leaves one component where C's root
    // would leave three.
    EXPECT_EQ(curdir(4), "deep");
}

TEST_F(DosExec, AnInterpreterThatCannotReportKeepsTheDirectory) {
    // The script hands only its second argument, the command text, to a new shell. The cd succeeds
    // there and the status is 0, yet the DOS directory has to stay as it was.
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
    // Writes each argument in brackets to a file beside the script. The double blank, the quotes,
    // the semicolon and the unexpanded $HOME would all show if the text were split or evaluated on
    // the way.
    put("c/args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.out\"\n");
    chmod(path("c/args.sh").c_str(), 0700);
    setenv("COMSPEC", path("c/args.sh").c_str(), 1);
    EXPECT_EQ(dos_run_comspec("a  b;'c' $HOME \"d\""), 0);
    EXPECT_EQ(get("c/args.sh.out"), "[-c][a  b;'c' $HOME \"d\"]");
}

TEST_F(DosExec, WithoutAnInterpreterNothingRuns) {
    unsetenv("COMSPEC");
    // -1 means that nothing was started, which keeps it apart from an exit status, 0 to 255.
    EXPECT_EQ(dos_run_comspec("touch ran"), -1);
    setenv("COMSPEC", path("c/no-such-shell").c_str(), 1);
    EXPECT_EQ(dos_run_comspec("touch ran"), -1);
    setenv("COMSPEC", "/bin/sh", 1);
    ASSERT_EQ(dos_chdir("SUB"), 0);
    // Removes the current DOS directory on the host while it is still current. The checks below
    // look for the file in its parent and in the test process's own directory.
    ASSERT_EQ(rmdir(path("c/work/sub").c_str()), 0);
    EXPECT_EQ(dos_run_comspec("touch ran"), -1);  // never in another directory
    EXPECT_FALSE(qt::file_exists(path("c/work/ran")));
    EXPECT_FALSE(qt::file_exists("ran"));
}

TEST_F(DosExec, TheChildGetsACleanProcess) {
    int leaked = open(path("c/work").c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 3);
    // An ignored signal stays ignored across exec, unlike one with a handler. SIGPIPE is 13, so if
    // it were inherited, bit 12 would make the SigIgn mask end in 1000 instead of all zeros.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    sigaction(SIGPIPE, &ign, &old_pipe);
    std::string cmd = "test -e /proc/$$/fd/" + std::to_string(leaked) +
                      " && exit 1; grep SigIgn /proc/$$/status > sig";
    EXPECT_EQ(dos_run_comspec(cmd.c_str()), 0);
    EXPECT_EQ(get("c/work/sig"), "SigIgn:\t0000000000000000\n");
    sigaction(SIGPIPE, &old_pipe, nullptr);
    close(leaked);
}

TEST_F(DosExec, TheParentIgnoresInterruptsWhileWaiting) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    // $PPID is the test process itself, which either signal would end by default. Getting 3 back
    // shows that it survived both and still collected the status.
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
