// --help and --version of every program: answered before anything else
// (even with machine settings that would stop the program), every other
// argument keeping its meaning.
#include <gtest/gtest.h>

#include "support/support.h"

namespace {

const char* const PROGRAMS[] = {"quarlo",  "quarlo-plain", "quaredt",
                                "quarlbl", "portswap",     "quarcfg"};

// Settings no program could start with: only an answer given before the
// machine powers on ends with exit code 0.
const std::string BROKEN = "[video]\nadapter = sideways\n";

qt::Run run(const std::string& program, std::vector<std::string> args,
            const std::string& ini_extra = BROKEN) {
    return qt::run({.program = program, .args = std::move(args), .ini_extra = ini_extra});
}

TEST(Cli, HelpAndVersionAsTheOnlyArgument) {
    for (const char* program : PROGRAMS) {
        SCOPED_TRACE(program);
        qt::Run help = run(program, {"--help"});
        EXPECT_EQ(help.status, 0) << help.out << help.err;
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.out.back(), '\n');
        EXPECT_EQ(help.err, "");
        EXPECT_TRUE(help.screens.empty()) << "the screen was touched";
        qt::Run h = run(program, {"-h"});
        EXPECT_EQ(h.status, 0) << h.out << h.err;
        EXPECT_EQ(h.out, help.out);

        qt::Run version = run(program, {"--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string(program) + " (Quarlodeck) " QUARLO_VERSION "\n");
        EXPECT_EQ(version.err, "");
    }
}

TEST(Cli, OtherArgumentsKeepTheirMeaning) {
    const std::string invalid =
        "Invalid config file.\nFile=C:--help\\X\nRestore this file from a backup or use "
        "correct file.\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out_start;
    };
    const Case cases[] = {
        {"quarlo-plain", {"--help", "x"}, 1, "\nUSAGE ERROR, Usage is\n QUARLO configfile\n"},
        {"quarlo", {"--version", "x"}, 1, "\nUSAGE ERROR, Usage is\n QUARLO configfile\n"},
        {"quarlo-plain", {"--help\\X"}, 1, invalid},
        // "/?" asks for help on DOS only: here it is a path.
        {"quarlo-plain", {"/?"}, 1, "Invalid config file.\nFile=C:/?"},
        {"quarlo-plain", {"-h", "x"}, 1, "\nUSAGE ERROR, Usage is\n QUARLO configfile\n"},
        {"quarlbl", {"--help", "n", "x"}, 1, "\n PELCOR Computer Systems."},
        {"quarcfg", {"--help", "x"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        qt::Run r = run(c.program, c.args, "");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    }
}

}  // namespace
