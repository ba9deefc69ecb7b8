// The kept printer table, in-process: what is trusted at power-on, when it is
// written back, and folders that are refused.
#include "pc/bda_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/settings.h"
#include "support/support.h"

namespace {

std::string boot_id() {
    std::string id = qt::read_file("/proc/sys/kernel/random/boot_id");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    return id.empty() ? "unknown" : id;
}

const std::string SWAPPED = "lpt1=0278\nlpt2=0378\nboot=" + boot_id() + "\n";

class BdaState : public testing::Test {
   protected:
    qt::TempDir dir;
    std::string folder = dir / "state";
    std::string table = folder + "/printers";

    void SetUp() override { mkdir(folder.c_str(), 0700); }
    void TearDown() override { pc::bda_state_save_if_changed(); }

    // Powers the machine on with its table kept in `folder`.
    void power_on() {
        pc::Settings s;
        s.state_dir = folder;
        qt::reset_pc(false, &s);
    }
    static void expect_table(uint16_t lpt1, uint16_t lpt2) {
        EXPECT_EQ(peek(0x40, 8), lpt1);
        EXPECT_EQ(peek(0x40, 0xA), lpt2);
        EXPECT_EQ(peek(0x40, 0xC), 0);
    }
    static void swap() {
        uint16_t lpt1 = peek(0x40, 8);
        poke(0x40, 8, peek(0x40, 0xA));
        poke(0x40, 0xA, lpt1);
    }
};

TEST_F(BdaState, OnlyAWholeTableOfThisBootIsTrusted) {
    power_on();
    expect_table(0x378, 0x278);
    qt::write_file(table, SWAPPED);
    power_on();
    expect_table(0x278, 0x378);

    const std::string bad[] = {
        "",
        "garbage\n",
        "lpt1=0278\nlpt2=0378\n",
        "lpt1=0278\nlpt2=0378\nboot=00000000-0000-0000-0000-000000000000\n",
        "lpt1=278\nlpt2=0378\nboot=" + boot_id() + "\n",
        "lpt1=02780\nlpt2=0378\nboot=" + boot_id() + "\n",
        "lpt1=0x78\nlpt2=0378\nboot=" + boot_id() + "\n",
        "lpt2=0378\nlpt1=0278\nboot=" + boot_id() + "\n",
        SWAPPED + "more\n",
        SWAPPED.substr(0, SWAPPED.size() - 1),
        std::string(100000, 'x'),
        std::string("lpt1=0278\0\nlpt2=0378\n", 21),
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 60)));
        qt::write_file(table, text);
        power_on();
        expect_table(0x378, 0x278);
    }

    // Not a plain file of the folder: a symbolic link or a folder.
    qt::write_file(dir / "elsewhere", SWAPPED);
    unlink(table.c_str());
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), table.c_str()), 0);
    power_on();
    expect_table(0x378, 0x278);
    unlink(table.c_str());
    mkdir(table.c_str(), 0700);
    power_on();
    expect_table(0x378, 0x278);
    rmdir(table.c_str());
}

TEST_F(BdaState, WrittenOnlyWhenChanged) {
    rmdir(folder.c_str());
    power_on();
    pc::bda_state_save_if_changed();
    EXPECT_FALSE(qt::file_exists(folder));  // nothing changed: not even the folder

    // Taking the table makes the folder and its lock, but no table is written.
    swap();
    swap();
    pc::bda_state_save_if_changed();
    EXPECT_FALSE(qt::file_exists(table));

    swap();
    pc::bda_state_save_if_changed();
    EXPECT_EQ(qt::read_file(table), SWAPPED);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::system(("test $(ls -A " + folder + " | wc -l) -eq 2").c_str()), 0);

    // A bad file is replaced by the first program that changes the table.
    qt::write_file(table, "garbage\n");
    power_on();
    swap();
    pc::bda_state_save_if_changed();
    EXPECT_EQ(qt::read_file(table), SWAPPED);
}

TEST_F(BdaState, UnsafeFolderIsNotUsed) {
    qt::write_file(table, SWAPPED);
    for (mode_t mode : {0777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        chmod(folder.c_str(), mode);
        testing::internal::CaptureStderr();
        power_on();
        expect_table(0x378, 0x278);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(folder), std::string::npos) << err;
        EXPECT_NE(err.find("other users"), std::string::npos) << err;
        poke(0x40, 8, 0x3BC);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pc::bda_state_save_if_changed());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // said once, at first use
        EXPECT_EQ(qt::read_file(table), SWAPPED);
    }
    chmod(folder.c_str(), 0700);

    // A file where the folder should be.
    rmdir((dir / "plain").c_str());
    qt::write_file(dir / "plain", "");
    pc::Settings s;
    s.state_dir = dir / "plain";
    testing::internal::CaptureStderr();
    qt::reset_pc(false, &s);
    expect_table(0x378, 0x278);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a folder"), std::string::npos);
}

}  // namespace
