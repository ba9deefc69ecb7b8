// quarlbl as a whole program: the dialogue, the checks in their order, the
// label bytes on a file printer and the exit status from closing it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dos/printer.h"
#include "support/support.h"

namespace {

const std::string BANNER =
    "\n PELCOR Computer Systems.  QUARLO diskette slide-in report.\n Version 1.0\n\n";
const std::string PATH_PROMPT = "Config file path and name [QUARLO.CFG]:";
const std::string OPTION_PROMPT =
    " E - Epson/IBMPRO  L - HP Laser  N - Non Compressed print\n\nOption [E]:";

using Descs = std::array<std::string, 16>;

struct Menu {
    std::string title;
    Descs descs;
};

// A short title; short, empty and full-width descriptions.
const Menu MENU = {"UTILITIES",
                   {"Word processor", "123456789012345678901234567890", "", "Spreadsheet", "", "",
                    "", "Games", "Backup", "", "", "", "", "", "", "Last"}};

std::string image_of(const Menu& menu) {
    std::string image = qt::valid_config();
    qt::set_text(image, '*', menu.title);
    for (int k = 0; k < 16; k++)
        qt::set_text(image, static_cast<char>('A' + k), menu.descs[k], "cmd");
    return image;
}

// The label as the printer must receive it: a picture in tests/fixtures/labels,
// one printed line a line (sent with CR LF), the control bytes written as
// <SI>, <DC2>, <ESC> and the closing form feed as <FF>.
std::string label(const std::string& picture) {
    const std::string text =
        qt::read_file(std::string(QUARLO_FIXTURES) + "/labels/" + picture + ".txt");
    EXPECT_FALSE(text.empty()) << picture;
    const std::pair<std::string, std::string> names[] = {
        {"<SI>", "\x0f"}, {"<DC2>", "\x12"}, {"<ESC>", "\x1b"}, {"<FF>\n", "\x0c"}, {"\n", "\r\n"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool named = false;
        for (const auto& [name, bytes] : names) {
            if (text.compare(i, name.size(), name) == 0) {
                out += bytes;
                i += name.size();
                named = true;
                break;
            }
        }
        if (!named) out += text[i++];
    }
    return out;
}

// One run of quarlbl in a folder holding QUARLO.CFG, printing to a file.
struct Printed {
    qt::Run run;
    std::string printer;
    bool printed;
};

Printed print(const std::vector<std::string>& args, const std::string& stdin_text = "",
              const std::string& image = image_of(MENU), const std::string& lpt1 = "") {
    qt::TempDir dir;
    if (!image.empty()) qt::write_file(dir / "QUARLO.CFG", image);
    std::string printer = lpt1.empty() ? dir / "printer" : lpt1;
    qt::RunSpec spec;
    spec.program = "quarlbl";
    spec.args = args;
    spec.cwd = dir.path;
    spec.stdin_text = stdin_text;
    spec.ini_extra = "[printers]\nlpt1 = " + printer + "\nlpt2 = " + (dir / "other") + "\n";
    Printed p{qt::run(spec), "", false};
    if (lpt1.empty()) {
        p.printed = qt::file_exists(printer);
        p.printer = qt::read_file(printer);
    }
    EXPECT_FALSE(qt::file_exists(dir / "other"));
    return p;
}

TEST(LabelReport, LayoutsByteForByte) {
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        const char* picture;
        std::string out;  // after the banner
    };
    const Case cases[] = {
        {{}, "\n\n", "menu-e", PATH_PROMPT + "\n" + OPTION_PROMPT + "\n"},
        {{}, "", "menu-e", PATH_PROMPT + "\n" + OPTION_PROMPT + "\n"},
        {{}, "QUARLO.CFG\nl\n", "menu-l", PATH_PROMPT + "\n" + OPTION_PROMPT + "\n"},
        {{"QUARLO.CFG"}, "EPSON\n", "menu-e", "\n" + OPTION_PROMPT + "\n"},
        {{"QUARLO.CFG"}, "n", "menu-n", "\n" + OPTION_PROMPT + "\n"},
        {{"QUARLO.CFG", "E"}, "", "menu-e", ""},
        {{"QUARLO.CFG", "laser"}, "", "menu-l", ""},
        {{"quarlo.cfg", "n"}, "", "menu-n", ""},
        {{"QUARLO.CFG", ""}, "", "menu-e", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " stdin " +
                     testing::PrintToString(c.stdin_text));
        Printed p = print(c.args, c.stdin_text);
        EXPECT_EQ(p.run.status, 0) << p.run.err;
        EXPECT_EQ(p.run.out, BANNER + c.out);
        EXPECT_EQ(p.printer, label(c.picture));
    }
}

TEST(LabelReport, OptionNSendsNoControlBytesAndPitchGoesOnceARow) {
    Printed n = print({"QUARLO.CFG", "N"});
    for (char ch : n.printer)
        EXPECT_TRUE(ch >= ' ' || ch == '\r' || ch == '\n' || ch == '\x0c') << int(ch);
    Printed e = print({"QUARLO.CFG", "E"});
    EXPECT_EQ(std::count(e.printer.begin(), e.printer.end(), '\x0f'), 8);
    EXPECT_EQ(std::count(e.printer.begin(), e.printer.end(), '\x12'), 8);
    EXPECT_EQ(std::count(e.printer.begin(), e.printer.end(), '\n'), 32);
}

// Texts without their NUL stop at the width of their field.
TEST(LabelReport, TextsBoundedByTheirFields) {
    std::string image = qt::valid_config();
    image.replace(0, 31, std::string(31, 'Z'));  // desc A runs into its command
    image.replace(31, 7, "RUN.EXE");
    image.replace(1472, 31, std::string(31, '#'));  // title runs up to the marker
    EXPECT_EQ(print({"QUARLO.CFG", "N"}, "", image).printer, label("bounded-n"));
    EXPECT_EQ(print({"QUARLO.CFG", "L"}, "", image).printer, label("bounded-l"));
}

TEST(LabelReport, RefusalsInTheirOrder) {
    const std::string bad_file =
        "Invalid config file.\nFile=MISSING.CFG\nRestore this file from a backup or use correct "
        "file.\n";
    std::string corrupt = image_of(MENU);
    corrupt[1504] = ' ';
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string image;
        std::string out;  // after the banner
    };
    const Case cases[] = {
        {{"QUARLO.CFG", "xyz"}, "", image_of(MENU), "\n\nXYZ Invalid Option\n"},
        {{"QUARLO.CFG"}, "f\n", image_of(MENU), "\n" + OPTION_PROMPT + "\n\n\nF Invalid Option\n"},
        {{"QUARLO.CFG", "7"}, "", image_of(MENU), "\n\n7 Invalid Option\n"},
        {{"QUARLO.CFG", " e"}, "", image_of(MENU), "\n\n E Invalid Option\n"},
        {{"QUARLO.CFG", std::string(60, 'm')},
         "",
         image_of(MENU),
         "\n\n" + std::string(40, 'M') + " Invalid Option\n"},
        {{"MISSING.CFG", "xyz"}, "", image_of(MENU), bad_file},
        {{},
         "MISSING.CFG\nq\n",
         image_of(MENU),
         PATH_PROMPT + "\n" + OPTION_PROMPT + "\n" + bad_file},
        {{},
         "\n\n",
         "",
         PATH_PROMPT + "\n" + OPTION_PROMPT + "\nInvalid config file.\nFile=QUARLO.CFG\nRestore " +
             "this file from a backup or use correct file.\n"},
        {{"QUARLO.CFG", "E"},
         "",
         corrupt,
         "Invalid config file.\nFile=QUARLO.CFG\nRestore this file from a backup or use correct "
         "file.\n"},
        {{"a", "b", "c"},
         "\n\n",
         image_of(MENU),
         " USAGE ERROR - QUARLBL {config_file} {option}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Printed p = print(c.args, c.stdin_text, c.image);
        EXPECT_EQ(p.run.status, 1);
        EXPECT_EQ(p.run.out, BANNER + c.out);
        EXPECT_FALSE(p.printed);
    }
}

// Paths are held whole up to 259 characters; a longer one is refused, never cut.
TEST(LabelReport, LongPaths) {
    const std::string fits = std::string(250, 'd') + "/X.CFG" + "abc";  // 259
    Printed whole = print({fits, "E"});
    EXPECT_EQ(whole.run.status, 1);
    EXPECT_NE(whole.run.out.find("File=" + fits + "\n"), std::string::npos) << whole.run.out;

    const std::string refused = "\n\n Config file path too long (more than 259 characters)\n";
    Printed arg = print({fits + "Z", "E"});
    EXPECT_EQ(arg.run.status, 1);
    EXPECT_EQ(arg.run.out, BANNER + refused);
    Printed typed = print({}, std::string(400, 'p') + "\nE\n");
    EXPECT_EQ(typed.run.status, 1);
    EXPECT_EQ(typed.run.out, BANNER + PATH_PROMPT + refused);
    EXPECT_FALSE(arg.printed || typed.printed);
}

TEST(LabelReport, PrinterFailures) {
    qt::TempDir dir;
    struct Case {
        std::string lpt1;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {dir / "no/such/folder/printer", 1, "\n\n Printer open error\n"},
        {dir.path, 1, "\n\n Printer open error\n"},
        {"/dev/full", 255, "\n\n Label not complete: disk is full\n"},
        {"|cat >/dev/null; exit 3", 255, "\n\n Label not complete: write error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lpt1);
        Printed p = print({"QUARLO.CFG", "E"}, "", image_of(MENU), c.lpt1);
        EXPECT_EQ(p.run.status, c.status) << p.run.err;
        EXPECT_EQ(p.run.out, BANNER + c.out);
    }
    // A spooler command receives the label on its standard input.
    Printed piped = print({"QUARLO.CFG", "N"}, "", image_of(MENU), "|cat > " + (dir / "spooled"));
    EXPECT_EQ(piped.run.status, 0) << piped.run.err;
    EXPECT_EQ(qt::read_file(dir / "spooled"), label("menu-n"));
    // It starts with no signal ignored or blocked, whatever the program does.
    Printed clean = print(
        {"QUARLO.CFG", "N"}, "", image_of(MENU),
        "|cat >/dev/null; exec grep -E 'Sig(Blk|Ign)' /proc/self/status > " + (dir / "signals"));
    EXPECT_EQ(clean.run.status, 0) << clean.run.err;
    EXPECT_EQ(qt::read_file(dir / "signals"), qt::clean_signal_status());
}

// A printer file is appended to only when it is the user's own, with one
// name and no other writer, and reached by no link in a shared folder:
// another user's file or link in /tmp would give them the labels, or a file
// of the user's to write into.
TEST(LabelReport, PrinterFileOnlyTheUsersOwn) {
    struct Case {
        uid_t owner;
        mode_t mode;
        nlink_t links;
        const char* refused;  // "" when used
    } cases[] = {
        {1000, S_IFREG | 0600, 1, ""},
        {1000, S_IFREG | 0644, 1, ""},
        {1001, S_IFREG | 0600, 1, "owned by another user (uid 1001)"},
        {0, S_IFREG | 0600, 1, "owned by another user (uid 0)"},
        {1000, S_IFREG | 0660, 1, "writable by its group"},
        {1000, S_IFREG | 0602, 1, "writable by every user"},
        {1000, S_IFREG | 0600, 2, "a file with more than one name (a hard link)"},
        {1000, S_IFIFO | 0600, 1, ""},
        {1000, S_IFIFO | 0600, 2, ""},
        {1001, S_IFIFO | 0600, 1, "owned by another user (uid 1001)"},
        {1000, S_IFIFO | 0620, 1, "writable by its group"},
        {1000, S_IFSOCK | 0600, 1, "not a file or a device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        struct stat st {};
        st.st_uid = c.owner;
        st.st_mode = c.mode;
        st.st_nlink = c.links;
        std::string why;
        EXPECT_EQ(dos::printer_file_usable(st, 1000, why), *c.refused == '\0');
        EXPECT_EQ(why, c.refused);
    }

    qt::TempDir dir;
    const std::string victim = dir / "victim", label_n = label("menu-n");
    qt::write_file(victim, "mine\n");
    // A folder anyone may write, as /tmp.
    const std::string shared = dir / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/link", hard = dir / "hard", open_file = dir / "open";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(victim.c_str(), hard.c_str()), 0);
    qt::write_file(open_file, "");
    ASSERT_EQ(chmod(open_file.c_str(), 0666), 0);
    for (const std::string& printer : {link, hard, open_file}) {
        SCOPED_TRACE(printer);
        Printed p = print({"QUARLO.CFG", "N"}, "", image_of(MENU), printer);
        EXPECT_EQ(p.run.status, 1);
        EXPECT_EQ(p.run.out, BANNER + "\n\n Printer open error\n");
        EXPECT_NE(p.run.err.find(printer + ": "), std::string::npos) << p.run.err;
    }
    EXPECT_EQ(qt::read_file(victim), "mine\n");
    EXPECT_EQ(qt::read_file(open_file), "");

    // A new file is the user's alone; a link in a folder of the user's is
    // followed.
    ASSERT_EQ(symlink("/dev/null", (dir / "device").c_str()), 0);
    ASSERT_EQ(symlink("new", (dir / "mine").c_str()), 0);
    for (const std::string& printer : {dir / "new", dir / "device", dir / "mine"})
        EXPECT_EQ(print({"QUARLO.CFG", "N"}, "", image_of(MENU), printer).run.status, 0) << printer;
    struct stat st {};
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(qt::read_file(dir / "new"), label_n + label_n);
}

// With no printer in the settings: /dev/lp0 where it can be written, else the
// spooler "lp -o raw" when it is on the PATH, else none.
TEST(LabelReport, DefaultPrinter) {
    if (access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this host has /dev/lp0";
    qt::TempDir dir;
    qt::write_file(dir / "QUARLO.CFG", image_of(MENU));
    qt::write_file(dir / "lp", "#!/bin/sh\necho \"$@\" > " + (dir / "args") + "\ncat > " +
                                   (dir / "job") + "\n");
    chmod((dir / "lp").c_str(), 0700);
    qt::RunSpec spec;
    spec.program = "quarlbl";
    spec.args = {"QUARLO.CFG", "L"};
    spec.cwd = dir.path;
    spec.env = {"PATH=" + dir.path + ":/usr/bin:/bin"};
    qt::Run spooled = qt::run(spec);
    EXPECT_EQ(spooled.status, 0) << spooled.err;
    EXPECT_EQ(qt::read_file(dir / "args"), "-o raw\n");
    EXPECT_EQ(qt::read_file(dir / "job"), label("menu-l"));

    spec.env = {"PATH=" + (dir / "nothing")};
    qt::Run none = qt::run(spec);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, BANNER + "\n\n Printer open error\n");
    EXPECT_NE(none.err.find("LPT1 (port 0378h): no printer"), std::string::npos) << none.err;
}

}  // namespace
