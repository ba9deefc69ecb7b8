// The DOS programs on FreeDOS against the hosted programs on the same
// scenario: screens cell for cell, files and labels byte for byte, exit
// codes; and what only a real DOS kernel shows: its Ctrl+Break, its
// critical-error prompt, its command interpreter, diskettes taken out.
#include <gtest/gtest.h>

#include "dos_compare.h"
#include "freedos_run.h"

namespace {

using dostest::HELP;
using dostest::menu_image;
using dostest::same_screen;
using freedos::Step;
using Files = std::map<std::string, std::string>;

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

Both run_both(const Scenario& s) {
    Both b;
    b.hosted_dir = std::make_shared<qt::TempDir>();
    Files hosted = s.files, dos = s.files;
    for (const auto& [k, v] : s.hosted_files) hosted[k] = v;
    for (const auto& [k, v] : s.dos_files) dos[k] = v;
    for (const auto& [name, bytes] : hosted) qt::write_file(*b.hosted_dir / name, bytes);

    freedos::Spec d;
    d.command = s.dos_command;
    d.steps = s.steps;
    d.files = dos;
    d.before = s.before;
    d.printers = s.printers;
    b.dos = freedos::run(d);

    qt::RunSpec spec;
    spec.program = s.program;
    spec.args = s.args;
    for (const Step& step : s.steps)
        if (step.kind == Step::KEYS) spec.keys += step.text;
    spec.cwd = b.hosted_dir->path;
    spec.env = s.hosted_env;
    spec.ini_extra = "[drives]\nA = " + b.hosted_dir->path + "\n[clock]\ndate = 2026-12-25\n";
    if (s.printers > 0) {
        spec.ini_extra += "[printers]\nlpt1 = " + (*b.hosted_dir / "LPT1.OUT") + "\n";
        if (s.printers > 1) spec.ini_extra += "lpt2 = " + (*b.hosted_dir / "LPT2.OUT") + "\n";
    }
    b.hosted = qt::run(spec);
    return b;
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

class FreeDos : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string why;
        if (!freedos::available(why)) GTEST_SKIP() << why;
    }
};

TEST_F(FreeDos, MenuAndExitQuestions) {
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

TEST_F(FreeDos, EditsWrittenBack) {
    struct Case {
        const char* name;
        const char* dos_command;
        const char* program;
        std::vector<std::string> args;
        const char* keys;
        size_t snaps;
    } cases[] = {
        {"QUAREDT",
         "QUAREDT QUARLO.CFG",
         "quaredt",
         {"QUARLO.CFG"},
         "<Snap><F1><Snap><Esc>BSecond entry<Tab>VER<F2><Snap>*New title<F2><Esc>",
         3},
        {"F9 of QUARLO", "QUARLO", "quarlo", {}, "<F9><Snap>BSecond entry<F2><Esc><Snap><Esc>Y", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.dos_command = c.dos_command;
        s.program = c.program;
        s.args = c.args;
        s.steps = {keys(c.keys)};
        s.files = {{"QUARLO.CFG", menu_image()}, {"QUAREDT.HLP", HELP}};
        Both b = run_both(s);
        expect_same_screens(b, c.snaps);
        EXPECT_EQ(b.hosted.status, 0);
        EXPECT_EQ(b.dos.status, 0) << b.dos.log;
        const std::string hosted = b.hosted_file("QUARLO.CFG");
        EXPECT_NE(hosted, menu_image());
        EXPECT_EQ(b.dos.file("QUARLO.CFG"), hosted);
    }
}

// The labels through DOS's printer device on the parallel port, and on
// LPT2's port once PORTSWAP has exchanged the two.
TEST_F(FreeDos, LabelsOnTheParallelPort) {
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
TEST_F(FreeDos, NoPrinterAtLptOne) {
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
        freedos::Run r = freedos::run(d);
        EXPECT_EQ(r.status, 1) << r.log;
        ASSERT_EQ(r.screens.size(), 1u);
        EXPECT_NE(r.screens[0].row_text(r.screens[0].cur_row - 1).find(" Printer open error"),
                  std::string::npos);
        EXPECT_EQ(r.printed[0] + r.printed[1], "");
    }
}

}  // namespace
