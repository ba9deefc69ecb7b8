// Whole-program tests of the plain menu build on the headless PC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// Starts whole builds of the menu with temporary folders as drives C and A, feeds them keys, and
// judges them by exit status, output, screens and the files left behind. A test fills a Machine
// with configuration images derived from a valid one, then runs it through menu(), or through
// qt::run directly where the program or the environment must differ. Each <Snap> reached adds a
// picture to the run's screens in key order, so an index into them follows from the key string.
// What one run changes on the drives is there for the next run on the same Machine.
struct Machine {
    qt::TempDir root;  // drive C
    qt::TempDir a;     // drive A
    std::string ini() const { return "[drives]\nC = " + root.path + "\nA = " + a.path + "\n"; }
};

// `extra` is joined on behind the [drives] section, so it has to open with a section line of its
// own, as "[video]\n" does; bare settings would fall into [drives].
qt::Run menu(const Machine& m, std::vector<std::string> args, const std::string& cwd,
             const std::string& keys, const std::string& extra = "") {
    return qt::run({.program = "quarlo-plain",
                    .args = std::move(args),
                    .keys = keys,
                    .cwd = cwd,
                    .ini_extra = m.ini() + extra});
}

std::string menu_file(const std::string& title) {
    std::string image = qt::valid_config();
    qt::set_text(image, '*', title);
    return image;
}

TEST(MenuPaths, ResolvesTheConfigurationFile) {
    struct Case {
        std::string cwd, arg, file, shown;
    };
    // Slashes are shown as backslashes and ".." stays as typed. A bare name gets the full current
    // directory, so MENU in WORK is C:\WORK\MENU, while an argument with a relative folder only
    // gets the drive in front: SUB/ becomes C:SUB\QUARLO.CFG, with no backslash after the colon. A
    // trailing separator, a bare drive or a name that is only an extension (A:.XYZ) brings in the
    // default name QUARLO.CFG.
    const Case cases[] = {
        {"WORK", "", "WORK/QUARLO.CFG", "C:\\WORK\\QUARLO.CFG"},
        {"", "", "QUARLO.CFG", "C:\\QUARLO.CFG"},
        {"WORK", "a:", "@A/QUARLO.CFG", "A:\\QUARLO.CFG"},
        {"WORK", "A:\\MENUS\\", "@A/MENUS/QUARLO.CFG", "A:\\MENUS\\QUARLO.CFG"},
        {"WORK", "A:\\MENUS\\MY.CFG", "@A/MENUS/MY.CFG", "A:\\MENUS\\MY.CFG"},
        {"WORK", "A:/MENUS/MY.CFG", "@A/MENUS/MY.CFG", "A:\\MENUS\\MY.CFG"},
        {"WORK", "../WORK/SUB/MENU.CFG", "WORK/SUB/MENU.CFG", "C:..\\WORK\\SUB\\MENU.CFG"},
        {"WORK", "SUB/", "WORK/SUB/QUARLO.CFG", "C:SUB\\QUARLO.CFG"},
        {"WORK", "MENU", "WORK/MENU", "C:\\WORK\\MENU"},
        {"WORK", "A:.XYZ", "@A/QUARLO.CFG", "A:\\QUARLO.CFG"},
        {"WORK", "SUB\\MENU.CFG", "WORK/SUB/MENU.CFG", "C:SUB\\MENU.CFG"},
        {"WORK", "quarlo.cfg", "WORK/QUARLO.CFG", "C:\\WORK\\quarlo.cfg"},
        // A first folder name that begins with ':' is no drive.
        {":W", "", ":W/QUARLO.CFG", "C:\\:W\\QUARLO.CFG"},
        {"", ":X\\..\\", "QUARLO.CFG", "C::X\\..\\QUARLO.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.empty() ? "(no argument)" : c.arg);
        Machine m;
        fs::create_directories(m.root / "WORK/SUB");
        // Needed for the folder ":W"; for the other rows the directory already exists and the call
        // changes nothing.
        fs::create_directories(m.root / c.cwd);
        fs::create_directories(m.a / "MENUS");
        // A leading "@A" puts the file on drive A. substr(2) drops those two characters and keeps
        // the slash, so "@A/MENUS/MY.CFG" leaves "/MENUS/MY.CFG" below that drive's folder.
        std::string file = c.file[0] == '@' ? m.a / c.file.substr(2) : m.root / c.file;
        qt::write_file(file, menu_file("Found"));
        std::vector<std::string> args;
        if (!c.arg.empty()) args.push_back(c.arg);
        qt::Run r = menu(m, args, m.root / c.cwd, "<Snap><Esc>y");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_GE(r.screens.size(), 1u);
        const qt::Dump& d = r.screens[0];
        // The 5 is the length of "PATH=". For C:\QUARLO.CFG, 13 characters, 18 are compared from
        // column 1 of row 22.
        EXPECT_EQ(d.text_at(1, 22, 5 + int(c.shown.size())), "PATH=" + c.shown);
        EXPECT_EQ(d.text_at(25, 2, 5), "Found");
    }
}

TEST(MenuStart, UsageAndInvalidFiles) {
    Machine m;
    // There is no menu file yet, and still the usage text comes out, not the one for a bad file:
    // the number of arguments is checked first.
    qt::Run usage = menu(m, {"one", "two"}, m.root.path, "");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "\nUSAGE ERROR, Usage is\n QUARLO configfile\n");
    EXPECT_TRUE(usage.screens.empty()) << "the screen was touched";

    const std::string three =
        "Invalid config file.\nFile=C:\\QUARLO.CFG\nRestore this file from a backup or use "
        "correct file.\n";
    qt::Run missing = menu(m, {}, m.root.path, "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, three);
    // Beside the screen, where the file was looked for and how to make one.
    const std::string host = m.root / "QUARLO.CFG";
    EXPECT_EQ(missing.err, "quarlodeck: there is no menu file " + host +
                               "; make one with: quarcfg new " + host + "\n");

    // The image has 1505 bytes, as the 495 added below make 2000. The marker must end at index
    // 1503 and index 1504 must be zero. A file that stops after 1504 bytes passes, because its
    // missing last byte counts as zero, and bytes from index 1505 on do not matter.
    std::string image = qt::valid_config();
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {image, true},
        {image.substr(0, 1504), true},                             // last byte still zero
        {image.substr(0, 1503), false},                            // marker cut off
        {image.substr(0, 100) + "\r" + image.substr(101), false},  // a CR shifts the marker
        {image + std::string(495, 'x'), true},                     // 2000 bytes
        {image.substr(0, 1504) + " ", false},                      // byte 1504 is a blank
        {std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        qt::write_file(m.root / "QUARLO.CFG", c.bytes);
        // The keys serve the valid files, which need them to leave the menu; a refused file ends
        // the run before the menu comes up.
        qt::Run r = menu(m, {}, m.root.path, "<Esc>y");
        EXPECT_EQ(r.status, c.valid ? 0 : 1) << r.out;
        if (!c.valid) {
            EXPECT_EQ(r.out, three);
            // The advice to make a file is only for a missing one; even an empty file counts as
            // present.
            EXPECT_EQ(r.err, "") << "the file is there";
        }
    }
}

TEST(MenuScreen, PaintsEveryText) {
    Machine m;
    std::string image = menu_file("Main Disk");
    qt::set_text(image, 'A', "Word processor", "wp");
    qt::set_text(image, 'I', "Spreadsheet  ", "sc");
    qt::set_text(image, 'P', std::string(30, 'p'), "");
    // The entries lie 92 bytes apart and H is number 7 counted from A as 0, so byte 644 is the
    // first character of its description.
    image[92 * 7 + 0] = '\x01';  // a control byte shows its glyph
    qt::write_file(m.root / "QUARLO.CFG", image);
    qt::Run r = menu(m, {}, m.root.path, "<Snap><Esc>y");
    ASSERT_EQ(r.status, 0);
    const qt::Dump& d = r.screens.at(0);
    EXPECT_PICTURE(qt::picture(d), R"(
03/07/1990               Pelcor Quarlodeck              Version 1.1

                         Main Disk

 A - Word processor                         I - Spreadsheet

 B -                                        J -

 C -                                        K -

 D -                                        L -

 E -                                        M -

 F -                                        N -

 G -                                        O -

 H - ☺                                      P - pppppppppppppppppppppppppppppp


                                            Z - Reload Menu Configuration
 PATH=C:\QUARLO.CFG                             (Press after changing disks)

Press the letter for the selection.                            (ESC exits menu)
)");
    // The texts in yellow on blue, trailing blanks included; the rest grey.
    EXPECT_PICTURE(qt::colours(d, "07=. 1E=y"), R"(
................................................................................
................................................................................
.........................yyyyyyyyy..............................................
................................................................................
.yyy.yyyyyyyyyyyyyy.........................yyy.yyyyyyyyyyyyy...................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy........................................yyy.................................
................................................................................
.yyy.y......................................yyy.yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..
................................................................................
................................................................................
.yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..
.yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..
................................................................................
yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.
)");
    // In the BIOS cursor shape this bit of the start line byte switches the cursor off. Only the
    // bit is tested, so the cursor lines may have any value.
    EXPECT_EQ(d.shape & 0x2000, 0x2000) << "cursor hidden";

    // The monochrome adapter runs in text mode 7. The title's first cell, column 25 of row 2, is
    // then bright white on black (0F) in place of yellow on blue (1E).
    qt::Run mono = menu(m, {}, m.root.path, "<Snap><Esc>y", "[video]\nadapter = mono\n");
    EXPECT_EQ(mono.screens.at(0).attr[2][25], 0x0F);
    EXPECT_EQ(mono.screens.at(0).mode, 7);
}

TEST(MenuScreen, TextWithoutNulStopsAtItsField) {
    Machine m;
    std::string image = qt::valid_config();
    // Fills all the text and its closing NULs but stops before index 1503, where the marker ends;
    // overwriting that byte or the zero after it would get the file refused.
    for (int i = 0; i < 1503; ++i) image[i] = 'x';
    qt::write_file(m.root / "QUARLO.CFG", image);
    qt::Run r = menu(m, {}, m.root.path, "<Snap><Esc>y");
    ASSERT_EQ(r.status, 0);
    const qt::Dump& d = r.screens.at(0);
    // Reads one cell more than the 30 of the field. The blank in that cell shows that the text
    // stopped at its field and did not run on into the bytes behind it, which are also x.
    EXPECT_EQ(d.text_at(5, 4, 31), std::string(30, 'x') + " ");
    EXPECT_EQ(d.text_at(25, 2, 31), std::string(30, 'x') + " ");
}

TEST(MenuCommands, RunInOrderInTheConfigurationDirectory) {
    Machine m;
    fs::create_directories(m.root / "WORK");
    fs::create_directories(m.a / "MENUS");
    std::string image = qt::valid_config();
    // "~" parts the sub-commands. The closing "cd /" is there for entry C: its pwd must still
    // report the menu's folder, so the change may not outlive entry B.
    qt::set_text(image, 'B', "Log", "echo one >> log~~echo two >> log~pwd >> log~cd /");
    qt::set_text(image, 'C', "Where", "pwd >> log");
    qt::set_text(image, 'D', "Empty", "");
    qt::write_file(m.a / "MENUS/MY.CFG", image);
    // F9 and the space do nothing in the plain build, and D has no command to run. The first Esc
    // opens the exit question, which passes over x and is turned down by n; the second Esc with y
    // leaves.
    qt::Run r =
        menu(m, {"A:\\MENUS\\MY.CFG"}, m.root / "WORK", "b<F9>c<Space>d<Esc>xn<Esc>y<Snap>");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The third line comes from entry B and the fourth from C. Both name the configuration file's
    // folder on drive A, although the program was started in WORK on drive C.
    EXPECT_EQ(qt::read_file(m.a / "MENUS/log"),
              "one\ntwo\n" + m.a.path + "/MENUS\n" + m.a.path + "/MENUS\n");
    // Leaving restores a cleared screen and the normal cursor.
    const qt::Dump& end = r.last();
    EXPECT_EQ(end.row_text(0), std::string(80, ' '));
    EXPECT_EQ(end.shape, 0x0607);
}

TEST(MenuCommands, DirectoryChangeCarriesOverToTheNextSubCommand) {
    Machine m;
    fs::create_directories(m.root / "WORK/SUB");
    fs::create_directories(m.a / "MENUS/WP");
    std::string image = qt::valid_config();
    // From WP, "../log" is the log in MENUS. Had "cd /" taken effect, the second pwd would have
    // written to a log outside the drive, and its line would be missing below.
    qt::set_text(image, 'A', "Chain", "cd WP~pwd -P >>../log~cd /~pwd -P >>../log");
    qt::set_text(image, 'B', "Where", "pwd -P >>log");
    qt::write_file(m.a / "MENUS/MY.CFG", image);
    qt::Run r = menu(m, {"A:\\MENUS\\MY.CFG"}, m.root / "WORK", "ab<Esc>y");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // pwd -P prints the path with links resolved, so the expected path has to be resolved too; the
    // temporary folder may itself lie behind a link.
    const std::string menus = fs::canonical(m.a / "MENUS").string();
    // Into WP for the rest of the chain ("/" is on no drive); the next key
    // starts in the menu's folder again.
    EXPECT_EQ(qt::read_file(m.a / "MENUS/log"), menus + "/WP\n" + menus + "/WP\n" + menus + "\n");
}

TEST(MenuCommands, ReloadAndExitQuestion) {
    Machine m;
    qt::write_file(m.root / "QUARLO.CFG", menu_file("Old"));
    std::string next = menu_file("New");
    qt::set_text(next, 'A', "Swap", "cp QUARLO.CFG.bad QUARLO.CFG");
    qt::write_file(m.root / "NEXT.CFG", next);
    // 6 + 1499 = 1505 bytes, the size of a valid image, so it is the content and not the length
    // that gets this file refused.
    qt::write_file(m.root / "QUARLO.CFG.bad", "broken" + std::string(1499, 'x'));
    std::string image = menu_file("Old");
    qt::set_text(image, 'A', "Swap", "cp NEXT.CFG QUARLO.CFG");
    qt::write_file(m.root / "QUARLO.CFG", image);
    // Entry a copies the new file into place and the first picture still has the old title; z
    // reloads and the second has the new one. The third is the exit question. There q and Enter do
    // nothing, N goes back to the menu for the fourth picture, and Esc with a capital Y leaves.
    qt::Run r = menu(m, {}, m.root.path, "a<Snap>z<Snap><Esc><Snap>q<Enter>N<Snap><Esc>Y");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_GE(r.screens.size(), 4u);
    EXPECT_EQ(r.screens[0].text_at(25, 2, 3), "Old") << "a command alone does not reload";
    EXPECT_EQ(r.screens[1].text_at(25, 2, 3), "New");
    EXPECT_PICTURE(qt::picture(r.screens[2], {0, 0, 80, 3}), R"(
Exit from this menu (Y/N)?


)");
    EXPECT_EQ(r.screens[3].text_at(25, 2, 3), "New");

    // A reload of a broken file ends with the three lines.
    qt::Run broken = menu(m, {}, m.root.path, "az");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("Invalid config file.\nFile=C:\\QUARLO.CFG\n"), std::string::npos);
}

// Ctrl+C and Ctrl+Break (key word 0000h) at the menu and at the exit
// question are keys that do nothing, in both builds; Esc and Y leave.
TEST(MenuCommands, CtrlCAndCtrlBreakDoNothing) {
    for (const char* program : {"quarlo-plain", "quarlo"}) {
        SCOPED_TRACE(program);
        Machine m;
        qt::write_file(m.root / "QUARLO.CFG", menu_file("Stays"));
        // The first pair of pictures brackets the two keys at the menu, the second pair at the
        // exit question. The last y leaves with status 0 only if the question is still open by
        // then.
        qt::Run r = qt::run({.program = program,
                             .keys = "<Snap><C-c><0x0000><Snap><Esc><Snap><C-c><0x0000><Snap>y",
                             .cwd = m.root.path,
                             .ini_extra = m.ini()});
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.screens.size(), 4u);
        EXPECT_EQ(qt::picture(r.screens[1]), qt::picture(r.screens[0]));
        EXPECT_EQ(qt::picture(r.screens[3]), qt::picture(r.screens[2]));
    }
}

TEST(MenuCommands, MissingFileAtReloadKeepsTheMenu) {
    Machine m;
    std::string image = menu_file("Kept");
    qt::set_text(image, 'A', "Remove", "rm QUARLO.CFG");
    qt::write_file(m.root / "QUARLO.CFG", image);
    // Entry a deletes the file and z asks for it again. Unlike a file with broken content, which
    // ends the program, a missing one leaves the loaded menu in use until Esc and y.
    qt::Run r = menu(m, {}, m.root.path, "az<Snap><Esc>y");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.screens.at(0).text_at(25, 2, 4), "Kept");
}

TEST(MenuCommands, VanishedStartingDirectoryEndsTheProgram) {
    Machine m;
    fs::create_directories(m.root / "WORK");
    std::string image = qt::valid_config();
    qt::set_text(image, 'A', "Gone", "cd .. && mv WORK GONE");
    qt::write_file(m.root / "WORK/QUARLO.CFG", image);
    // The command renames the folder it was started from, so the way back to \WORK fails. No
    // further key is given, because the program has to end by itself.
    qt::Run r = menu(m, {}, m.root / "WORK", "a");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("CHDIR error:\\WORK*"), std::string::npos) << r.out;
}

TEST(MenuPaths, CurrentDirectoryTooLongIsRefusedBeforeLoading) {
    // A host directory deeper than the path buffer: no other directory (the
    // drive's root, whose menu file exists) may stand in for it.
    struct Case {
        std::string where;  // "C" or "A": the drive whose folder holds it
        std::vector<std::string> args;
    };
    // The three ways to depend on a current directory: no argument, a bare file name, and a bare
    // drive letter, which uses the current directory of drive A.
    const Case cases[] = {{"C", {}}, {"C", {"MENU.CFG"}}, {"A", {"a:"}}};
    // The directory as the drive names it, without its leading "\": 259
    // characters leave no room for that "\" in the buffer, 303 none at all.
    for (const Case& c : cases)
        for (size_t last : {size_t(57), size_t(101)}) {
            SCOPED_TRACE(c.where + (c.args.empty() ? "" : " " + c.args[0]) + " " +
                         std::to_string(last));
            Machine m;
            std::string deep = (c.where == "A" ? m.a.path : m.root.path);
            // Two names of 100 characters, the last one and the two separators between them: 100 +
            // 1 + 100 + 1 + 57 = 259, one more than the 258 the message allows, and 303 with a
            // last name of 101.
            for (int i = 0; i < 2; ++i) deep += "/" + std::string(100, char('a' + i));
            deep += "/" + std::string(last, 'c');
            fs::create_directories(deep);
            // Both roots get a valid menu under both names, so a program that fell back to a root
            // would start normally and fail the status check below.
            for (const std::string& root : {m.root.path, m.a.path}) {
                qt::write_file(root + "/QUARLO.CFG", menu_file("Root"));
                qt::write_file(root + "/MENU.CFG", menu_file("Root"));
            }
            qt::Run r = menu(m, c.args, deep, "<Snap><Esc>y");
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(r.out, "\nQUARLO: the current directory is longer than 258 characters\n");
            EXPECT_TRUE(r.screens.empty()) << "the screen was touched";
        }
}

TEST(MenuPaths, RelativeArgumentReloadsAndEditsTheFileItNamed) {
    struct Case {
        std::string program, arg, keys;
    };
    // Entry A puts a new menu in place; Z (or F9 and Esc) must read it.
    const Case cases[] = {
        {"quarlo-plain", "SUB\\MENU.CFG", "az<Snap><Esc>y"},
        {"quarlo-plain", "A:SUB\\MENU.CFG", "<F8><F8>az<Snap><Esc>y"},
        {"quarlo-plain", "SUB\\..\\SUB\\MENU.CFG", "az<Snap><Esc>y"},
        {"quarlo", "SUB\\MENU.CFG", "a<F9><Esc><Snap><Esc>y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arg);
        Machine m;
        // rfind with position 0 can match only at the very start, so this asks whether the
        // argument begins with "A:".
        bool on_a = c.arg.rfind("A:", 0) == 0;
        // "A:SUB" is relative to the current directory of drive A, so for that row the run has to
        // start on drive A, not on C.
        std::string work = (on_a ? m.a.path : m.root.path) + "/WORK";
        fs::create_directories(work + "/SUB");
        std::string image = menu_file("Old");
        // Plain names are enough because commands run in the menu's own folder, SUB. Looking up
        // the argument SUB\MENU.CFG afresh from there would lead to SUB\SUB\MENU.CFG, which does
        // not exist.
        qt::set_text(image, 'A', "New", "cp NEW.CFG MENU.CFG");
        qt::write_file(work + "/SUB/MENU.CFG", image);
        qt::write_file(work + "/SUB/NEW.CFG", menu_file("New"));
        qt::Run r = qt::run({.program = c.program,
                             .args = {c.arg},
                             .keys = c.keys,
                             .cwd = work,
                             .ini_extra = m.ini()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_GE(r.screens.size(), 1u);
        EXPECT_EQ(r.screens[0].text_at(25, 2, 3), "New");
        // The footer still shows the path as merged from the argument.
        const std::string shown = (on_a ? "" : "C:") + c.arg;
        EXPECT_EQ(r.screens[0].text_at(6, 22, int(shown.size())), shown);
    }
}

TEST(MenuScreen, LongPathsStopBeforeTheReloadHint) {
    const std::string hint = "    (Press after changing disks)  ";
    // The path has columns 6 to 43, 38 cells, so 38 just fits and 39 is the first to be cut.
    // Uncut, 72 characters would end in column 77, the last of the hint, 74 in column 79, the last
    // of the row, and 75 would run into the next row.
    for (int length : {38, 39, 65, 72, 73, 74, 75, 76, 120}) {
        SCOPED_TRACE(length);
        Machine m;
        // C:\<dir>\QUARLO.CFG
        std::string dir(size_t(length - 14), 'd');
        fs::create_directories(m.root / dir);
        qt::write_file(m.root / dir + "/QUARLO.CFG", menu_file("Long"));
        std::string path = "C:\\" + dir + "\\QUARLO.CFG";
        ASSERT_EQ(path.size(), size_t(length));
        qt::Run r = menu(m, {path}, m.root.path, "<Snap><Esc>y");
        ASSERT_EQ(r.status, 0) << r.out;
        const qt::Dump& d = r.screens.at(0);
        EXPECT_EQ(d.text_at(6, 22, 38), path.substr(0, 38));
        // The hint's 34 characters fill columns 44 to 77. The two cells after it must be blank
        // and, as the next checks show, still grey, so no tail of a long path is left there.
        EXPECT_EQ(d.text_at(44, 22, 36), hint + "  ");
        EXPECT_EQ(d.attr[22][78], 7);
        EXPECT_EQ(d.attr[22][79], 7);
    }
}

}  // namespace

namespace {

// An interpreter that cannot be started is named with the reason on a
// cleared screen until a key; nothing of the entry runs.
TEST(MenuCommands, AnInterpreterThatCannotStartIsNamedUntilAKey) {
    Machine m;
    std::string image = menu_file("Shell");
    qt::set_text(image, 'A', "Two parts", "touch ran~touch ran-too");
    qt::write_file(m.root / "QUARLO.CFG", image);
    struct Case {
        std::string comspec, why;
    };
    const Case cases[] = {
        {"/no/such/sh", "COMSPEC=/no/such/sh: No such file or directory"},
        {"", "COMSPEC is empty"},
        {"sh -x", "COMSPEC=sh -x: names a program with arguments; it names the program alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comspec);
        // The first picture is the message and the second the menu. A single space leads from one
        // to the other, so the message comes once for the entry and not once for each of its two
        // parts.
        qt::Run r = qt::run({.program = "quarlo-plain",
                             .keys = "a<Snap><Space><Snap><Esc>y",
                             .cwd = m.root.path,
                             .ini_extra = m.ini(),
                             .env = {"COMSPEC=" + c.comspec}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_GE(r.screens.size(), 2u);
        EXPECT_PICTURE(qt::picture(r.screens[0], {0, 0, 80, 5}),
                       "\nThe command cannot be started:\n" + c.why +
                           "\n\nPress any key to return to the menu.\n\n");
        EXPECT_EQ(r.screens[1].text_at(0, 24, 35), "Press the letter for the selection.");
        EXPECT_FALSE(qt::file_exists(m.root / "ran") || qt::file_exists(m.root / "ran-too"));
    }
}

// When the last part of an entry fails, its status shows until a key;
// earlier parts, a command ended by a signal and the setting let the menu
// come back at once.
TEST(MenuCommands, AFailedLastCommandShowsItsStatusUntilAKey) {
    Machine m;
    std::string image = menu_file("Status");
    qt::set_text(image, 'A', "Fails last", "echo first~exit 3");
    qt::set_text(image, 'B', "Fails first", "exit 3~true");
    // The shell ends itself by a signal, so there is no exit status of its own to report.
    qt::set_text(image, 'C', "Killed", "kill -TERM $$");
    qt::write_file(m.root / "QUARLO.CFG", image);
    // After entry A the x only dismisses the message. After B and C the picture is taken with no
    // key in between, so a message still waiting there would show in place of the menu's prompt.
    qt::Run r = menu(m, {}, m.root.path, "a<Snap>xb<Snap>c<Snap><Esc>y");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_GE(r.screens.size(), 3u);
    EXPECT_PICTURE(qt::picture(r.screens[0], {0, 0, 80, 3}), R"(

The command ended with exit status 3. Press any key to return to the menu.

)");
    for (size_t i : {1u, 2u})
        EXPECT_EQ(r.screens[i].text_at(0, 24, 35), "Press the letter for the selection.") << i;

    // The same failing entry with the wait switched off: the menu is back without a key.
    qt::Run off = menu(m, {}, m.root.path, "a<Snap><Esc>y", "[commands]\nwait-on-failure = no\n");
    ASSERT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_EQ(off.screens.at(0).text_at(0, 24, 35), "Press the letter for the selection.");
}

}  // namespace
