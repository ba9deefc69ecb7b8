// The DOS programs on real DOS kernels, FreeDOS and MS-DOS 4.00, against the
// hosted programs on the same scenario: screens cell for cell, files and
// labels byte for byte, exit codes; and what only a real DOS kernel shows:
// its Ctrl+Break, its critical-error prompt, its command interpreter,
// diskettes taken out. Every scenario runs on each kernel; what a kernel
// shows in words of its own is in its freedos::Kernel.
#include <gtest/gtest.h>

#include "dos_compare.h"
#include "freedos_run.h"

namespace freedos {
// A kernel by its name, in gtest's messages.
void PrintTo(const Kernel& kernel, std::ostream* os) {
    *os << kernel.name;
}
}  // namespace freedos

namespace {

using dostest::Files;
using dostest::HELP;
using dostest::menu_image;
using dostest::same_screen;
using dostest::Visit;
using freedos::Step;

Step keys(const std::string& script) {
    return {Step::KEYS, script};
}

struct Scenario {
    std::string dos_command;  // e.g. "QUARLO" or "QUAREDT QUARLO.CFG"
    std::string program;      // the hosted program
    std::vector<std::string> args;
    std::vector<Step> steps;  // the key scripts are the hosted run's keys
    Files files;
    Files hosted_files;  // replace these of `files` on the hosted side
    Files dos_files;     // and these on the DOS side
    std::vector<std::string> before;
    std::vector<std::string> hosted_env;
    int printers = 2;
};

struct Both {
    qt::Run hosted;
    std::shared_ptr<qt::TempDir> hosted_dir;
    freedos::Run dos;
    std::string hosted_file(const std::string& name) const {
        return qt::file_exists(*hosted_dir / name) ? qt::read_file(*hosted_dir / name) : "";
    }
};

// The hosted program on the scenario's files and keys, in `dir`.
qt::Run run_hosted(const Scenario& s, const qt::TempDir& dir) {
    Files hosted = s.files;
    for (const auto& [k, v] : s.hosted_files) hosted[k] = v;
    for (const auto& [name, bytes] : hosted) qt::write_file(dir / name, bytes);
    qt::RunSpec spec;
    spec.program = s.program;
    spec.args = s.args;
    for (const Step& step : s.steps)
        if (step.kind == Step::KEYS) spec.keys += step.text;
    spec.cwd = dir.path;
    spec.env = s.hosted_env;
    // The DOS run's clock is fixed on this date.
    spec.ini_extra = "[drives]\nA = " + dir.path + "\n[clock]\ndate = 2026-12-25\n";
    if (s.printers > 0) {
        spec.ini_extra += "[printers]\nlpt1 = " + (dir / "LPT1.OUT") + "\n";
        if (s.printers > 1) spec.ini_extra += "lpt2 = " + (dir / "LPT2.OUT") + "\n";
    }
    return qt::run(spec);
}

// Every snap alike, and the run came to its end.
void expect_same_screens(const Both& b, size_t count) {
    ASSERT_EQ(b.hosted.screens.size(), count + 1) << b.hosted.err;  // the snaps, then the final
    ASSERT_EQ(b.dos.screens.size(), count + 1) << b.dos.log;
    EXPECT_TRUE(b.dos.ended) << b.dos.log;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("snap " + std::to_string(i + 1));
        EXPECT_TRUE(same_screen(b.hosted.screens[i], b.dos.screens[i]));
    }
}

class RealDos : public ::testing::TestWithParam<freedos::Kernel> {
   protected:
    void SetUp() override {
        std::string why;
        if (!freedos::available(kernel(), why)) GTEST_SKIP() << why;
    }

    const freedos::Kernel& kernel() const { return GetParam(); }

    freedos::Run boot(freedos::Spec d) const {
        d.kernel = &GetParam();
        return freedos::run(d);
    }

    Both run_both(const Scenario& s) const {
        Both b;
        b.hosted_dir = std::make_shared<qt::TempDir>();
        Files dos = s.files;
        for (const auto& [k, v] : s.dos_files) dos[k] = v;
        freedos::Spec d;
        d.command = s.dos_command;
        d.steps = s.steps;
        d.files = dos;
        d.before = s.before;
        d.printers = s.printers;
        b.dos = boot(d);
        b.hosted = run_hosted(s, *b.hosted_dir);
        return b;
    }

    Both run_visit(const Visit& v) const {
        Scenario s;
        s.dos_command = v.dos_command;
        s.program = v.program;
        s.args = v.args;
        s.steps = {keys(v.keys)};
        s.files = dostest::visit_files();
        Both b = run_both(s);
        expect_same_screens(b, v.snaps);
        return b;
    }
};

INSTANTIATE_TEST_SUITE_P(Kernel, RealDos, ::testing::ValuesIn(freedos::kernels()),
                         [](const ::testing::TestParamInfo<freedos::Kernel>& kernel) {
                             return std::string(kernel.param.name);
                         });

TEST_P(RealDos, MenuAndExitQuestions) {
    for (const auto& [dos, hosted] : {std::pair{"QUARLO", "quarlo"}, {"QUARLOP", "quarlo-plain"}}) {
        SCOPED_TRACE(dos);
        Scenario s;
        s.dos_command = dos;
        s.program = hosted;
        s.steps = {keys("<Snap><Esc><Snap>N<Snap><Esc>Y")};
        s.files = {{"QUARLO.CFG", menu_image()}};
        Both b = run_both(s);
        expect_same_screens(b, 3);
        EXPECT_EQ(b.hosted.status, 0);
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
    }
}

TEST_P(RealDos, EditsWrittenBack) {
    for (const Visit& v : dostest::edit_visits()) {
        SCOPED_TRACE(v.name);
        dostest::expect_same_edit(run_visit(v));
    }
}

// The labels through DOS's printer device on the parallel port, and on
// LPT2's port once PORTSWAP has exchanged the two.
TEST_P(RealDos, LabelsOnTheParallelPort) {
    struct Case {
        const char* option;
        bool swapped;
    } cases[] = {{"E", false}, {"L", false}, {"N", false}, {"N", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.swapped ? " after PORTSWAP" : ""));
        Scenario s;
        s.dos_command = std::string("QUARLBL QUARLO.CFG ") + c.option;
        s.program = "quarlbl";
        s.args = {"QUARLO.CFG", c.option};
        s.files = {{"QUARLO.CFG", menu_image()}};
        if (c.swapped) s.before = {"PORTSWAP"};
        Both b = run_both(s);
        EXPECT_EQ(b.hosted.status, 0) << b.hosted.err;
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
        const std::string label = b.hosted_file("LPT1.OUT");
        ASSERT_GT(label.size(), 1000u);
        EXPECT_EQ(b.dos.printed[c.swapped ? 1 : 0], label);
        EXPECT_EQ(b.dos.printed[c.swapped ? 0 : 1], "");
    }
}

// An LPT1 port of 0 is no printer: the label is refused as on the hosted
// PC, never reported as printed.
TEST_P(RealDos, NoPrinterAtLptOne) {
    struct Case {
        const char* name;
        int printers;
        bool swapped;
    } cases[] = {{"no parallel port", 0, false}, {"one port, swapped away", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freedos::Spec d;
        d.files = {{"QUARLO.CFG", menu_image()}};
        d.printers = c.printers;
        if (c.swapped) d.before = {"PORTSWAP"};
        d.command = "QUARLBL QUARLO.CFG N";
        freedos::Run r = boot(d);
        EXPECT_EQ(r.status, 1) << r.log;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_NE(r.screens[0].row_text(r.screens[0].cur_row - 1).find(" Printer open error"),
                  std::string::npos);
        EXPECT_EQ(r.printed[0] + r.printed[1], "");
    }
}

// A label that does not fit on the diskette QUARLPRN names ends with 255 and
// says so; what fitted stays in the file.
TEST_P(RealDos, LabelThatDoesNotFitIsNamed) {
    constexpr size_t FREE = 1457664, LEFT = 1024;  // an empty 1.44 MB diskette; room kept
    freedos::Spec d;
    d.files = {{"QUARLO.CFG", menu_image()}};
    d.b_files = {{"FILL.BIN", std::string(FREE - LEFT, 'x')}};
    d.before = {"SET QUARLPRN=B:\\LABEL.TXT"};
    d.command = "QUARLBL QUARLO.CFG N";
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 255) << r.log;
    ASSERT_EQ(r.screens.size(), 1u);
    const qt::Dump& end = r.screens[0];
    EXPECT_EQ(end.row_text(end.cur_row - 1).substr(0, 34), " Label not complete: disk is full ")
        << dostest::screen_picture(end);
    // What fitted: FreeDOS fills the room, MS-DOS 4.00 writes no part of a
    // write that does not fit.
    const size_t kept = r.file("B:LABEL.TXT").size();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, LEFT);
}

// Entries run through the command interpreter: DOS commands and ~ chains,
// COMMAND left with EXIT. DOS keeps one current folder for every program: a
// CD holds for the rest of its chain, and the menu goes back to its own
// folder after the entry, for the next entry and for Z.
TEST_P(RealDos, EntriesRunThroughTheInterpreter) {
    struct Entry {
        char letter;
        const char* dos_command;
        const char* hosted_command;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<Step> steps;
        size_t snaps;
        std::vector<const char*> made;  // files the entries leave on A: ("SUB/NAME" in a folder)
    } cases[] = {
        {"a ~ chain of copies",
         {{'A', "COPY ONE.TXT TWO.TXT~COPY TWO.TXT THREE.TXT",
           "cp ONE.TXT TWO.TXT~cp TWO.TXT THREE.TXT"}},
         {keys("<Snap>A<Snap><Esc>Y")},
         2,
         {"THREE.TXT"}},
        {"a ~ chain with CD, then an entry and Z in the menu's folder",
         {{'A', "MD SUB~CD SUB~COPY ..\\ONE.TXT TWO.TXT", "mkdir SUB~cp ONE.TXT SUB/TWO.TXT"},
          {'B', "COPY ONE.TXT THREE.TXT", "cp ONE.TXT THREE.TXT"}},
         {keys("<Snap>A<Snap>B<Snap>Z<Snap><Esc>Y")},
         4,
         {"SUB/TWO.TXT", "THREE.TXT"}},
        {"COMMAND, then EXIT",
         {{'A', "COMMAND", ":"}},
         {keys("<Snap>A"), {Step::WAIT_TEXT, kernel().prompt}, keys("EXIT<Enter><Snap><Esc>Y")},
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dos = menu_image(), hosted = menu_image();
        for (const Entry& e : c.entries) {
            qt::set_text(dos, e.letter, "Run it", e.dos_command);
            qt::set_text(hosted, e.letter, "Run it", e.hosted_command);
        }
        Scenario s;
        s.dos_command = "QUARLO";
        s.program = "quarlo";
        s.steps = c.steps;
        s.files = {{"ONE.TXT", "one\r\n"}};
        s.dos_files = {{"QUARLO.CFG", dos}};
        s.hosted_files = {{"QUARLO.CFG", hosted}};
        Both b = run_both(s);
        expect_same_screens(b, c.snaps);
        EXPECT_EQ(b.hosted.status, 0) << b.hosted.err;
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
        for (const char* name : c.made) {
            EXPECT_TRUE(qt::file_exists(*b.hosted_dir / name)) << name;
            EXPECT_EQ(b.dos.file(name), "one\r\n") << name;
        }
    }
}

// The programs started by a menu entry, each as it runs alone: the
// maintenance screen and its edit, the menu within the menu, and the outer
// menu again after them.
TEST_P(RealDos, ProgramsNestedInTheMenu) {
    std::string img = menu_image();
    qt::set_text(img, 'A', "Edit the menu", "QUAREDT QUARLO.CFG");
    qt::set_text(img, 'B', "Another menu", "QUARLO");
    const Files files = {{"QUARLO.CFG", img}, {"QUAREDT.HLP", HELP}};
    freedos::Spec d;
    d.command = "QUARLO";
    d.files = files;
    d.steps = {keys("<Snap>A<Snap>CAnother third<F2><Esc><Snap>B<Snap><Esc>Y<Snap>Z<Snap><Esc>Y")};
    freedos::Run dos = boot(d);
    EXPECT_EQ(dos.status, 0) << dos.log;
    ASSERT_EQ(dos.screens.size(), 7u) << dos.log;

    Scenario menu;
    menu.program = "quarlo";
    menu.files = files;
    menu.steps = {keys("<Snap><Esc>Y")};
    Scenario edit = menu;
    edit.program = "quaredt";
    edit.args = {"QUARLO.CFG"};
    edit.steps = {keys("<Snap>CAnother third<F2><Esc>")};
    qt::TempDir menu_dir, edit_dir, edited_dir;
    const qt::Run hosted_menu = run_hosted(menu, menu_dir);
    const qt::Run hosted_edit = run_hosted(edit, edit_dir);
    Scenario edited = menu;
    edited.files["QUARLO.CFG"] = qt::read_file(edit_dir / "QUARLO.CFG");
    const qt::Run hosted_edited = run_hosted(edited, edited_dir);
    ASSERT_EQ(hosted_menu.screens.size(), 2u);
    ASSERT_EQ(hosted_edit.screens.size(), 2u);
    ASSERT_EQ(hosted_edited.screens.size(), 2u);

    // The menu, QUAREDT, the menu as it was loaded, the inner menu with the
    // edit, the outer menu again, and with the edit once reloaded.
    const qt::Dump* expected[] = {&hosted_menu.screens[0], &hosted_edit.screens[0],
                                  &hosted_menu.screens[0], &hosted_edited.screens[0],
                                  &hosted_menu.screens[0], &hosted_edited.screens[0]};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("snap " + std::to_string(i + 1));
        EXPECT_TRUE(same_screen(*expected[i], dos.screens[i]));
    }
    EXPECT_EQ(dos.file("QUARLO.CFG"), qt::read_file(edit_dir / "QUARLO.CFG"));
}

// COMSPEC naming a program that is not there, or one on a drive with no
// diskette (the one-floppy PC after the swap): the entry says so, naming
// it, until a key; then the menu, as it was. The empty drive's read is
// failed without DOS's question.
TEST_P(RealDos, AMissingInterpreterIsNamedUntilAKey) {
    for (const char* comspec : {"A:\\NOPE.COM", "B:\\COMMAND.COM"}) {
        SCOPED_TRACE(comspec);
        Scenario s;
        s.dos_command = "QUARLO";
        s.program = "quarlo";
        s.before = {std::string("SET COMSPEC=") + comspec};
        s.steps = {keys("<Snap>A<Snap><Space><Snap><Esc>Y")};
        s.files = {{"QUARLO.CFG", menu_image()}};
        Both b = run_both(s);
        ASSERT_EQ(b.dos.screens.size(), 4u) << b.dos.log;
        const qt::Dump& said = b.dos.screens[1];
        EXPECT_EQ(said.text_at(0, 0, 30), "The command cannot be started:")
            << dostest::screen_picture(said);
        const std::string named = std::string("COMSPEC=") + comspec + ": ";
        EXPECT_EQ(said.text_at(0, 1, int(named.size())), named);
        EXPECT_EQ(said.text_at(0, 3, 36), "Press any key to return to the menu.");
        ASSERT_EQ(b.hosted.screens.size(), 4u) << b.hosted.err;
        EXPECT_TRUE(same_screen(b.hosted.screens[0], b.dos.screens[0]));
        EXPECT_TRUE(same_screen(b.hosted.screens[0], b.dos.screens[2]));
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
    }
}

// Ctrl+Break in the maintenance screen, before or after F2, in QUAREDT and
// through F9: the visit goes on, and Esc writes what F2 stored.
TEST_P(RealDos, CtrlBreakInTheMaintenanceScreenKeepsTheEdits) {
    const Visit cases[] = {
        {"QUAREDT",
         "QUAREDT QUARLO.CFG",
         "quaredt",
         {"QUARLO.CFG"},
         "<0x0000>BSecond entry<F2><0x0000><Snap>C<0x0000><Snap><Esc><Esc>",
         2},
        {"F9 of QUARLO",
         "QUARLO",
         "quarlo",
         {},
         "<F9>BSecond entry<F2><0x0000><Snap><Esc><Snap><Esc>Y",
         2},
        // Nothing to write: the break must not wait for the menu's next call.
        {"F9, no change", "QUARLO", "quarlo", {}, "<F9><Snap><0x0000><Esc><Snap><Esc>Y", 2},
    };
    for (const Visit& c : cases) {
        SCOPED_TRACE(c.name);
        const Both b = run_visit(c);
        EXPECT_EQ(b.hosted.status, 0);
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
        const std::string hosted = b.hosted_file("QUARLO.CFG");
        EXPECT_EQ(hosted.find("Second entry") != std::string::npos,
                  std::string(c.keys).find("Second entry") != std::string::npos);
        EXPECT_EQ(b.dos.file("QUARLO.CFG"), hosted);
    }
}

bool blank(const qt::Dump& d) {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            if (d.ch[row][col] != ' ' || d.attr[row][col] != 0x07) return false;
    return true;
}

// At the menu and at its exit question Ctrl+Break and Ctrl+C do nothing,
// in both builds; Esc and Y then end the program as usual: the screen
// blank, the cursor shown at the top.
TEST_P(RealDos, CtrlBreakAndCtrlCAtTheMenuDoNothing) {
    for (const char* program : {"QUARLO", "QUARLOP"}) {
        SCOPED_TRACE(program);
        freedos::Spec d;
        d.files = {{"QUARLO.CFG", menu_image()}};
        d.command = program;
        d.steps = {keys("<Snap><0x0000><C-c><Snap><Esc><Snap><0x0000><C-c><Snap>Y")};
        freedos::Run r = boot(d);
        EXPECT_EQ(r.status, 0) << r.log;
        ASSERT_EQ(r.screens.size(), 5u) << r.log;
        EXPECT_TRUE(same_screen(r.screens[0], r.screens[1]));
        EXPECT_TRUE(same_screen(r.screens[2], r.screens[3]));
        const qt::Dump& end = r.screens[4];
        EXPECT_TRUE(blank(end)) << dostest::row_picture(end, 0);
        EXPECT_EQ(end.cur_row, 0);
        EXPECT_EQ(end.cur_col, 0);
        EXPECT_EQ(end.shape, 0x0607);
    }
}

// An entry's command keeps DOS's Ctrl+Break: the rest of the batch file is
// not run. FreeDOS's interpreter asks whether to end it (the Y answers it);
// MS-DOS 4.00's ends it at once (the Y is then a key of the menu's).
TEST_P(RealDos, CtrlBreakReachesAnEntrysCommand) {
    std::string menu = menu_image();
    qt::set_text(menu, 'B', "Wait", "WAIT.BAT");
    freedos::Spec d;
    d.files = {{"QUARLO.CFG", menu}, {"WAIT.BAT", "PAUSE\r\nECHO x>AFTER.TXT\r\n"}};
    d.command = "QUARLO";
    d.steps = {keys("<Snap>B"),
               {Step::WAIT_TEXT, "any key"},
               keys("<0x0000>"),
               {Step::PAUSE, "1500"},
               keys("Y<Snap><Esc>Y")};
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(r.screens.size(), 3u) << r.log;
    EXPECT_TRUE(same_screen(r.screens[0], r.screens[1]));
    EXPECT_FALSE(r.has("AFTER.TXT"));
}

// A write-protected diskette at the write-back: DOS asks, the protection
// is taken off, and Retry writes the file.
TEST_P(RealDos, WriteProtectedDisketteRetried) {
    Scenario s;
    s.dos_command = "QUAREDT QUARLO.CFG";
    s.program = "quaredt";
    s.args = {"QUARLO.CFG"};
    s.steps = {keys("BSecond entry<F2><Esc>")};
    s.files = {{"QUARLO.CFG", menu_image()}, {"QUAREDT.HLP", HELP}};
    qt::TempDir hosted;
    run_hosted(s, hosted);
    const std::string written = qt::read_file(hosted / "QUARLO.CFG");
    ASSERT_NE(written, menu_image());

    freedos::Spec d;
    d.command = s.dos_command;
    d.steps = s.steps;
    d.steps.insert(d.steps.end(),
                   {{Step::WAIT_TEXT, kernel().retry}, {Step::INSERT, "A"}, keys("R")});
    d.files = s.files;
    d.read_only = true;
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.file("QUARLO.CFG"), written);
    // The screen was painted anew before the visit ended: DOS's lines are gone.
    ASSERT_EQ(r.screens.size(), 1u) << r.log;
    for (int row = 1; row < 25; ++row)
        EXPECT_EQ(r.screens[0].row_text(row), std::string(80, ' '))
            << dostest::screen_picture(r.screens[0]);
}

// A write-protected diskette at the write-back, answered Fail: DOS asks
// once, nothing is put back, the screen is painted anew with the cause, and
// F10 leaves the file as it was. Answered Abort, DOS ends the program and
// the screen is left blank, as at a normal end.
TEST_P(RealDos, WriteProtectedDisketteFailedOrAborted) {
    freedos::Spec d;
    d.command = "QUAREDT QUARLO.CFG";
    d.files = {{"QUARLO.CFG", menu_image()}, {"QUAREDT.HLP", HELP}};
    d.read_only = true;
    d.steps = {keys("BSecond entry<F2><Snap><Esc>"),
               {Step::WAIT_TEXT, kernel().retry},
               keys("F<Snap><F10>")};
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 1) << r.log;
    ASSERT_EQ(r.screens.size(), 3u) << r.log;
    const qt::Dump& before = r.screens[0];
    const qt::Dump& after = r.screens[1];
    for (int row = 0; row < 21; ++row)
        EXPECT_EQ(after.row_text(row), before.row_text(row)) << dostest::screen_picture(after);
    EXPECT_EQ(after.row_text(22).substr(1, 45), " Not written: disk is write-protected. Esc re")
        << dostest::screen_picture(after);
    EXPECT_EQ(r.file("QUARLO.CFG"), menu_image());

    d.steps = {keys("BSecond entry<F2><Esc>"), {Step::WAIT_TEXT, kernel().retry}, keys("A")};
    freedos::Run aborted = boot(d);
    ASSERT_EQ(aborted.screens.size(), 1u) << aborted.log;
    const qt::Dump& end = aborted.screens[0];
    EXPECT_TRUE(blank(end)) << dostest::screen_picture(end);
    EXPECT_EQ(end.cur_row, 0);
    EXPECT_EQ(end.cur_col, 0);
    EXPECT_EQ(end.shape, 0x0607);
    EXPECT_EQ(aborted.file("QUARLO.CFG"), menu_image());
}

// Z with the diskette taken out: DOS's buffers still hold the file, the
// change of directory after it fails without a question from DOS, and the
// menu ends with its message on a line of its own. Only the interpreter,
// reading the rest of AUTOEXEC.BAT, then asks for the diskette.
TEST_P(RealDos, ReloadWithTheDisketteOut) {
    freedos::Spec d;
    d.files = {{"QUARLO.CFG", menu_image()}};
    d.command = "QUARLO";
    // DOS takes a diskette that was read within two seconds to be still in.
    d.steps = {keys("<Snap>"),
               {Step::EJECT, "A"},
               {Step::PAUSE, "2500"},
               keys("Z"),
               {Step::WAIT_TEXT, kernel().retry},
               {Step::INSERT, "A"},
               keys("R")};
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 1) << r.log;
    ASSERT_EQ(r.screens.size(), 2u) << r.log;
    const qt::Dump& end = r.screens[1];
    int told = -1, asked = -1;
    for (int row = 0; row < 25; ++row) {
        const std::string text = end.row_text(row);
        if (told < 0 && text.rfind("CHDIR error:\\*", 0) == 0) told = row;
        if (asked < 0 && text.find(kernel().retry) != std::string::npos) asked = row;
    }
    EXPECT_GE(told, 0) << dostest::screen_picture(end);
    EXPECT_GT(asked, told);
    EXPECT_NE(end.shape, 0x2000) << "the cursor stays hidden";
}

// F9 with the diskette taken out: the load fails without a question from
// DOS, the menu tells why over its foot until a key and goes on as it was.
TEST_P(RealDos, UpdateWithTheDisketteOut) {
    freedos::Spec d;
    d.files = {{"QUARLO.CFG", menu_image()}};
    d.command = "QUARLO";
    d.steps = {keys("<Snap>"),     {Step::EJECT, "A"},  {Step::PAUSE, "2500"},
               keys("<F9><Snap>"), {Step::INSERT, "A"}, keys("<Space><Snap><Esc>Y")};
    freedos::Run r = boot(d);
    EXPECT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(r.screens.size(), 4u) << r.log;
    const qt::Dump& told = r.screens[1];
    EXPECT_EQ(told.text_at(2, 22, 36), "Press any key to return to the menu.")
        << dostest::screen_picture(told);
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(told.row_text(row).find("etry"), std::string::npos) << told.row_text(row);
    EXPECT_TRUE(same_screen(r.screens[0], r.screens[2]));
}

}  // namespace
