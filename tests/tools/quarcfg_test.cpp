// quarcfg and the bundled example menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>

#include "support/support.h"

namespace {

// The bundled menus, the example and the DOS diskette's, each kept beside its
// listing: the two must agree both ways.
TEST(Quarcfg, BundledMenusMatchTheirListings) {
    for (const char* folder : {"examples", "src/realmode/disk"}) {
        SCOPED_TRACE(folder);
        const std::string dir = std::string(QUARLO_SOURCE_DIR) + "/" + folder + "/";
        qt::TempDir t;
        qt::Run show = qt::run({.program = "quarcfg", .args = {"show", dir + "QUARLO.CFG"}});
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_EQ(show.out, qt::read_file(dir + "quarlo-menu.txt"));

        qt::Run made =
            qt::run({.program = "quarcfg", .args = {"new", t / "M.CFG", dir + "quarlo-menu.txt"}});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(qt::read_file(t / "M.CFG"), qt::read_file(dir + "QUARLO.CFG"));
    }
}

TEST(Quarcfg, RefusesBadInputAndNeverOverwrites) {
    qt::TempDir t;
    qt::write_file(t / "KEEP.CFG", "precious");
    qt::write_file(t / "long.txt", "A|" + std::string(31, 'd') + "|x\n");
    qt::write_file(t / "bad.txt", "Q|no such letter\n");
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"new", t / "KEEP.CFG"}, 1},
        {{"new", t / "L.CFG", t / "long.txt"}, 1},
        {{"new", t / "B.CFG", t / "bad.txt"}, 1},
        {{"show", t / "KEEP.CFG"}, 1},
        {{"show", t / "missing"}, 1},
        {{"frob"}, 2},
    };
    for (const Case& c : cases) {
        qt::Run r = qt::run({.program = "quarcfg", .args = c.args});
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(qt::read_file(t / "KEEP.CFG"), "precious");
    EXPECT_FALSE(qt::file_exists(t / "L.CFG"));

    qt::Run empty = qt::run({.program = "quarcfg", .args = {"new", t / "E.CFG"}});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(qt::read_file(t / "E.CFG"), qt::valid_config());
}

TEST(Quarcfg, ShowBoundsATextWithoutItsNulAsTheMenuDoes) {
    qt::TempDir t;
    std::string image = qt::valid_config();
    image.replace(0, 31, std::string(31, 'd'));  // entry A's description, no NUL
    image.replace(31, 3, std::string("cmd", 3));
    qt::write_file(t / "F.CFG", image);
    qt::Run show = qt::run({.program = "quarcfg", .args = {"show", t / "F.CFG"}});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("\nA|" + std::string(30, 'd') + "|cmd\n"), std::string::npos)
        << show.out;
}

// Runs a shell line in `dir`; its exit code.
int sh(const qt::TempDir& dir, const std::string& line) {
    const std::string cmd = "cd '" + dir.path + "' && Q='" + qt::bin("quarcfg") + "' && " + line;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Nothing is lost quietly: a listing that cannot be written whole, a file
// that cannot be made whole, a file that is no menu file. Each fails with
// exit code 1 and a reason, and leaves no file behind.
TEST(Quarcfg, FailuresAreErrorsAndLeaveNoFile) {
    qt::TempDir t;
    std::string image = qt::valid_config();
    qt::set_text(image, 'A', "Alpha", "a");
    qt::write_file(t / "M.CFG", image);
    qt::write_file(t / "m.txt", "A|Alpha|a\n");
    mkfifo((t / "fifo").c_str(), 0600);
    struct Case {
        const char* line;
        const char* says;
        const char* left;  // a file that must not exist afterwards
    } cases[] = {
        {"$Q show M.CFG > /dev/full", "could not be written whole", nullptr},
        {"(ulimit -f 1; exec $Q new N.CFG m.txt)", "no file was made", "N.CFG"},
        {"$Q new fifo/N.CFG", "cannot make it", nullptr},
        {"timeout 10 $Q show fifo", "not a regular file", nullptr},
        {"$Q show /dev/zero", "not a regular file", nullptr},
        {"$Q show .", "Is a directory", nullptr},
        {"$Q new M.CFG m.txt", "never overwritten", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sh(t, std::string(c.line) + " 2>err.txt"), 1);
        EXPECT_NE(qt::read_file(t / "err.txt").find(c.says), std::string::npos)
            << qt::read_file(t / "err.txt");
        if (c.left) {
            EXPECT_FALSE(qt::file_exists(t / c.left));
        }
    }
    EXPECT_EQ(qt::read_file(t / "M.CFG"), image);
    // The retry after a cut-short attempt is not blocked by it.
    EXPECT_EQ(sh(t, "$Q new N.CFG m.txt && $Q show N.CFG > n.txt"), 0);
    EXPECT_EQ(qt::read_file(t / "n.txt").substr(0, 21), "*|\nA|Alpha|a\nB||\nC||\n");
}

// new makes its file whole under its name or not at all, and never over an
// existing one, on every file system: FAT (no hard links), one without a
// rename that refuses to replace, and one with neither (FAT through FUSE).
TEST(Quarcfg, NewOnFileSystemsWithoutHardLinks) {
    for (const char* fs : {"fat", "no-noreplace", "fuse-fat"}) {
        SCOPED_TRACE(fs);
        qt::TempDir t;
        qt::write_file(t / "m.txt", "A|Alpha|a\n");
        qt::write_file(t / "KEEP.CFG", "precious");
        const std::vector<std::string> env = {std::string("QUARLO_TEST_FS=") + fs,
                                              std::string("LD_PRELOAD=") + FS_SHIM,
                                              "ASAN_OPTIONS=verify_asan_link_order=0"};
        qt::Run made =
            qt::run({.program = "quarcfg", .args = {"new", t / "N.CFG", t / "m.txt"}, .env = env});
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, "");
        qt::Run shown = qt::run({.program = "quarcfg", .args = {"show", t / "N.CFG"}});
        EXPECT_EQ(shown.out.substr(0, 16), "*|\nA|Alpha|a\nB||");
        qt::Run kept = qt::run(
            {.program = "quarcfg", .args = {"new", t / "KEEP.CFG", t / "m.txt"}, .env = env});
        EXPECT_EQ(kept.status, 1);
        EXPECT_EQ(qt::read_file(t / "KEEP.CFG"), "precious");
        EXPECT_EQ(sh(t, "test $(ls -A | wc -l) -eq 3"), 0) << "no temporary file is left";
    }
}

// With neither way, a file made under its own name that cannot be written
// whole is removed again. (The faults spare the temporary file's write,
// commit and close.)
TEST(Quarcfg, NewWithNeitherWayLeavesNoFileOnAFailure) {
    for (const char* fault : {"write:EIO:2505", "fsync:EIO:1", "close:EIO:1"}) {
        SCOPED_TRACE(fault);
        qt::TempDir t;
        qt::write_file(t / "m.txt", "A|Alpha|a\n");
        qt::Run made =
            qt::run({.program = "quarcfg",
                     .args = {"new", t / "N.CFG", t / "m.txt"},
                     .env = {"QUARLO_TEST_FS=fuse-fat", std::string("QUARLO_TEST_FAULT=") + fault,
                             "QUARLO_TEST_FAULT_NAME=N.CFG", std::string("LD_PRELOAD=") + FS_SHIM,
                             "ASAN_OPTIONS=verify_asan_link_order=0"}});
        EXPECT_EQ(made.status, 1);
        EXPECT_NE(made.err.find("no file was made"), std::string::npos) << made.err;
        EXPECT_EQ(sh(t, "test $(ls -A | wc -l) -eq 1"), 0) << "a file is left";
    }
}

// show reads a menu file as the programs load it, however long: CRs before
// the record are dropped a record's size at a time.
TEST(Quarcfg, ShowTakesEveryFileTheProgramsLoad) {
    qt::TempDir t;
    std::string image = qt::valid_config();
    qt::set_text(image, 'A', "Alpha", "a");
    qt::write_file(t / "LONG.CFG", std::string(1505 * 800, '\r') + image);
    ASSERT_GT(qt::read_file(t / "LONG.CFG").size(), size_t(1) << 20);
    qt::Run show = qt::run({.program = "quarcfg", .args = {"show", t / "LONG.CFG"}});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.substr(0, 14), "*|\nA|Alpha|a\nB");
    qt::Run menu =
        qt::run({.program = "quarlo", .args = {"LONG.CFG"}, .keys = "<Snap><Esc>y", .cwd = t.path});
    EXPECT_EQ(menu.status, 0) << menu.err;
    ASSERT_FALSE(menu.screens.empty());
    std::string screen;
    for (int row = 0; row < 25; ++row) screen += menu.screens[0].row_text(row);
    EXPECT_NE(screen.find("Alpha"), std::string::npos) << screen;
}

// For random valid files, show piped into new makes a file whose texts are
// the original's byte for byte (what follows a NUL is not a text).
TEST(Quarcfg, ShowPipedIntoNewKeepsEveryText) {
    qt::TempDir t;
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::string image(1505, '\0');
        for (char& c : image) c = char(rng() % 256);
        for (char& c : image)
            while (c == 13 || c == 26) c = char(rng() % 256);
        // Ends some texts early, some not at all.
        for (size_t at = 0; at < 1503; at += 1 + rng() % 40) image[at] = '\0';
        image[1503] = '@';
        image[1504] = '\0';
        qt::write_file(t / "IN.CFG", image);
        std::remove((t / "OUT.CFG").c_str());
        ASSERT_EQ(sh(t, "$Q show IN.CFG | $Q new OUT.CFG -"), 0) << round;
        const std::string out = qt::read_file(t / "OUT.CFG");
        ASSERT_EQ(out.size(), image.size());
        const auto text = [](const std::string& im, size_t at, size_t width) {
            size_t n = 0;
            while (n < width - 1 && im[at + n] != '\0') ++n;
            return im.substr(at, n);
        };
        for (size_t k = 0; k < 16; ++k) {
            EXPECT_EQ(text(out, 92 * k, 31), text(image, 92 * k, 31)) << round << " " << k;
            EXPECT_EQ(text(out, 92 * k + 31, 61), text(image, 92 * k + 31, 61))
                << round << " " << k;
        }
        EXPECT_EQ(text(out, 1472, 31), text(image, 1472, 31)) << round;
    }
}

}  // namespace
