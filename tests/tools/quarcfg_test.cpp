// quarcfg and the bundled example menu.
#include <gtest/gtest.h>

#include "support/support.h"

namespace {

std::string example(const std::string& name) {
    return std::string(QUARLO_SOURCE_DIR) + "/examples/" + name;
}

TEST(Quarcfg, ExampleMenuMatchesItsText) {
    qt::TempDir t;
    qt::Run show = qt::run({.program = "quarcfg", .args = {"show", example("QUARLO.CFG")}});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out, qt::read_file(example("quarlo-menu.txt")));

    qt::Run made =
        qt::run({.program = "quarcfg", .args = {"new", t / "M.CFG", example("quarlo-menu.txt")}});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(qt::read_file(t / "M.CFG"), qt::read_file(example("QUARLO.CFG")));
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

}  // namespace
