// The configuration record's loads and write on the headless PC.
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include "support/support.h"

namespace {

class Config : public ::testing::Test {
   protected:
    void SetUp() override {
        pc::Settings s;
        s.drives['C'] = dir.path;
        qt::reset_pc(false, &s);
    }
    qt::TempDir dir;
    std::string path(const char* name) { return std::string("C:\\") + name; }
};

TEST_F(Config, LoadIsTheFileImage) {
    std::string image = qt::valid_config();
    qt::set_text(image, 'C', "Third entry", "run~it");
    qt::set_text(image, '*', "Title");
    qt::write_file(dir / "M.CFG", image);
    static MenuConfig cfg;
    load_config(path("M.CFG").c_str(), &cfg);
    EXPECT_STREQ(cfg.entries[2].desc, "Third entry");
    EXPECT_STREQ(cfg.entries[2].command, "run~it");
    EXPECT_STREQ(cfg.disk_title, "Title");
    EXPECT_EQ(std::memcmp(&cfg, image.data(), CONFIG_SIZE), 0);

    // A later load of a missing file keeps the record and says nothing.
    load_config(path("GONE.CFG").c_str(), &cfg);
    EXPECT_STREQ(cfg.disk_title, "Title");
}

TEST_F(Config, WriteIsInPlaceByteForByte) {
    std::string image = qt::valid_config() + std::string(495, 'T');
    image[40] = 'x';  // after a NUL inside entry A's command: kept
    qt::write_file(dir / "M.CFG", image);
    static MenuConfig cfg;
    load_config_for_update(path("M.CFG").c_str(), &cfg);
    std::strcpy(cfg.entries[0].desc, "New");
    write_config(path("M.CFG").c_str(), &cfg);
    std::string expected = image;
    expected.replace(0, 4, std::string("New\0", 4));
    EXPECT_EQ(qt::read_file(dir / "M.CFG"), expected);

    cfg.entries[1].desc[0] = '\n';  // a line feed goes out as CR LF
    write_config(path("M.CFG").c_str(), &cfg);
    std::string grown = qt::read_file(dir / "M.CFG");
    EXPECT_EQ(grown.size(), 2000u);
    EXPECT_EQ(grown.substr(92, 2), "\r\n");
    EXPECT_EQ(grown.substr(1506, 494), std::string(494, 'T'));
}

TEST_F(Config, FailuresEndTheProgram) {
    static MenuConfig cfg;
    EXPECT_EXIT(load_config(path("NONE.CFG").c_str(), &cfg), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(load_config_for_update(path("NONE.CFG").c_str(), &cfg),
                ::testing::ExitedWithCode(1), "");
    qt::write_file(dir / "BAD.CFG", std::string(1505, 'x'));
    EXPECT_EXIT(load_config_for_update(path("BAD.CFG").c_str(), &cfg), ::testing::ExitedWithCode(1),
                "");
    EXPECT_EXIT(write_config(path("NONE.CFG").c_str(), &cfg), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(qt::file_exists(dir / "NONE.CFG")) << "a writer never creates the file";
    mkdir((dir / "DIR.CFG").c_str(), 0700);
    EXPECT_EXIT(write_config(path("DIR.CFG").c_str(), &cfg), ::testing::ExitedWithCode(1), "");
}

TEST_F(Config, FailedWriteIsReportedAndLeavesTheFile) {
    std::string full = qt::valid_config();
    qt::set_text(full, 'A', "Old", "old");
    // The whole file, and a 1504-byte one that a failed write must not lengthen.
    for (const std::string& image : {full, full.substr(0, 1504)}) {
        SCOPED_TRACE(image.size());
        qt::write_file(dir / "M.CFG", image);
        static MenuConfig cfg;
        load_config_for_update(path("M.CFG").c_str(), &cfg);
        std::strcpy(cfg.entries[0].desc, "New\n");  // needs one byte more than the limit
        auto write_over_limit = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                1505, 1505
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            write_config(path("M.CFG").c_str(), &cfg);
        };
        EXPECT_EXIT(write_over_limit(), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(qt::read_file(dir / "M.CFG"), image);
    }
}

}  // namespace
