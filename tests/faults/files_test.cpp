// Files that fail under the programs: a write-back that hits a file-size
// limit, a full file system or a failing call, and a menu file that is
// deleted, made read-only or replaced by a folder during a maintenance visit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "pane.h"

namespace {

const char* const MAINT_TITLE = "Menu Maintenance Screen";

// Edits the first and the last entry (so that a write cut short after
// the first block leaves a mixed record) and stores both.
void edit_two_entries(e2e::Tmux& t) {
    t.type("aFirst");
    t.keys({"F2"});
    EXPECT_TRUE(t.wait_for("A - Firstess")) << ft::dump(t);
    t.type("pFinal");
    t.keys({"F2"});
    EXPECT_TRUE(t.wait_for("P - Finalentry")) << ft::dump(t);
    EXPECT_TRUE(t.wait_for("A - Firstess")) << ft::dump(t);
}

using WriteBack = ft::PaneTest;

// dash's ulimit -f counts 512-byte blocks: the 1505-byte record cannot be
// written whole. The failure is reported, the file keeps its old bytes and
// the terminal is restored.
TEST_F(WriteBack, FileSizeLimitIsReportedAndTheFileKept) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE, "(ulimit -f 1; ", ")"));
    edit_two_entries(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Not written: disk is full.")) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_)) << "the menu file changed";
    tmux_->keys({"F10"});
    EXPECT_EQ(wait_exit(), 1) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_)) << "the menu file changed";
    expect_terminal_restored();
}

// A small tmpfs, filled to the last block after the files a test needs
// have been made.
class FullDisk : public testing::Test {
   protected:
    void SetUp() override {
        mount_ = dir_ / "disk";
        ::mkdir(mount_.c_str(), 0700);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); the file-size limit test covers the write-back";
        mounted_ = true;
        image_ = ft::menu_image("Full Disk", {{'A', "Harmless", "true"}});
        qt::write_file(at("QUARLO.CFG"), image_);
        qt::write_file(dir_ / "pc.ini", "[state]\ndir = " + at("state") +
                                            "\n[printers]\nlpt1 = " + at("label.prn") + "\n");
    }
    void TearDown() override {
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    std::string at(const std::string& name) const { return mount_ + "/" + name; }

    // Writes a filler file until the file system refuses more.
    void fill() {
        int fd = ::open(at("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
        int probe = ::open(at("probe").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(probe, 0);
        ASSERT_LT(::write(probe, block, 1), 1) << "the file system is not full";
        ::close(probe);
        ::unlink(at("probe").c_str());
    }

    // Runs a program with the machine settings above; its exit code.
    int run(const std::string& program, const std::string& args) {
        std::string cmd = "cd " + e2e::shell_quote(dir_.path) + " && QUARLO_PC=pc.ini " +
                          e2e::shell_quote(qt::bin(program)) + " " + args +
                          " </dev/null >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    qt::TempDir dir_;
    std::string mount_, image_;
    bool mounted_ = false;
};

// With no room for a new file, the write-back rewrites the file in place,
// which needs no new block: it succeeds on a full disk, with what was stored.
TEST_F(FullDisk, InPlaceWriteBackSucceedsWithWhatWasStored) {
    fill();
    qt::Run r =
        qt::run({.program = "quaredt", .args = {at("QUARLO.CFG")}, .keys = "aStored<F2><Esc>"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = image_;
    std::string desc = "Storedss";
    desc.resize(30, ' ');
    expected.replace(ft::desc_off('A'), 30, desc);
    std::string command = "true";
    command.resize(60, ' ');
    expected.replace(ft::cmd_off('A'), 60, command);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(at("QUARLO.CFG")), expected));
}

// A label that cannot be written ends with the exit status of a failed
// close, 255, never 0.
TEST_F(FullDisk, LabelOnAFullDiskFails) {
    qt::write_file(at("label.prn"), "");
    fill();
    EXPECT_EQ(run("quarlbl", at("QUARLO.CFG") + " E"), 255)
        << qt::read_file(dir_ / "out.txt") << qt::read_file(dir_ / "err.txt");
}

// The printer table cannot be kept: the swap says so on standard error,
// fails, and the kept table is the one from before.
TEST_F(FullDisk, PortSwapThatCannotKeepTheTableSaysSo) {
    ASSERT_EQ(run("portswap", ""), 0) << qt::read_file(dir_ / "err.txt");
    const std::string table = qt::read_file(at("state/printers"));
    ASSERT_FALSE(table.empty());
    fill();
    EXPECT_EQ(run("portswap", ""), 1);
    EXPECT_NE(qt::read_file(dir_ / "err.txt").find("printer table"), std::string::npos)
        << "stdout: " << qt::read_file(dir_ / "out.txt");
    EXPECT_EQ(qt::read_file(at("state/printers")), table);
}

// A call of the write-back fails (made to fail by the preloaded shim): the
// file holds its old bytes, or the new ones where only the report came too
// late, and loads; the screen names the cause. A file with a second name,
// or in a folder that takes no new file, is rewritten in place, where a
// failed commit still puts the old bytes back.
TEST(WriteBackFaults, FileIsOldOrNewAndTheCauseIsNamed) {
    enum Bytes { OLD, NEW };
    struct Case {
        const char* fault;
        bool linked;        // the file has a second name
        const char* cause;  // null: written, or the program is killed
        Bytes holds;
    } cases[] = {
        {"create:EACCES", false, nullptr, NEW},
        {"write:EIO:700", false, "write error", OLD},
        {"write:ENOSPC:700", false, "disk is full", OLD},
        {"write:kill:700", false, nullptr, OLD},
        {"fsync:EIO", false, "write error", OLD},
        {"close:EIO", false, "write error", OLD},
        {"rename:EIO", false, "write error", OLD},
        {"fsync:EIO", true, "write error", OLD},
        {"close:EIO", true, "write error", NEW},
        {"open:EACCES:1", false, "no permission", OLD},
        {"open-write:EACCES:1", false, "file is read-only", OLD},
        {"open-write:EROFS:1", false, "disk is write-protected", OLD},
        {"open:ENOENT:1", false, "file not found", OLD},
    };
    const std::string old = ft::menu_image("Faults", {{'A', "Harmless", "true"}});
    std::string edited = old;
    qt::set_text(edited, 'A', "Storedss" + std::string(22, ' '), "true" + std::string(56, ' '));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.linked ? " linked" : ""));
        qt::TempDir dir;
        qt::write_file(dir / "MENU.CFG", old);
        if (c.linked) {
            ASSERT_EQ(::link((dir / "MENU.CFG").c_str(), (dir / "SECOND").c_str()), 0);
        }
        qt::Run r = qt::run(
            {.program = "quaredt",
             .args = {"MENU.CFG"},
             .keys = "aStored<F2><Esc><Snap><F10>",
             .cwd = dir.path,
             .env = {std::string("LD_PRELOAD=") + FS_SHIM,
                     std::string("QUARLO_TEST_FAULT=") + c.fault, "QUARLO_TEST_FAULT_NAME=MENU.CFG",
                     "ASAN_OPTIONS=verify_asan_link_order=0"}});
        const std::string now = qt::read_file(dir / "MENU.CFG");
        EXPECT_TRUE(ft::same_bytes(now, c.holds == OLD ? old : edited));
        EXPECT_TRUE(qt::has_marker(qt::first_load(now)));
        if (!c.cause) {
            EXPECT_EQ(r.status, c.holds == NEW ? 0 : 128 + SIGKILL) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_GE(r.screens.size(), 1u);
        const std::string said = "Not written: " + std::string(c.cause) + ".";
        EXPECT_EQ(r.screens[0].text_at(2, 22, int(said.size())), said) << r.screens[0].row_text(22);
        int files = 0;
        DIR* d = ::opendir(dir.path.c_str());
        while (dirent* e = ::readdir(d))
            files += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
        EXPECT_EQ(files, c.linked ? 2 : 1) << "a new file was left";
    }
}

// The menu file goes away, or can no longer be written, while the
// maintenance screen is up with a stored edit: Esc reports it, ends with
// exit code 1, and neither recreates the file nor changes what is there.
enum class Loss { Deleted, ReadOnly, Folder };

class FileDuringVisit : public ft::PaneTest, public testing::WithParamInterface<Loss> {
   protected:
    void TearDown() override {
        if (immutable_) {
            EXPECT_EQ(std::system(("chattr -i " + e2e::shell_quote(menu_file())).c_str()), 0);
        }
        ::chmod(menu_file().c_str(), 0644);
        ft::PaneTest::TearDown();
    }
    // Makes the file read-only in a way that holds for root too; false
    // when that cannot be done here.
    bool make_read_only() {
        if (::geteuid() != 0) return ::chmod(menu_file().c_str(), 0444) == 0;
        std::string cmd = "chattr +i " + e2e::shell_quote(menu_file()) + " 2>/dev/null";
        immutable_ = std::system(cmd.c_str()) == 0;
        int fd = ::open(menu_file().c_str(), O_RDWR);
        if (fd >= 0) ::close(fd);
        return immutable_ && fd < 0;
    }
    bool immutable_ = false;
};

TEST_P(FileDuringVisit, IsReportedAndNothingIsMade) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    edit_two_entries(*tmux_);
    switch (GetParam()) {
        case Loss::Deleted:
            ASSERT_EQ(::unlink(menu_file().c_str()), 0);
            break;
        case Loss::ReadOnly:
            if (!make_read_only()) {
                tmux_->keys({"Escape"});
                GTEST_SKIP() << "no way to make a file read-only for this user here";
            }
            break;
        case Loss::Folder:
            ASSERT_EQ(::unlink(menu_file().c_str()), 0);
            ASSERT_EQ(::mkdir(menu_file().c_str(), 0755), 0);
            break;
    }
    // The screen stays with the cause; F10 leaves without writing.
    tmux_->keys({"Escape"});
    const char* cause = GetParam() == Loss::ReadOnly ? "Not written: file is read-only."
                                                     : "Not written: file not found.";
    ASSERT_TRUE(tmux_->wait_for(cause)) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("A - Firstess"), std::string::npos) << "the edits are kept";
    tmux_->keys({"F10"});
    EXPECT_EQ(wait_exit(), 1) << ft::dump(*tmux_);
    struct stat st {};
    switch (GetParam()) {
        case Loss::Deleted:
            EXPECT_FALSE(qt::file_exists(menu_file())) << "the file was made again";
            break;
        case Loss::ReadOnly:
            EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
            break;
        case Loss::Folder:
            ASSERT_EQ(::stat(menu_file().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            break;
    }
    expect_terminal_restored();
}

// Mended while the screen waits, the next Esc writes the file.
using ReadOnlyDuringVisit = FileDuringVisit;
TEST_F(ReadOnlyDuringVisit, MendedThenWrittenOnTheNextEsc) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    edit_two_entries(*tmux_);
    if (!make_read_only()) {
        tmux_->keys({"Escape"});
        GTEST_SKIP() << "no way to make a file read-only for this user here";
    }
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Not written: file is read-only.")) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    if (immutable_) {
        EXPECT_EQ(std::system(("chattr -i " + e2e::shell_quote(menu_file())).c_str()), 0);
    }
    ::chmod(menu_file().c_str(), 0644);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    const std::string now = qt::read_file(menu_file());
    EXPECT_EQ(now.substr(ft::desc_off('A'), 8), "Firstess");
    EXPECT_EQ(now.substr(ft::desc_off('P'), 8), "Finalent");
}

// A file that exists but may not be written is named for what it is, by
// QUAREDT at its start and by F9, which goes back to the menu.
TEST_F(ReadOnlyDuringVisit, ReadOnlyAtTheStartIsNamed) {
    if (!make_read_only()) GTEST_SKIP() << "no way to make a file read-only for this user here";
    const std::string said = " QUARLO.CFG CANNOT BE WRITTEN: READ-ONLY OR NO PERMISSION";
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", said));
    EXPECT_EQ(wait_exit(), 1) << ft::dump(*tmux_);
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", "Press the letter"));
    tmux_->keys({"F9"});
    ASSERT_TRUE(tmux_->wait_for("CANNOT BE WRITTEN: READ-ONLY OR NO PERMISSION"))
        << ft::dump(*tmux_);
    ASSERT_TRUE(tmux_->wait_for("Press any key to return to the menu.")) << ft::dump(*tmux_);
    tmux_->type("x");
    ASSERT_TRUE(tmux_->wait_for("F9- Update Menu")) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("(Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
}

const char* name_of(Loss loss) {
    const char* names[] = {"Deleted", "ReadOnly", "Folder"};
    return names[int(loss)];
}
// Listings and failures name the case, not its bytes.
void PrintTo(Loss loss, std::ostream* os) {
    *os << name_of(loss);
}
std::string loss_name(const testing::TestParamInfo<Loss>& info) {
    return name_of(info.param);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileDuringVisit,
                         testing::Values(Loss::Deleted, Loss::ReadOnly, Loss::Folder), loss_name);

}  // namespace
