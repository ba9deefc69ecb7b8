// The text-mode rule and the text streams.
#include <unistd.h>

#include <cstring>
#include <string>

#include "dos/textmode.h"
#include "dos_fixture.h"

namespace {

using namespace std::string_literals;

// Exercises the text-mode reads and writes on DOS handles and the text streams, using real files
// on the host. A test puts raw bytes into c/f, opens them by the DOS name F and compares what the
// text calls deliver. Writes are checked the other way round: the handle or stream is closed first
// and the host file is then read back as raw bytes. Drive D is the host's /dev, so D:\full reaches
// /dev/full, where Linux fails each write for want of space.
class DosText : public DosTest {
   protected:
    void SetUp() override {
        DosTest::SetUp();
        map({{'C', "c"}, {'D', "/dev"}}, "c");
    }
    // Puts the bytes in place before opening, so a test sees no content left from an earlier case.
    // The caller checks the handle and closes it.
    int open_file(const std::string& bytes, int mode = DOS_READ) {
        put("c/f", bytes);
        return dos_open("F", mode);
    }
};

// CRs are dropped and ^Z ends the data, so the result counts stored bytes, not file bytes: AB, CR,
// CD is five bytes in the file and stores 4. A delivery of nothing but CRs stores none, and
// returning 0 there would look like the end of the file, so the read goes on: four CRs and then
// AB, read with a count of 4, give 2.
TEST_F(DosText, ReadRule) {
    struct Case {
        std::string file;
        size_t count;
        std::string record;  // the buffer after the read ('#' never written)
        long stored;
    } cases[] = {
        {"ABCDEFGHIJ", 8, "ABCDEFGH", 8},
        {"AB\rCD", 8, "ABCD####", 4},
        {"\rA\rB\r", 8, "AB######", 2},
        {"\r\r\r\rAB", 4, "AB##", 2},            // the first delivery was all CR: ask again
        {"\r\r\r\r\r\r\r\rXYZW", 4, "XYZW", 4},  // and again
        {"\r\r\r\r", 4, "####", 0},
        {"\r\r\x1a"
         "AB",
         8, "########", 0},  // not all CR: the read is over
        {"AB\x1a"
         "CD",
         8, "AB######", 2},
        {"\x1a", 8, "########", 0},
        {"", 8, "########", 0},
        {"A\nB", 8, "A\nB#####", 3},
    };
    for (const auto& c : cases) {
        int h = open_file(c.file);
        ASSERT_GE(h, 0);
        std::string buf(c.count, '#');
        EXPECT_EQ(text_read(h, buf.data(), c.count), c.stored) << testing::PrintToString(c.file);
        EXPECT_EQ(buf, c.record) << testing::PrintToString(c.file);
        dos_close(h);
    }
}

TEST_F(DosText, ReadAsksOnceAndKeepsTheRecordTail) {
    // A CR moves later bytes toward the start; only `count` file bytes are asked for.
    int h = open_file("0123\r456789");
    std::string buf(8, '#');
    // The eight bytes asked for are 0123, the CR and 456. Seven are stored, and the last place of
    // the buffer keeps its '#'.
    EXPECT_EQ(text_read(h, buf.data(), 8), 7);
    EXPECT_EQ(buf, "0123456#");
    // Only 789 is left in the file. It overwrites the front of the buffer, and 3456 behind it is
    // still the first read's.
    EXPECT_EQ(text_read(h, buf.data(), 8), 3);
    EXPECT_EQ(buf, "7893456#");
    dos_close(h);
}

TEST_F(DosText, WriteRuleDoublesLineFeedsAndNeverShortens) {
    int h = open_file("0123456789", DOS_READWRITE);
    // The result counts the caller's four bytes, although six go to the file. Those six replace
    // 012345, and 6789 stays because the write does not cut the file off.
    EXPECT_EQ(text_write(h, "a\nb\n", 4), 4);
    dos_close(h);
    EXPECT_EQ(get("c/f"), "a\r\nb\r\n6789");

    int full = dos_open("D:\\full", DOS_WRITE);
    ASSERT_GE(full, 0);
    EXPECT_EQ(text_write(full, "x\n", 2), -1);
    dos_close(full);
}

// Texts longer than the writer's piece, with line feeds anywhere (at a
// piece's end, doubled, every byte), come out as the rule says.
TEST_F(DosText, WriteRuleHoldsForAnyLengthAndLineFeeds) {
    // The lengths lie on and next to 128 and 256, with two longer ones that need several rounds.
    for (size_t length : {1u, 127u, 128u, 129u, 255u, 256u, 257u, 511u, 1505u})
        for (size_t every : {1u, 2u, 127u, 128u, 255u, 256u, 100000u}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", LF every " +
                         std::to_string(every));
            std::string text, want;
            for (size_t i = 0; i < length; ++i) {
                // The last byte of each group is the line feed: with 128 these are indexes 127,
                // 255 and so on, with 1 it is every byte. 100000 is beyond the longest text, so
                // that text has none.
                const bool lf = i % every == every - 1;
                text += lf ? '\n' : char('a' + i % 26);
                want += lf ? "\r\n" : std::string(1, text.back());
            }
            int h = open_file("", DOS_READWRITE);
            ASSERT_GE(h, 0);
            EXPECT_EQ(text_write(h, text.data(), text.size()), long(length));
            dos_close(h);
            EXPECT_EQ(get("c/f"), want);
        }
}

// A buffer of 5 holds four characters and the terminator, so the eight letters come in two chunks
// and their line feed in a third. The CRs are not delivered.
TEST_F(DosText, GetsSplitsLongLinesAndPassesNul) {
    EXPECT_EQ(text_open("F", DOS_READ), -1);  // no such file yet
    // The s suffix keeps the NUL in the string; a plain literal would end at x.
    put("c/f", "abcdefgh\r\nx\0y\r\n\r\nlast"s);
    int s = text_open("f", DOS_READ);
    ASSERT_GE(s, 0);
    // Each chunk as the buffer holds it, terminator included.
    const std::string chunks[] = {"abcd\0"s, "efgh\0"s, "\n\0"s, "x\0y\n\0"s, "\n\0"s, "last\0"s};
    for (const auto& want : chunks) {
        char buf[5];
        std::memset(buf, '#', sizeof buf);
        ASSERT_EQ(text_gets(buf, sizeof buf, s), buf);
        // Compared by length, since a C string comparison would stop at the NUL inside the x
        // chunk.
        EXPECT_EQ(std::string(buf, want.size()), want);
    }
    char buf[5];
    EXPECT_EQ(text_gets(buf, sizeof buf, s), nullptr);
    EXPECT_EQ(text_gets(buf, 1, s), nullptr);
    EXPECT_EQ(text_close(s), 0);
}

TEST_F(DosText, CtrlZEndsTheData) {
    put("c/f", "one\r\n\x1atwo\r\n");
    int s = text_open("F", DOS_READ);
    char buf[80];
    ASSERT_NE(text_gets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "one\n");
    EXPECT_EQ(text_gets(buf, sizeof buf, s), nullptr);
    // Asking again does not step over the ^Z to the text behind it.
    EXPECT_EQ(text_getc(s), -1);
    EXPECT_EQ(text_tell(s), 5);  // the position stays at the ^Z
    text_close(s);
}

TEST_F(DosText, TellAndSeekRoundTrip) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
    put("c/f", text);
    int s = text_open("F", DOS_READ);
    char buf[80];
    for (int i = 0; i < 1000; ++i) text_gets(buf, sizeof buf, s);
    long at = text_tell(s);
    // The position is an offset in the host file, so it counts the CRs that text_gets leaves out.
    EXPECT_EQ(at, long(text.find("line 1000")));
    ASSERT_NE(text_gets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "line 1000\n");
    for (int i = 0; i < 500; ++i) text_gets(buf, sizeof buf, s);
    EXPECT_EQ(text_seek(s, at), 0);
    ASSERT_NE(text_gets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "line 1000\n");
    text_close(s);
}

TEST_F(DosText, FileShrinkingUnderTheStreamEndsTheData) {
    std::string text(20000, 'x');
    put("c/f", text);
    int s = text_open("F", DOS_READ);
    char buf[100];
    ASSERT_NE(text_gets(buf, sizeof buf, s), nullptr);
    ASSERT_EQ(truncate(path("c/f").c_str(), 50), 0);
    int chunks = 0;
    while (text_gets(buf, sizeof buf, s) && chunks < 1000) ++chunks;
    EXPECT_LT(chunks, 1000);
    // A seek beyond the 50 bytes left succeeds; it is the read after it that finds no data.
    EXPECT_EQ(text_seek(s, 10000), 0);
    EXPECT_EQ(text_gets(buf, sizeof buf, s), nullptr);
    EXPECT_EQ(text_seek(s, 0), 0);
    EXPECT_NE(text_gets(buf, sizeof buf, s), nullptr);
    text_close(s);
}

TEST_F(DosText, WriteStreamsTranslateAndReportLoss) {
    put("c/f", "....................");
    int s = text_open("F", DOS_READWRITE);
    ASSERT_GE(s, 0);
    EXPECT_EQ(text_putc('A', s), 'A');
    EXPECT_EQ(text_puts("\nB\n", s), 0);
    EXPECT_EQ(text_close(s), 0);
    // Four characters became six bytes, which leaves 14 of the 20 dots.
    EXPECT_EQ(get("c/f"), "A\r\nB\r\n..............");

    s = text_open("D:\\full", DOS_WRITE);
    ASSERT_GE(s, 0);
    // The result is not checked here, because the test relies on text_close to report the loss.
    text_puts("lost\n", s);
    EXPECT_EQ(text_close(s), -1);
    EXPECT_EQ(text_close(s), -1);  // no longer open
}

TEST_F(DosText, PrinterDeviceIsATextStream) {
    pc::Settings settings;
    settings.lpt1_set = true;
    settings.lpt1 = path("c/printer.out");
    settings.state_dir = path("state");
    mkdirs("state");
    qt::reset_pc(false, &settings);
    map({{'C', "c"}}, "c");
    for (const char* name : {"prn", "PRN:", "Prn"}) {
        int s = text_open(name, DOS_WRITE);
        ASSERT_GE(s, 0) << name << ": " << dos_last_error();
        text_puts("x\n", s);
        EXPECT_EQ(text_close(s), 0);
    }
    // Three opens leave three lines, so a later open does not wipe what an earlier one printed.
    EXPECT_EQ(get("c/printer.out"), "x\r\nx\r\nx\r\n");
    EXPECT_EQ(dos_open("prn", DOS_READ), -1);
    EXPECT_FALSE(qt::file_exists(path("c/prn")));
}

TEST_F(DosText, StreamsRunOut) {
    put("c/f", "x");
    int s[TEXT_STREAMS];
    for (int& i : s) ASSERT_GE(i = text_open("F", DOS_READ), 0);
    EXPECT_EQ(text_open("F", DOS_READ), -1);
    for (int i : s) EXPECT_EQ(text_close(i), 0);
    // These two numbers lie just outside the range of streams, one at each end.
    EXPECT_EQ(text_getc(-1), -1);
    EXPECT_EQ(text_getc(TEXT_STREAMS), -1);
}

}  // namespace
