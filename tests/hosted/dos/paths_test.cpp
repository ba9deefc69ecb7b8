// Drives, current directories, path mapping, split and merge, opening files.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dos_fixture.h"

namespace {

// Drives count from 0 for A, and -1 means the current one. A drive's root gives an empty string,
// so failure needs a text of its own.
std::string curdir(int drive) {
    char buf[DOS_PATH_MAX];
    if (dos_getcurdir(drive, buf, sizeof buf) != 0) return "<fail>";
    return buf;
}

std::string host(const char* dos_path) {
    char buf[DOS_PATH_MAX * 4];
    if (dos_host_path(dos_path, buf, sizeof buf) != 0) return "<fail>";
    return buf;
}

// Resolves symbolic links in the expected folder, since the temporary root may be reached through
// one; a path that can't be resolved is returned unchanged.
std::string real(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// The expected parts keep their punctuation: the colon with the drive, the last separator with the
// directory, the dot with the extension.
struct Split {
    const char* path;
    const char *drive, *dir, *name, *ext;
};

TEST(DosSplit, PartsFollowTheRules) {
    const std::string long_name(200, 'n');
    const std::string long_dir = "\\" + long_name + "\\";
    const std::string long_path = "C:" + long_dir + long_name + ".text";
    // Leading blanks are skipped and either slash separates. The extension starts at the last dot
    // after the last separator, so "menu.tar.gz" gives "menu.tar" and ".gz", while "dir.d\name"
    // has none. Thus ".." alone splits into "." and ".", but between separators it belongs to the
    // directory.
    const Split cases[] = {
        {"a:", "a:", "", "", ""},
        {"A:\\MENUS\\", "A:", "\\MENUS\\", "", ""},
        {"A:\\MENUS\\MY.CFG", "A:", "\\MENUS\\", "MY", ".CFG"},
        {"MENU", "", "", "MENU", ""},
        {"A:.XYZ", "A:", "", "", ".XYZ"},
        {"SUB\\MENU.CFG", "", "SUB\\", "MENU", ".CFG"},
        {"  C:/work/sub/menu.tar.gz", "C:", "/work/sub/", "menu.tar", ".gz"},
        {"dir.d\\name", "", "dir.d\\", "name", ""},
        {".", "", "", "", "."},
        {"..", "", "", ".", "."},
        {"\\..\\", "", "\\..\\", "", ""},
        {"", "", "", "", ""},
        {long_path.c_str(), "C:", long_dir.c_str(), long_name.c_str(), ".text"},
    };
    for (const auto& c : cases) {
        char drive[DOS_DRIVE_SIZE], dir[DOS_PATH_MAX], name[DOS_PATH_MAX], ext[DOS_PATH_MAX];
        ASSERT_EQ(dos_fnsplit(c.path, drive, dir, name, ext), 0) << c.path;
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(DosSplit, APartThatDoesNotFitIsRefused) {
    char drive[DOS_DRIVE_SIZE], dir[DOS_PATH_MAX], name[DOS_PATH_MAX], ext[DOS_PATH_MAX];
    const std::string too_long_dir = "\\" + std::string(DOS_PATH_MAX, 'd') + "\\X.CFG";
    const std::string too_long_name = std::string(DOS_PATH_MAX, 'n') + ".CFG";
    // One path overflows the directory and the other the name; both parts come back empty in
    // either case, so no cut-off part is left to use.
    for (const std::string& p : {too_long_dir, too_long_name}) {
        EXPECT_EQ(dos_fnsplit(p.c_str(), drive, dir, name, ext), -1);
        EXPECT_STREQ(dir, "");
        EXPECT_STREQ(name, "");
    }
    // The longest parts that fit.
    const std::string fits =
        std::string(DOS_PATH_MAX - 2, 'd') + "\\" + std::string(DOS_PATH_MAX - 1, 'n');
    // Both parts are DOS_PATH_MAX - 1 characters, the directory counting its backslash, which
    // leaves one byte for the terminator. The limit holds for each part, so the whole path may be
    // longer than DOS_PATH_MAX.
    EXPECT_EQ(dos_fnsplit(fits.c_str(), drive, dir, name, ext), 0);
    EXPECT_EQ(std::string(name).size(), size_t(DOS_PATH_MAX - 1));
}

// Both platforms take the printer device by this one rule.
TEST(DosPrinterName, PrnInAnyCaseWithOrWithoutItsColon) {
    for (const char* yes : {"PRN", "prn", "Prn:", "PRN:"})
        EXPECT_TRUE(dos_is_printer_name(yes)) << yes;
    // The whole argument must be the name: a drive, a directory, an extension or a second colon
    // makes it something else.
    for (const char* no : {"", "PR", "PRN::", "PRNX", "LPT1", "C:PRN", "\\PRN", "PRN.TXT"})
        EXPECT_FALSE(dos_is_printer_name(no)) << no;
    EXPECT_FALSE(dos_is_printer_name(nullptr));
}

TEST(DosMerge, AddsSeparatorsAndRefusesOverflow) {
    struct Merge {
        const char *drive, *dir, *name, *ext, *out;
    } cases[] = {
        {"A", "\\MENUS", "QUARLO", ".CFG", "A:\\MENUS\\QUARLO.CFG"},
        {"A", "\\", "QUARLO", ".CFG", "A:\\QUARLO.CFG"},
        {"C", "SUB", "MENU", ".CFG", "C:SUB\\MENU.CFG"},
        {"C:", "work/", "MENU", "", "C:work/MENU"},
        {"", "", "name", "txt", "name.txt"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    // A missing colon, separator or dot is added and one already there is not doubled; a forward
    // slash counts as a separator and is kept. "SUB" gets no leading backslash, so the result
    // stays relative to the drive's directory. Null parts count as empty.
    for (const auto& c : cases) {
        char out[DOS_PATH_MAX];
        ASSERT_EQ(dos_fnmerge(out, sizeof out, c.drive, c.dir, c.name, c.ext), 0) << c.out;
        EXPECT_STREQ(out, c.out);
    }
    // The merged path has 19 characters and needs 20 bytes with its terminator: 14 are refused and
    // leave an empty string, while `exact` just fits.
    char small[14];
    EXPECT_EQ(dos_fnmerge(small, sizeof small, "A", "\\MENUS", "QUARLO", ".CFG"), -1);
    EXPECT_STREQ(small, "");
    char exact[20];
    EXPECT_EQ(dos_fnmerge(exact, sizeof exact, "A", "\\MENUS", "QUARLO", ".CFG"), 0);
}

class DosDrives : public DosTest {
   protected:
    // The base SetUp comes first because it maps C to the root, which the map call here replaces.
    // Names on disk mix upper and lower case so that the tests can tell case-blind lookup from
    // exact matching. The ten bytes of file.txt matter to the seek test.
    void SetUp() override {
        DosTest::SetUp();
        mkdirs("c/Work/Sub");
        mkdirs("a/menus");
        put("a/menus/quarlo.cfg", "x");
        put("c/Work/file.txt", "0123456789");
        map({{'C', "c"}, {'A', "a"}}, "c/Work");
    }
};

TEST_F(DosDrives, EachDriveKeepsItsOwnDirectory) {
    EXPECT_EQ(dos_getdrive(), 2);
    EXPECT_EQ(curdir(-1), "Work");
    EXPECT_EQ(curdir(0), "");
    EXPECT_EQ(curdir(1), "<fail>");  // B is not mapped

    // Drive 25 is not mapped, so the request is ignored and C stays current.
    dos_setdrive(25);
    EXPECT_EQ(dos_getdrive(), 2);
    dos_setdrive(0);
    EXPECT_EQ(dos_getdrive(), 0);

    EXPECT_EQ(dos_chdir("MENUS"), 0);  // case-insensitive: finds "menus"
    EXPECT_EQ(curdir(-1), "menus");
    EXPECT_EQ(dos_chdir("C:SUB"), 0);  // relative to C's own directory
    EXPECT_EQ(curdir(2), "Work\\Sub");
    EXPECT_EQ(dos_getdrive(), 0);  // chdir never changes the drive
    EXPECT_EQ(curdir(0), "menus");

    // The path is reduced step by step and reported with the spelling on disk: "WORK" and "sub"
    // come back as "Work\Sub", without the trailing slash.
    EXPECT_EQ(dos_chdir("C:/work/../WORK/./sub/"), 0);
    EXPECT_EQ(curdir(2), "Work\\Sub");
    // With no drive letter this applies to the current drive, A, and leaves C alone.
    EXPECT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(curdir(0), "");
}

TEST_F(DosDrives, ChdirRefusesWhatIsNoDirectory) {
    // In turn: a missing folder, a file, an unmapped drive, an empty path and a drive that is no
    // letter. C's directory must survive each refusal.
    for (const char* bad : {"C:\\Work\\nothere", "C:\\Work\\file.txt", "Q:\\", "", "1:\\"}) {
        EXPECT_EQ(dos_chdir(bad), -1) << bad;
        EXPECT_EQ(curdir(2), "Work") << bad;
    }
}

TEST_F(DosDrives, DotDotStopsAtTheDriveRoot) {
    EXPECT_EQ(dos_chdir("..\\..\\..\\.."), 0);
    EXPECT_EQ(curdir(2), "");
    // The surplus ".." steps are dropped at the root of A, so the remaining names land below A's
    // host folder and not in the host's own /etc.
    EXPECT_EQ(host("A:\\..\\..\\..\\etc\\passwd"), real(path("a")) + "/etc/passwd");
    EXPECT_EQ(host("A:menus/../../.."), real(path("a")));
}

TEST_F(DosDrives, PathsMapThroughTheDrive) {
    const std::string c = real(path("c")), a = real(path("a"));
    // A path without a drive starts in the current directory of C, which is Work.
    EXPECT_EQ(host("file.txt"), c + "/Work/file.txt");
    EXPECT_EQ(host("FILE.TXT"), c + "/Work/file.txt");
    EXPECT_EQ(host("A:MENUS\\QUARLO.CFG"), a + "/menus/quarlo.cfg");
    EXPECT_EQ(host("a:/Menus/New/Thing"), a + "/menus/New/Thing");  // missing names kept
    EXPECT_EQ(host("Q:\\X"), "<fail>");

    // Filled beforehand, so that the empty string checked below must have been written by the
    // failing call.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(dos_host_path("A:\\MENUS\\QUARLO.CFG", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
    char buf[DOS_PATH_MAX];
    const std::string deep = "\\" + std::string(DOS_PATH_MAX, 'x');
    EXPECT_EQ(dos_host_path(deep.c_str(), buf, sizeof buf), -1);
}

TEST_F(DosTest, HostDirectoryOutsideEveryDriveStartsAtTheRoot) {
    mkdirs("elsewhere");
    mkdirs("c/x");
    map({{'C', "c"}}, "elsewhere");
    EXPECT_EQ(curdir(2), "");
    // The host folder c/x lies below D's folder, so D, number 3, starts in "x".
    map({{'D', "c"}}, "c/x");  // without C the first mapped drive is current
    EXPECT_EQ(dos_getdrive(), 3);
    EXPECT_EQ(curdir(-1), "x");
}

TEST_F(DosDrives, OpenNeverCreatesOrTruncates) {
    // Neither mode may create the file; the check on the host side would find one left behind by a
    // failed open.
    EXPECT_EQ(dos_open("A:\\MENUS\\NEW.CFG", DOS_READWRITE), -1);
    EXPECT_EQ(dos_open("A:\\MENUS\\NEW.CFG", DOS_READ), -1);
    EXPECT_FALSE(qt::file_exists(path("a/menus/NEW.CFG")));
    EXPECT_EQ(dos_open("A:\\MENUS", DOS_READ), -1);  // a directory is no file
    EXPECT_EQ(dos_open("A:\\", DOS_READWRITE), -1);

    int h = dos_open("FILE.TXT", DOS_READWRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "ab", 2), 2);
    // Still 10 after writing two bytes at the start: opening kept the old contents, and the write
    // replaced "01" only.
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), 10);
    // Reading at offset 1 gives the "b" just written, so reads and writes share one position that
    // the seek moves.
    EXPECT_EQ(dos_seek(h, 1, DOS_SEEK_SET), 1);
    char c = 0;
    EXPECT_EQ(dos_read(h, &c, 1), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(dos_commit(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(get("c/Work/file.txt"), "ab23456789");
    EXPECT_EQ(dos_close(h), -1);  // already closed
}

}  // namespace
