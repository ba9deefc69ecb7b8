// The configuration record's loads and write on the headless PC.
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/textmode.h"
#include "support/support.h"

namespace {

// Exercises the configuration loads and the write-back on real files in a temporary directory that
// serves as drive C of the headless PC. Tests create files through the host path, load and write
// them through the DOS path, and compare the bytes left on disk. The write-back tests load with
// load_config_for_update first, since the write is checked against the file that was loaded. Cases
// that end the process run in a death-test child, and the last tests cover the text helpers and
// the decoding of an image.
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
    // Compares the whole record, so the bytes after each text's NUL must arrive as well.
    EXPECT_EQ(std::memcmp(&cfg, image.data(), CONFIG_SIZE), 0);

    // A later load of a missing file keeps the record and says nothing.
    load_config(path("GONE.CFG").c_str(), &cfg);
    EXPECT_STREQ(cfg.disk_title, "Title");
}

TEST_F(Config, WriteIsInPlaceByteForByte) {
    // The tail stands for data past the record: 1505 bytes of record and 495 of tail make 2000.
    std::string image = qt::valid_config() + std::string(495, 'T');
    image[40] = 'x';  // after a NUL inside entry A's command: kept
    qt::write_file(dir / "M.CFG", image);
    static MenuConfig cfg;
    ASSERT_EQ(load_config_for_update(path("M.CFG").c_str(), &cfg), CONFIG_OK);
    std::strcpy(cfg.entries[0].desc, "New");
    EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), CONFIG_OK);
    // Only the new text and its NUL may differ; the rest of the old description, byte 40 and the
    // tail stay.
    std::string expected = image;
    expected.replace(0, 4, std::string("New\0", 4));
    EXPECT_EQ(qt::read_file(dir / "M.CFG"), expected);

    cfg.entries[1].desc[0] = '\n';  // a line feed goes out as CR LF
    // Nothing is loaded in between, so the write must accept the file as the previous write left
    // it.
    EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), CONFIG_OK) << "a second write-back";
    std::string grown = qt::read_file(dir / "M.CFG");
    // Entry 1 starts at offset 92. Its line feed becomes two bytes, so the record fills 1506 and
    // overwrites one byte of the tail: the file stays at 2000 with 494 of the 495 left.
    EXPECT_EQ(grown.size(), 2000u);
    EXPECT_EQ(grown.substr(92, 2), "\r\n");
    EXPECT_EQ(grown.substr(1506, 494), std::string(494, 'T'));
}

TEST_F(Config, FailuresAreReported) {
    static MenuConfig cfg;
    EXPECT_EXIT(load_config(path("NONE.CFG").c_str(), &cfg), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(load_config_for_update(path("NONE.CFG").c_str(), &cfg), CONFIG_NOT_FOUND);
    EXPECT_EQ(load_config_for_update(nullptr, &cfg), CONFIG_NOT_FOUND);
    qt::write_file(dir / "BAD.CFG", std::string(1505, 'x'));
    EXPECT_EQ(load_config_for_update(path("BAD.CFG").c_str(), &cfg), CONFIG_INVALID);
    std::memcpy(&cfg, qt::valid_config().data(), CONFIG_SIZE);
    EXPECT_EQ(write_config(path("NONE.CFG").c_str(), &cfg, 0), CONFIG_NOT_FOUND);
    EXPECT_FALSE(qt::file_exists(dir / "NONE.CFG")) << "a writer never creates the file";
    mkdir((dir / "DIR.CFG").c_str(), 0700);
    EXPECT_EQ(load_config_for_update(path("DIR.CFG").c_str(), &cfg), CONFIG_NOT_FOUND);
    EXPECT_EQ(write_config(path("DIR.CFG").c_str(), &cfg, 1), CONFIG_NOT_FOUND);

    char text[DOS_PATH_MAX + 64];
    const struct {
        int result;
        const char* message;
    } messages[] = {
        {CONFIG_NOT_FOUND, " M.CFG FILE NOT FOUND"},
        {CONFIG_INVALID, "Invalid configuration file"},
        {CONFIG_DENIED, " M.CFG CANNOT BE WRITTEN: READ-ONLY OR NO PERMISSION"},
        {CONFIG_WRITE_PROTECTED, " M.CFG CANNOT BE WRITTEN: THE DISK IS WRITE-PROTECTED"},
        {CONFIG_READ_FAILED, " M.CFG CANNOT BE READ"},
        {CONFIG_NO_PERMISSION, " M.CFG CANNOT BE READ: NO PERMISSION"},
    };
    for (const auto& m : messages) {
        config_load_message(m.result, "M.CFG", text, sizeof text);
        EXPECT_STREQ(text, m.message);
    }
    config_load_message(CONFIG_NOT_FOUND, nullptr, text, sizeof text);
    EXPECT_STREQ(text, " (null) FILE NOT FOUND");
}

TEST_F(Config, FailedWriteIsReportedAndLeavesTheFile) {
    std::string full = qt::valid_config();
    qt::set_text(full, 'A', "Old", "old");
    // The whole file, and a 1504-byte one that a failed write must not lengthen.
    for (const std::string& image : {full, full.substr(0, 1504)}) {
        SCOPED_TRACE(image.size());
        qt::write_file(dir / "M.CFG", image);
        static MenuConfig cfg;
        ASSERT_EQ(load_config_for_update(path("M.CFG").c_str(), &cfg), CONFIG_OK);
        // The line feed goes out as CR LF, so the 1505-byte record needs 1506 bytes, one over the
        // limit set below.
        std::strcpy(cfg.entries[0].desc, "New\n");  // needs one byte more than the limit
        auto write_over_limit = [&] {
            // Going over the file size limit raises SIGXFSZ, which ends the process by default.
            // Ignored, it lets the write fail with an error that write_config can report.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {
                1505, 1505
            };
            // Set inside the child only: the limit lasts for the life of the process and would hit
            // every later test.
            setrlimit(RLIMIT_FSIZE, &limit);
            // The exit status carries the result code back to the parent.
            std::exit(write_config(path("M.CFG").c_str(), &cfg, 0));
        };
        EXPECT_EXIT(write_over_limit(), ::testing::ExitedWithCode(CONFIG_DISK_FULL), "");
        // Neither changed nor grown: whatever the failed write had already put into the file must
        // be gone.
        EXPECT_EQ(qt::read_file(dir / "M.CFG"), image);
    }
}

// Line feeds after a text's NUL are meaningless and go out as blanks; line
// ends inside the texts that would move the marker refuse the write. Either
// way the file on disk loads again.
TEST_F(Config, WriteBackAlwaysLoadsAgain) {
    struct Case {
        const char* name;
        std::vector<size_t> line_feeds;              // offsets of byte 10 in the file read
        std::vector<std::pair<size_t, char>> typed;  // bytes put into the record after the load
        bool written;
        char text;  // the text a refusal names
    };
    // An entry takes 92 bytes, a description of 31 and a command of 61. Entry P, the sixteenth,
    // starts at 15 * 92 = 1380 and its command at 1380 + 31; the title follows the entries at 16 *
    // 92 = 1472.
    const size_t A = 0, P = 15 * 92, TITLE = 1472;
    const Case cases[] = {
        {"after NUL in a description", {A + 10, A + 11, A + 12}, {}, true, 0},
        {"after NUL in a command and the title",
         {P + 31 + 50, TITLE + 20, TITLE + 30},
         {},
         true,
         0},
        {"after NUL everywhere",
         {A + 20, A + 31 + 40, P + 25, P + 31 + 59, TITLE + 29},
         {},
         true,
         0},
        {"one inside a description", {A + 1}, {}, true, 0},
        {"one inside, more after NUL", {A + 1, A + 20, TITLE + 25}, {}, true, 0},
        {"two inside texts", {A + 1, TITLE + 1}, {}, false, 'A'},
        {"one inside, one typed in the title", {A + 1}, {{TITLE + 2, 10}}, false, 'A'},
        {"^Z typed in a command", {}, {{P + 31 + 1, 26}}, false, 'P'},
        {"CR typed in the title", {}, {{TITLE + 2, 13}}, false, '*'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = qt::valid_config();
        qt::set_text(image, 'A', "Alpha", "run a");
        qt::set_text(image, 'P', "Papa", "run p");
        qt::set_text(image, '*', "Title");
        for (size_t at : c.line_feeds) image[at] = '\n';
        // Checks the case itself: the image must still load with its line feeds in place, or the
        // write-back would prove nothing.
        ASSERT_TRUE(qt::has_marker(qt::first_load(image)));
        qt::write_file(dir / "M.CFG", image);
        static MenuConfig cfg;
        std::memset(&cfg, 0, sizeof cfg);
        ASSERT_EQ(load_config_for_update(path("M.CFG").c_str(), &cfg), CONFIG_OK);
        char* rec = reinterpret_cast<char*>(&cfg);
        rec[A + 3] = 'P';  // an edit, so that something is written
        // Put in after the load, as an editor would, so these bytes are in the record but not in
        // the file.
        for (auto [at, byte] : c.typed) rec[at] = byte;
        const std::string edited(rec, CONFIG_SIZE);
        if (!c.written) {
            // The last argument is 1 here, so even a forced write must refuse such a record, name
            // the text at fault and leave the file alone.
            EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 1), CONFIG_UNSTORABLE);
            EXPECT_EQ(config_unstorable_text(), c.text);
            EXPECT_EQ(qt::read_file(dir / "M.CFG"), image);
            continue;
        }
        EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), CONFIG_OK);
        // Reads the written file as a load would. One line feed inside a text still leaves the
        // marker within reach, while the cases with two are refused.
        const std::string loaded = qt::first_load(qt::read_file(dir / "M.CFG"));
        ASSERT_TRUE(qt::has_marker(loaded));
        for (size_t i = 0; i < size_t(CONFIG_SIZE); ++i) {
            // A line feed that was in the file after a NUL must come back as a blank. The one at A
            // + 1 belongs to the description and must survive, as must every other byte.
            const bool meaningless = edited[i] == '\n' && image[i] == '\n' &&
                                     !(i == A + 1);  // the one line feed inside a text
            EXPECT_EQ(loaded[i], meaningless ? ' ' : edited[i]) << "at " << i;
        }
    }
}

// The write-back goes to the file that was loaded, through a link that was
// there at the load too, and nowhere else.
TEST_F(Config, WriteBackReachesOnlyTheLoadedFile) {
    std::string image = qt::valid_config();
    qt::set_text(image, 'A', "Alpha");
    // A file the write must never touch, longer than a record so that any write into it would
    // show.
    const std::string victim = std::string(1600, 'v');
    struct Case {
        const char* name;
        bool link_at_load;
        // Runs between load and write and changes what the name M.CFG leads to. A failed ASSERT in
        // it leaves only the function, not the test.
        void (*swap)(const qt::TempDir&);
        bool written;
    };
    const Case cases[] = {
        {"same file", false, [](const qt::TempDir&) {}, true},
        {"link there at load", true, [](const qt::TempDir&) {}, true},
        {"replaced by a link", false,
         [](const qt::TempDir& d) {
             ASSERT_EQ(rename((d / "M.CFG").c_str(), (d / "M.ORIG").c_str()), 0);
             ASSERT_EQ(symlink((d / "VICTIM").c_str(), (d / "M.CFG").c_str()), 0);
         },
         false},
        {"link turned to another file", true,
         [](const qt::TempDir& d) {
             ASSERT_EQ(unlink((d / "M.CFG").c_str()), 0);
             ASSERT_EQ(symlink((d / "VICTIM").c_str(), (d / "M.CFG").c_str()), 0);
         },
         false},
        {"replaced by a copy", false,
         [](const qt::TempDir& d) {
             // The copy holds the same bytes but is another file, so equal content alone must not
             // let the write through.
             qt::write_file(d / "COPY", qt::read_file(d / "M.CFG"));
             ASSERT_EQ(rename((d / "COPY").c_str(), (d / "M.CFG").c_str()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory. A link left by the previous case would make symlink fail,
        // or lead the next write_file to the wrong file.
        for (const char* name : {"M.CFG", "M.ORIG", "REAL", "VICTIM"}) unlink((dir / name).c_str());
        qt::write_file(dir / "VICTIM", victim);
        if (c.link_at_load) {
            qt::write_file(dir / "REAL", image);
            ASSERT_EQ(symlink((dir / "REAL").c_str(), (dir / "M.CFG").c_str()), 0);
        } else {
            qt::write_file(dir / "M.CFG", image);
        }
        static MenuConfig cfg;
        ASSERT_EQ(load_config_for_update(path("M.CFG").c_str(), &cfg), CONFIG_OK);
        std::strcpy(cfg.entries[0].desc, "Edited");
        c.swap(dir);
        if (c.written) {
            EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), CONFIG_OK);
            // The length of 7 includes the NUL, so the new text must also be ended properly.
            EXPECT_EQ(qt::read_file(dir / "M.CFG").substr(0, 7), std::string("Edited\0", 7));
        } else {
            EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), CONFIG_CHANGED);
            EXPECT_NE(qt::read_file(dir / "M.CFG").substr(0, 6), "Edited");
        }
        EXPECT_EQ(qt::read_file(dir / "VICTIM"), victim);
        if (c.link_at_load) {
            // REAL is the file loaded through the link. It gets the edit only if the link still
            // leads there; when the link was turned away, it keeps the old text.
            EXPECT_EQ(qt::read_file(dir / "REAL").substr(0, 6),
                      c.written ? "Edited" : std::string("Alpha\0", 6));
        }
    }
}

// The write-back puts a new file under the name, with the old one's mode,
// owner and group; through a symbolic link, under the name the link
// reaches, and the link stays. A file with a second name is rewritten in
// place, which both names show. Either way the next write-back compares
// with the file as written.
TEST_F(Config, WriteBackReplacesTheFileOrWritesInPlace) {
    std::string image = qt::valid_config() + std::string(200, 'T');
    qt::set_text(image, 'A', "Alpha");
    struct Case {
        const char* name;
        const char* opened;  // the name loaded and written
        bool second_name;
    } cases[] = {
        {"plain", "M.CFG", false},
        {"through a symbolic link", "L.CFG", false},
        {"with a second name", "M.CFG", true},
    };
    // Run as root, the file belongs to another user, whom the new file gets too.
    const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
    const gid_t group = geteuid() == 0 ? 65534 : getegid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"M.CFG", "L.CFG", "SECOND"}) unlink((dir / name).c_str());
        qt::write_file(dir / "M.CFG", image);
        ASSERT_EQ(chown((dir / "M.CFG").c_str(), owner, group), 0);
        ASSERT_EQ(chmod((dir / "M.CFG").c_str(), 0640), 0);
        ASSERT_EQ(symlink("M.CFG", (dir / "L.CFG").c_str()), 0);
        if (c.second_name) {
            ASSERT_EQ(link((dir / "M.CFG").c_str(), (dir / "SECOND").c_str()), 0);
        }
        struct stat before {
        }, after{}, link_st{};
        ASSERT_EQ(stat((dir / "M.CFG").c_str(), &before), 0);
        static MenuConfig cfg;
        ASSERT_EQ(load_config_for_update(path(c.opened).c_str(), &cfg), CONFIG_OK);
        std::strcpy(cfg.entries[0].desc, "Edited");
        ASSERT_EQ(write_config(path(c.opened).c_str(), &cfg, 0), CONFIG_OK);
        ASSERT_EQ(stat((dir / "M.CFG").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.second_name);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, group);
        ASSERT_EQ(lstat((dir / "L.CFG").c_str(), &link_st), 0);
        EXPECT_TRUE(S_ISLNK(link_st.st_mode));
        std::string expected = image;
        expected.replace(0, 7, std::string("Edited\0", 7));
        EXPECT_EQ(qt::read_file(dir / "M.CFG"), expected);
        if (c.second_name) {
            EXPECT_EQ(qt::read_file(dir / "SECOND"), expected);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                                std::filesystem::directory_iterator()),
                  c.second_name ? 3 : 2)
            << "a new file was left";

        std::strcpy(cfg.entries[1].desc, "Again");
        EXPECT_EQ(write_config(path(c.opened).c_str(), &cfg, 0), CONFIG_OK);
        std::string theirs = qt::read_file(dir / "M.CFG");
        theirs[1600] = 'x';
        qt::write_file(dir / "M.CFG", theirs);
        EXPECT_EQ(write_config(path(c.opened).c_str(), &cfg, 0), CONFIG_CHANGED);
    }
}

// The write-back goes ahead only while the file holds the bytes that were
// loaded: a file made anew, a copy put back or another editor's write in
// the meantime is never undone without being asked.
TEST_F(Config, WriteBackComparesTheBytesThatWereLoaded) {
    // The 300 bytes past the record let the cases change, cut and extend a part of the file that
    // the record does not hold.
    std::string image = qt::valid_config() + std::string(300, 'T');
    qt::set_text(image, 'A', "Alpha", "run a");
    struct Case {
        const char* name;
        // Edits a copy of the image, which then becomes the file's new content.
        std::function<void(std::string&)> change;  // of the file, in place
        int result;
    };
    const Case cases[] = {
        {"untouched", [](std::string&) {}, CONFIG_OK},
        {"the same bytes written again", [](std::string&) {}, CONFIG_OK},
        {"another editor's store", [](std::string& f) { f[40] = 'x'; }, CONFIG_CHANGED},
        {"a byte past the record", [](std::string& f) { f[1700] = 'x'; }, CONFIG_CHANGED},
        {"made shorter", [](std::string& f) { f.resize(CONFIG_SIZE); }, CONFIG_CHANGED},
        {"made longer", [](std::string& f) { f += "more"; }, CONFIG_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qt::write_file(dir / "M.CFG", image);
        static MenuConfig cfg;
        ASSERT_EQ(load_config_for_update(path("M.CFG").c_str(), &cfg), CONFIG_OK);
        std::strcpy(cfg.entries[1].desc, "Mine");
        std::string theirs = image;
        c.change(theirs);
        // Rewritten through the same inode, as a new file of the same name may be.
        qt::write_file(dir / "M.CFG", theirs);
        EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 0), c.result);
        if (c.result == CONFIG_OK) {
            EXPECT_EQ(qt::read_file(dir / "M.CFG").substr(92, 5), std::string("Mine\0", 5));
            continue;
        }
        // The refused write must leave the other content as it is.
        EXPECT_EQ(qt::read_file(dir / "M.CFG"), theirs);
        // Asked and told to, it writes over their file in place.
        EXPECT_EQ(write_config(path("M.CFG").c_str(), &cfg, 1), CONFIG_OK);
        const std::string now = qt::read_file(dir / "M.CFG");
        // Entry 1 starts at offset 92, so these are the new description and its NUL.
        EXPECT_EQ(now.substr(92, 5), std::string("Mine\0", 5));
        // Even the forced write stops at the end of the record and keeps their tail. In the
        // shortened case both sides are empty.
        EXPECT_EQ(now.substr(CONFIG_SIZE), theirs.substr(CONFIG_SIZE));
    }
}

TEST(ConfigText, BoundIsTheFieldWithoutItsNul) {
    struct Case {
        std::string field;  // DESC_SIZE bytes
        const char* text;
    } cases[] = {
        {std::string("Word\0xyz", 8) + std::string(DESC_SIZE - 8, 'q'), "Word"},
        {std::string(DESC_SIZE, '\0'), ""},
        {std::string(DESC_SIZE, 'd'), "dddddddddddddddddddddddddddddd"},  // no NUL: 30
    };
    for (const Case& c : cases) {
        // One field's size is enough: at most DESC_SIZE - 1 characters are taken, plus the NUL.
        char out[DESC_SIZE];
        config_text(c.field.data(), DESC_SIZE, out);
        EXPECT_STREQ(out, c.text);
        // Both helpers must agree on where the text ends: 4 for "Word", 0 for an empty field, and
        // 30 for a field of 31 bytes without a NUL.
        EXPECT_EQ(config_text_len(c.field.data(), DESC_SIZE), std::strlen(c.text));
    }
    EXPECT_EQ(config_text_max(COMMAND_SIZE), 60u);
    // Goes through all 256 byte values; only line feed, carriage return and ^Z (0x1A) may be
    // refused, since text mode gives them a meaning of their own.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(config_storable(char(c)), c != '\n' && c != '\r' && c != 0x1A) << c;
}

// The decode of a file image is what reading the file by the text-mode rule
// puts in the record.
TEST_F(Config, DecodeIsWhatTheTextRuleReads) {
    std::string valid = qt::valid_config();
    std::vector<std::string> images = {
        valid,
        "\r" + valid,
        std::string(CONFIG_SIZE, '\r') + valid,      // a first read of only CRs
        std::string(CONFIG_SIZE - 1, '\r') + valid,  // the marker falls out of reach
        valid.substr(0, 700) + "\x1A" + valid,       // ^Z ends the data
        valid.substr(0, 100),
        "",
    };
    // The fixed seed gives the same images on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int k = 0; k < 40; ++k) {
        std::string image = valid;
        for (int n = 0; n < 20; ++n) {
            // The + 1 allows a position at the very end, so a byte can also be appended.
            const size_t at = rng() % (image.size() + 1);
            // About one insertion in ten is a ^Z, which ends the data; the others are CRs, which
            // shift what follows.
            image.insert(at, 1, rng() % 10 == 0 ? '\x1A' : '\r');
        }
        images.push_back(image);
    }
    for (const std::string& image : images) {
        qt::write_file(dir / "M.CFG", image);
        static MenuConfig read, decoded;
        // Both records start with the same filler. For short or empty images the comparison thus
        // also shows that reading and decoding leave the same bytes untouched.
        std::memset(&read, 'u', sizeof read);
        std::memset(&decoded, 'u', sizeof decoded);
        int h = dos_open(path("M.CFG").c_str(), DOS_READ);
        ASSERT_GE(h, 0);
        // The reference result: the file read through the text-mode layer, against which
        // config_decode is checked.
        text_read(h, reinterpret_cast<char*>(&read), CONFIG_SIZE);
        dos_close(h);
        config_decode(image.data(), image.size(), &decoded);
        EXPECT_EQ(std::memcmp(&read, &decoded, CONFIG_SIZE), 0) << image.size();
    }

    static MenuConfig cfg;
    // The image with CONFIG_SIZE CRs in front: the decode must get past them and still find the
    // whole record.
    config_decode(images[2].data(), images[2].size(), &cfg);
    EXPECT_TRUE(config_valid(&cfg));
    // Spoiling one marker byte is enough to make the record invalid.
    cfg.marker[1] = 'x';
    EXPECT_FALSE(config_valid(&cfg));
}

}  // namespace
