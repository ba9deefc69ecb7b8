// The DOS programs in DOSBox against the hosted programs on the same
// scenario: screens cell for cell (character, attribute, cursor), files and
// labels byte for byte, exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_compare.h"
#include "dosbox_run.h"
#include "format_cases.h"

namespace {

using dostest::HELP;
using dostest::menu_image;
using dostest::same_screen;

// Files both runs start with, as they are on C:.
using dostest::Files;

struct Scenario {
    std::string dos_command;  // e.g. "QUARLO" or "QUAREDT QUARLO.CFG"
    std::string program;      // the hosted program
    std::vector<std::string> args;
    std::string keys;
    Files files;
    Files hosted_files;  // replace these of `files` on the hosted side
    Files dos_files;     // and these on the DOS side
    bool mono = false;
    std::vector<std::string> env;  // on both sides: NAME=value
    std::vector<std::string> hosted_env;
    bool printer = false;    // labels to LABEL.TXT on both sides
    bool redirect = false;   // DOS standard output into OUT.TXT
    std::string stdin_text;  // the hosted side's standard input
};

struct Both {
    qt::Run hosted;
    std::shared_ptr<qt::TempDir> hosted_dir;
    dosbox::Run dos;
    std::string hosted_file(const std::string& name) const {
        return qt::read_file(*hosted_dir / name);
    }
};

Both run_both(const Scenario& s) {
    Both b;
    b.hosted_dir = std::make_shared<qt::TempDir>();
    Files hosted = s.files, dos = s.files;
    for (const auto& [k, v] : s.hosted_files) hosted[k] = v;
    for (const auto& [k, v] : s.dos_files) dos[k] = v;
    for (const auto& [name, bytes] : hosted) qt::write_file(*b.hosted_dir / name, bytes);

    dosbox::Spec d;
    d.command = s.dos_command + (s.redirect ? " >OUT.TXT" : "");
    d.keys = s.keys;
    d.files = dos;
    d.mono = s.mono;
    for (const std::string& e : s.env) d.before.push_back("SET " + e);
    if (s.printer) d.before.push_back("SET QUARLPRN=C:\\LABEL.TXT");
    b.dos = dosbox::run(d);

    qt::RunSpec spec;
    spec.program = s.program;
    spec.args = s.args;
    spec.keys = s.keys;
    spec.cwd = b.hosted_dir->path;
    spec.stdin_text = s.stdin_text;
    spec.env = s.env;
    spec.env.insert(spec.env.end(), s.hosted_env.begin(), s.hosted_env.end());
    spec.ini_extra = "[drives]\nC = " + b.hosted_dir->path + "\n";
    // DOSBox keeps the host's date; the hosted run takes the one the DOS run saw.
    if (!b.dos.date.empty()) spec.ini_extra += "[clock]\ndate = " + b.dos.date + "\n";
    if (s.mono) spec.ini_extra += "[video]\nadapter = mono\n";
    if (s.printer) spec.ini_extra += "[printers]\nlpt1 = " + (*b.hosted_dir / "LABEL.TXT") + "\n";
    b.hosted = qt::run(spec);
    return b;
}

void expect_same_screens(const Both& b, size_t count) {
    ASSERT_EQ(b.hosted.screens.size(), count + 1) << b.hosted.err;  // the snaps, then the final
    ASSERT_EQ(b.dos.screens.size(), count) << b.dos.log;
    EXPECT_EQ(b.dos.date.size(), 10u) << "DOS date at the first snap: " << b.dos.date;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("snap " + std::to_string(i + 1));
        EXPECT_TRUE(same_screen(b.hosted.screens[i], b.dos.screens[i]));
    }
}

class DosBox : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(dosbox::available(why)) << why;
    }
};

TEST_F(DosBox, MenuAndExitQuestions) {
    struct Case {
        const char* name;
        const char* dos_program;
        const char* hosted_program;
        bool mono;
    } cases[] = {
        {"full build, colour", "QUARLO", "quarlo", false},
        {"full build, mode 7", "QUARLO", "quarlo", true},
        {"plain build, colour", "QUARLOP", "quarlo-plain", false},
        {"plain build, mode 7", "QUARLOP", "quarlo-plain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.dos_command = c.dos_program;
        s.program = c.hosted_program;
        s.keys = "<Snap><Esc><Snap>N<Snap><Esc>Y";
        s.files = {{"QUARLO.CFG", menu_image()}};
        s.mono = c.mono;
        Both b = run_both(s);
        expect_same_screens(b, 3);
        EXPECT_EQ(b.dos.screens.at(0).mode, c.mono ? 7 : 3);
        EXPECT_EQ(b.hosted.status, 0);
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
    }
}

// F9 on a file it cannot load: the message over the menu until a key, then
// the menu as it was, alike on both platforms. Entry B spoils the file.
TEST_F(DosBox, F9OnAFileItCannotLoadGoesBackToTheMenu) {
    std::string image = menu_image();
    qt::set_text(image, 'B', "Spoils the file", "echo x>QUARLO.CFG");
    Scenario s;
    s.dos_command = "QUARLO";
    s.program = "quarlo";
    s.keys = "B<F9><Snap>x<Snap><Esc>Y";
    s.files = {{"QUARLO.CFG", image}};
    Both b = run_both(s);
    expect_same_screens(b, 2);
    EXPECT_EQ(dostest::row_picture(b.dos.screens.at(0), 21).substr(1, 26),
              "Invalid configuration file");
    EXPECT_EQ(b.hosted.status, 0);
    EXPECT_EQ(b.dos.status, 0) << b.dos.log;
}

// A folder named as the menu file is no file on either platform, though DOS
// refuses to open it as it refuses a file that may not be opened.
TEST_F(DosBox, AFolderNamedAsTheMenuIsNotFound) {
    dosbox::Spec d;
    d.before = {"MD SUBDIR"};
    d.command = "QUAREDT SUBDIR > OUT.TXT";
    dosbox::Run r = dosbox::run(d);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.file("OUT.TXT"), " SUBDIR FILE NOT FOUND");
    qt::TempDir t;
    ASSERT_EQ(mkdir((t / "SUBDIR").c_str(), 0755), 0);
    qt::Run hosted = qt::run({.program = "quaredt", .args = {"SUBDIR"}, .cwd = t.path});
    EXPECT_EQ(hosted.status, 1);
    EXPECT_EQ(hosted.out, r.file("OUT.TXT"));
}

TEST_F(DosBox, InvalidFileGivesThreeLinesAndCodeOne) {
    std::string bad = menu_image();
    bad[1503] = '#';
    Scenario s;
    s.dos_command = "QUARLO BAD.CFG";
    s.program = "quarlo";
    s.args = {"BAD.CFG"};
    s.files = {{"BAD.CFG", bad}};
    s.redirect = true;
    Both b = run_both(s);
    EXPECT_EQ(b.hosted.status, 1);
    EXPECT_EQ(b.dos.status, 1) << b.dos.log;
    const std::string dos_out = b.dos.file("OUT.TXT");
    EXPECT_EQ(dostest::unix_lines(dos_out), b.hosted.out);
    EXPECT_EQ(std::count(dos_out.begin(), dos_out.end(), '\n'), 3);
    EXPECT_EQ(std::count(dos_out.begin(), dos_out.end(), '\r'), 3);
}

// Each visit in colour and in mode 7.
TEST_F(DosBox, EditWrittenBackAndMaintenanceScreenWithHelp) {
    for (const dostest::Visit& v : dostest::edit_visits())
        for (bool mono : {false, true}) {
            SCOPED_TRACE(std::string(v.name) + (mono ? ", mode 7" : ", colour"));
            Scenario s;
            s.dos_command = v.dos_command;
            s.program = v.program;
            s.args = v.args;
            s.keys = v.keys;
            s.mono = mono;
            s.files = dostest::visit_files();
            Both b = run_both(s);
            expect_same_screens(b, v.snaps);
            dostest::expect_same_edit(b);
        }
}

// Options on the command line, and the dialogue answered from standard
// input (a file on DOS, its lines ending in CR LF).
TEST_F(DosBox, LabelsOfEveryOption) {
    struct Case {
        std::vector<std::string> args;
        std::string answers;  // standard input, LF line ends
    } cases[] = {
        {{"QUARLO.CFG", "E"}, ""}, {{"QUARLO.CFG", "L"}, ""}, {{"QUARLO.CFG", "N"}, ""},
        {{}, "QUARLO.CFG\nl\n"},   {{"QUARLO.CFG"}, "n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " answers " +
                     testing::PrintToString(c.answers));
        Scenario s;
        s.dos_command = "QUARLBL";
        for (const std::string& a : c.args) s.dos_command += " " + a;
        s.program = "quarlbl";
        s.args = c.args;
        s.files = {{"QUARLO.CFG", menu_image()}};
        if (!c.answers.empty()) {
            std::string dos_answers;
            for (char ch : c.answers)
                dos_answers += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
            s.dos_files = {{"IN.TXT", dos_answers}};
            s.dos_command += " <IN.TXT";
            s.stdin_text = c.answers;
        }
        s.printer = true;
        s.redirect = true;
        Both b = run_both(s);
        EXPECT_EQ(b.hosted.status, 0) << b.hosted.err;
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
        const std::string label = b.hosted_file("LABEL.TXT");
        ASSERT_GT(label.size(), 1000u);
        EXPECT_EQ(b.dos.file("LABEL.TXT"), label);
        EXPECT_EQ(dostest::unix_lines(b.dos.file("OUT.TXT")), b.hosted.out);
    }
}

// QUARLPRN names a file: made when missing, appended to otherwise.
TEST_F(DosBox, PrinterFileIsAppendedTo) {
    dosbox::Spec d;
    d.files = {{"QUARLO.CFG", menu_image()}, {"OLD.TXT", "old\r\n"}};
    d.before = {"SET QUARLPRN=C:\\OLD.TXT"};
    d.command = "QUARLBL QUARLO.CFG N >NUL";
    dosbox::Run once = dosbox::run(d);
    d.files.erase("OLD.TXT");
    dosbox::Run fresh = dosbox::run(d);
    ASSERT_EQ(fresh.status, 0) << fresh.log;
    ASSERT_EQ(once.status, 0) << once.log;
    EXPECT_EQ(once.file("OLD.TXT"), "old\r\n" + fresh.file("OLD.TXT"));
}

// Sub-commands run one after another through COMMAND.COM /C, as through
// the hosted interpreter: the two labels land in order.
TEST_F(DosBox, TildeChainRunsThroughTheInterpreter) {
    std::string img = menu_image();
    qt::set_text(img, 'A', "Two labels", "quarlbl QUARLO.CFG n~quarlbl QUARLO.CFG e");
    Scenario s;
    s.dos_command = "QUARLO";
    s.program = "quarlo";
    s.keys = "<Snap>A<Snap><Esc>Y";
    s.files = {{"QUARLO.CFG", img}};
    s.hosted_env = {"PATH=" + std::string(QUARLO_BIN_DIR) + ":/usr/bin:/bin"};
    s.printer = true;
    Both b = run_both(s);
    expect_same_screens(b, 2);
    const std::string labels = b.hosted_file("LABEL.TXT");
    ASSERT_GT(labels.size(), 2000u) << b.hosted.err;
    EXPECT_EQ(b.dos.file("LABEL.TXT"), labels);
}

// COMSPEC naming a program that is not there (a one-floppy PC after the
// diskette swap): the entry says so, naming it, until a key; then the menu.
TEST_F(DosBox, AMissingInterpreterIsNamedUntilAKey) {
    std::string img = menu_image();
    qt::set_text(img, 'A', "Runs a label", "quarlbl QUARLO.CFG n");
    dosbox::Spec d;
    d.files = {{"QUARLO.CFG", img}};
    d.before = {"SET COMSPEC=C:\\NOPE.COM"};
    d.command = "QUARLO";
    d.keys = "A<Snap><Space><Snap><Esc>Y";
    dosbox::Run r = dosbox::run(d);
    ASSERT_EQ(r.screens.size(), 2u) << r.log;
    EXPECT_EQ(r.screens[0].text_at(0, 0, 30), "The command cannot be started:");
    EXPECT_EQ(r.screens[0].text_at(0, 1, 36), "COMSPEC=C:\\NOPE.COM: file not found ");
    EXPECT_EQ(r.screens[0].text_at(0, 3, 36), "Press any key to return to the menu.");
    EXPECT_EQ(r.screens[1].text_at(0, 24, 35), "Press the letter for the selection.");
}

// Z reads the file again: a copy made by an entry's command shows only then.
TEST_F(DosBox, ReloadAfterTheFileChanged) {
    std::string next = menu_image();
    qt::set_text(next, '*', "The title after the copy");
    std::string dos = menu_image(), hosted = menu_image();
    qt::set_text(dos, 'B', "Copy the new menu", "COPY NEXT.CFG QUARLO.CFG");
    qt::set_text(hosted, 'B', "Copy the new menu", "cp NEXT.CFG QUARLO.CFG");
    Scenario s;
    s.dos_command = "QUARLO";
    s.program = "quarlo";
    s.keys = "<Snap>B<Snap>Z<Snap><Esc>Y";
    s.files = {{"NEXT.CFG", next}};
    s.dos_files = {{"QUARLO.CFG", dos}};
    s.hosted_files = {{"QUARLO.CFG", hosted}};
    Both b = run_both(s);
    expect_same_screens(b, 3);
    EXPECT_EQ(b.dos.screens.at(1).text_at(25, 2, 27), "DOS and hosted side by side");
    EXPECT_EQ(b.dos.screens.at(2).text_at(25, 2, 24), "The title after the copy");
}

// PORTSWAP exchanges the LPT1 and LPT2 words; the next program sees them.
TEST_F(DosBox, PortSwapSeenByTheNextProgram) {
    dosbox::Spec d;
    d.files = {{"QUARLO.CFG", menu_image()}};
    d.command = "QUARLO";
    d.keys = "<Snap><Esc>Y";
    dosbox::Run plain = dosbox::run(d);
    d.before = {"PORTSWAP >SWAP.TXT"};
    dosbox::Run swapped = dosbox::run(d);
    ASSERT_EQ(plain.lpt1.size(), 1u) << plain.log;
    ASSERT_EQ(swapped.lpt1.size(), 1u) << swapped.log;
    EXPECT_NE(plain.lpt1[0], plain.lpt2[0]);
    EXPECT_EQ(swapped.lpt1[0], plain.lpt2[0]);
    EXPECT_EQ(swapped.lpt2[0], plain.lpt1[0]);

    qt::Run hosted = qt::run({.program = "portswap"});
    EXPECT_EQ(dostest::unix_lines(swapped.file("SWAP.TXT")), hosted.out);
}

// --help, -h and /? give one usage text, which names the program as DOS
// knows it and its DOS switch; --version names it too. Both through
// standard output, with exit code 0.
TEST_F(DosBox, HelpAndVersion) {
    const std::pair<const char*, const char*> programs[] = {{"QUARLO", "quarlo"},
                                                            {"QUARLOP", "quarlo-plain"},
                                                            {"QUAREDT", "quaredt"},
                                                            {"QUARLBL", "quarlbl"},
                                                            {"PORTSWAP", "portswap"}};
    const char* const options[] = {"/?", "--help", "-h", "--version"};
    // Answer k of program p goes to OUTpk.TXT.
    auto out_name = [](size_t p, size_t k) {
        return "OUT" + std::to_string(p) + std::to_string(k) + ".TXT";
    };
    dosbox::Spec d;
    for (size_t p = 0; p < std::size(programs); ++p)
        for (size_t k = 0; k < std::size(options); ++k)
            d.before.push_back(std::string(programs[p].first) + " " + options[k] + " >" +
                               out_name(p, k));
    d.command = "QUARLO --version >NUL";
    dosbox::Run r = dosbox::run(d);
    ASSERT_EQ(r.status, 0) << r.log;
    for (size_t p = 0; p < std::size(programs); ++p) {
        const std::string name = programs[p].first;
        SCOPED_TRACE(name);
        const std::string help = dostest::unix_lines(r.file(out_name(p, 0)));
        EXPECT_EQ(help.rfind("Usage: " + name, 0), 0u) << help;
        EXPECT_NE(help.find("\n  /?"), std::string::npos) << help;
        for (const char* foreign : {"hosted", "--help", programs[p].second})
            EXPECT_EQ(help.find(foreign), std::string::npos) << foreign << " in\n" << help;
        EXPECT_EQ(dostest::unix_lines(r.file(out_name(p, 1))), help);
        EXPECT_EQ(dostest::unix_lines(r.file(out_name(p, 2))), help);
        EXPECT_EQ(dostest::unix_lines(r.file(out_name(p, 3))),
                  name + " (Quarlodeck) " QUARLODECK_VERSION "\n");
    }
}

// Ctrl+C held over a write waits and ends the program on release (exit
// code 3); a critical error while reading is failed, never asked about.
TEST_F(DosBox, CtrlCAndCriticalErrorHandlers) {
    struct Case {
        const char* mode;
        int status;
        const char* out;
    } cases[] = {
        {"HOLD", 3, "held\r\n"},
        {"CRIT", 0, "fail 3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dosbox::Spec d;
        d.command = std::string("BREAKS ") + c.mode + " >OUT.TXT";
        d.timeout_s = 20;
        dosbox::Run r = dosbox::run(d);
        EXPECT_EQ(r.status, c.status) << r.log;
        EXPECT_EQ(r.file("OUT.TXT"), c.out);
    }
}

// The DOS programs' C runtime: the command tail split into arguments,
// formatting as the host's C library formats, a heap that merges freed
// neighbours and refuses what no segment holds.
TEST_F(DosBox, RuntimeAgreesWithTheHostLibrary) {
    const std::string long_text = "a-text-longer-than-eight";
    dosbox::Spec d;
    d.command = "CRTCHECK  one two\tthree  " + long_text + " >OUT.TXT";
    dosbox::Run r = dosbox::run(d);
    ASSERT_EQ(r.status, 0) << r.log;
    std::string expected =
        "argc|5\nargv|1|one\nargv|2|two\nargv|3|three\nargv|4|" + long_text + "\n";
    run_format_cases(
        [&](const char* name, const char* text, int n) {
            expected += std::string(name) + "|" + text + "|" + std::to_string(n) + "\n";
        },
        long_text.c_str());
    expected += "heap|filled|merged|whole\nhuge|refused\n";
    EXPECT_EQ(dostest::unix_lines(r.file("OUT.TXT")), expected);
}

}  // namespace
