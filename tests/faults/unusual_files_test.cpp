// Menu and help files that are not what was loaded, that are FIFOs, or that
// hold line feeds in unlucky places: the write-back never spoils a file, no
// program waits for ever, and the terminal is restored.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pane.h"

namespace {

const char* const MAINT_TITLE = "Menu Maintenance Screen";
const char* const MENU_PROMPT = "Press the letter for the selection.";

// What a first load reads of a file; "" when that record has no marker.
std::string loaded(const std::string& file) {
    std::string record = qt::first_load(file);
    return qt::has_marker(record) ? record : std::string();
}

// The menu file is moved away and a link to another file put in its place
// during the visit (of quaredt, or of F9 in the menu): nothing is written
// anywhere, Esc says why, exit 1.
class SwappedDuringVisit : public ft::PaneTest, public testing::WithParamInterface<bool> {};

TEST_P(SwappedDuringVisit, WriteBackOnlyToTheFileLoaded) {
    const std::string victim(1600, 'v');
    qt::write_file(path("victim"), victim);
    if (GetParam()) {
        ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
        tmux_->keys({"F9"});
        ASSERT_TRUE(tmux_->wait_for(MAINT_TITLE)) << ft::dump(*tmux_);
    } else {
        ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    }
    tmux_->type("aChanged");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("A - Changed")) << ft::dump(*tmux_);
    ASSERT_EQ(::rename(menu_file().c_str(), path("QUARLO.ORIG").c_str()), 0);
    ASSERT_EQ(::symlink(path("victim").c_str(), menu_file().c_str()), 0);
    // Another file by that name now: asked first, and N writes nothing.
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Write over the changed file (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("n");
    ASSERT_TRUE(tmux_->wait_for("Not written: file was changed.")) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("A - Changed"), std::string::npos) << "the edits are kept";
    tmux_->keys({"F10"});
    if (GetParam()) {  // back at the menu, which goes on
        ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
        tmux_->keys({"Escape"});
        ASSERT_TRUE(tmux_->wait_for("(Y/N)?")) << ft::dump(*tmux_);
        tmux_->type("y");
    }
    EXPECT_EQ(wait_exit(), GetParam() ? 0 : 1) << ft::dump(*tmux_);
    EXPECT_EQ(qt::read_file(path("victim")), victim);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(path("QUARLO.ORIG")), image_));
    expect_terminal_restored();
}

std::string visit_name(const testing::TestParamInfo<bool>& param) {
    return param.param ? "MenuF9" : "Quaredt";
}

INSTANTIATE_TEST_SUITE_P(Faults, SwappedDuringVisit, testing::Values(false, true), visit_name);

using SpecialFiles = ft::PaneTest;

// Line feeds after the NULs of a description, a command and the title: the
// edited file loads again, with the edit.
TEST_F(SpecialFiles, LineFeedsAfterANulLoadAgain) {
    for (size_t at : {ft::desc_off('A') + 20, ft::desc_off('A') + 21, ft::cmd_off('P') + 40,
                      size_t(1472 + 25), size_t(1472 + 29)})
        image_[at] = '\n';
    qt::write_file(menu_file(), image_);
    ASSERT_FALSE(loaded(image_).empty());
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    tmux_->type("bOther");
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("B - Otherfor ever")) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    const std::string record = loaded(qt::read_file(menu_file()));
    ASSERT_FALSE(record.empty()) << "the written file does not load";
    EXPECT_EQ(record.substr(ft::desc_off('B'), 11), "Otherfor ev");
    EXPECT_EQ(record.substr(0, 9), std::string("Harmless\0", 9));
    expect_terminal_restored();
}

// A FIFO where the menu file was: the maintenance screen refuses it as a
// file it cannot open, the menu keeps its record at Z and leaves at F9
// with the maintenance screen's message. No program waits on the FIFO.
TEST_F(SpecialFiles, FifoAtTheMenuPath) {
    const std::string fifo = path("FIFO.CFG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(start("quaredt", "FIFO.CFG", "FILE NOT FOUND"));
    EXPECT_EQ(wait_exit(), 1) << ft::dump(*tmux_);
    ASSERT_TRUE(start("quarlo", "FIFO.CFG", "Invalid config file."));
    EXPECT_EQ(wait_exit(), 1) << ft::dump(*tmux_);

    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT));
    ASSERT_EQ(::rename(menu_file().c_str(), path("QUARLO.ORIG").c_str()), 0);
    ASSERT_EQ(::mkfifo(menu_file().c_str(), 0600), 0);
    tmux_->type("z");
    EXPECT_TRUE(wait_idle()) << ft::dump(*tmux_);
    EXPECT_TRUE(tmux_->wait_for("Fault Test Disk")) << ft::dump(*tmux_);
    // F9 tells why over the menu and goes back to it.
    tmux_->keys({"F9"});
    ASSERT_TRUE(tmux_->wait_for("Press any key to return to the menu.")) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("FILE NOT FOUND"), std::string::npos) << ft::dump(*tmux_);
    tmux_->type("x");
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("Fault Test Disk"), std::string::npos) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("(Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(path("QUARLO.ORIG")), image_));
    expect_terminal_restored();
}

// A help file that is a FIFO has no topics: the screen comes up and F1
// shows nothing.
TEST_F(SpecialFiles, FifoAsTheHelpFile) {
    ASSERT_EQ(::unlink(path("QUAREDT.HLP").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("QUAREDT.HLP").c_str(), 0600), 0);
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    tmux_->keys({"F1"});
    EXPECT_TRUE(wait_idle()) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    expect_terminal_restored();
}

}  // namespace
