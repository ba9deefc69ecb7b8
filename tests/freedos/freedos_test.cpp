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

}  // namespace
