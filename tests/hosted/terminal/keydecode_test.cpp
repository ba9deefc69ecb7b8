// Terminal byte sequences to BIOS key words.
#include "pc/terminal/keydecode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<uint16_t>;

// One input and the key words it must give. A word has the scan code in the high byte and the
// character in the low byte: 0x1E61 is scan code 1Eh with 'a' (61h). Empty keys mean the bytes
// must be dropped. As bytes ends at its first NUL, a case cannot contain a zero byte.
struct Case {
    const char* bytes;
    Keys keys;
};

// The span points into the string's own storage. A literal argument makes a temporary string that
// lives until the end of the full expression, so the result may go straight into feed() but must
// not be kept.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Everything complete at once: no key may wait for the Esc delay.
const std::vector<Case> CASES = {
    // Seven-bit characters with their US scan codes.
    {"a", {0x1E61}},
    {"A", {0x1E41}},
    {"z", {0x2C7A}},
    {"Q", {0x1051}},
    {"m", {0x326D}},
    {"1", {0x0231}},
    {"9", {0x0A39}},
    {"0", {0x0B30}},
    {"!", {0x0221}},
    {"@", {0x0340}},
    {"#", {0x0423}},
    {"^", {0x075E}},
    {"&", {0x0826}},
    {"*", {0x092A}},
    {"(", {0x0A28}},
    {")", {0x0B29}},
    {"-", {0x0C2D}},
    {"_", {0x0C5F}},
    {"=", {0x0D3D}},
    {"+", {0x0D2B}},
    {"[", {0x1A5B}},
    {"{", {0x1A7B}},
    {"]", {0x1B5D}},
    {";", {0x273B}},
    {":", {0x273A}},
    {"'", {0x2827}},
    {"\"", {0x2822}},
    {"`", {0x2960}},
    {"~", {0x297E}},
    {"\\", {0x2B5C}},
    {"|", {0x2B7C}},
    {",", {0x332C}},
    {"<", {0x333C}},
    {".", {0x342E}},
    {">", {0x343E}},
    {"/", {0x352F}},
    {"?", {0x353F}},
    {" ", {0x3920}},
    // Control characters.
    {"\r", {0x1C0D}},
    {"\n", {0x240A}},
    {"\x7f", {0x0E08}},
    {"\x08", {0x0E08}},
    {"\t", {0x0F09}},
    {"\x01", {0x1E01}},
    {"\x03", {0x2E03}},
    {"\x13", {0x1F13}},
    {"\x11", {0x1011}},
    {"\x1a", {0x2C1A}},
    // Function keys: xterm, vt220 / rxvt / putty, Linux console.
    {"\x1bOP", {0x3B00}},
    {"\x1b[11~", {0x3B00}},
    {"\x1b[[A", {0x3B00}},
    {"\x1bOQ", {0x3C00}},
    {"\x1b[12~", {0x3C00}},
    {"\x1b[[B", {0x3C00}},
    {"\x1bOR", {0x3D00}},
    {"\x1bOS", {0x3E00}},
    {"\x1b[14~", {0x3E00}},
    {"\x1b[15~", {0x3F00}},
    {"\x1b[[E", {0x3F00}},
    {"\x1b[17~", {0x4000}},
    {"\x1b[18~", {0x4100}},
    {"\x1b[19~", {0x4200}},
    {"\x1b[20~", {0x4300}},
    {"\x1b[21~", {0x4400}},
    {"\x1b[23~", {0x8500}},
    {"\x1b[24~", {0x8600}},
    // Shift+F1..F10: xterm modifiers, old xterm, rxvt and the Linux console.
    {"\x1b[1;2P", {0x5400}},
    {"\x1bO2P", {0x5400}},
    {"\x1b[1;2S", {0x5700}},
    {"\x1b[25~", {0x5600}},
    {"\x1b[15;2~", {0x5800}},
    {"\x1b[28~", {0x5800}},
    {"\x1b[20;2~", {0x5C00}},
    {"\x1b[33~", {0x5C00}},
    {"\x1b[21;2~", {0x5D00}},
    {"\x1b[34~", {0x5D00}},
    // Cursor keys in normal and application mode, the editing keys.
    {"\x1b[A", {0x4800}},
    {"\x1bOA", {0x4800}},
    {"\x1b[B", {0x5000}},
    {"\x1bOB", {0x5000}},
    {"\x1b[C", {0x4D00}},
    {"\x1b[D", {0x4B00}},
    {"\x1bOD", {0x4B00}},
    {"\x1b[H", {0x4700}},
    {"\x1bOH", {0x4700}},
    {"\x1b[1~", {0x4700}},
    {"\x1b[7~", {0x4700}},
    {"\x1b[F", {0x4F00}},
    {"\x1bOF", {0x4F00}},
    {"\x1b[4~", {0x4F00}},
    {"\x1b[8~", {0x4F00}},
    {"\x1b[5~", {0x4900}},
    {"\x1b[6~", {0x5100}},
    {"\x1b[2~", {0x5200}},
    {"\x1b[3~", {0x5300}},
    {"\x1b[1;2A", {0x4800}},
    {"\x1b[1;5D", {0x7300}},
    {"\x1b[1;5C", {0x7400}},
    {"\x1b[Z", {0x0F00}},
    {"\x1bOM", {0x1C0D}},
    // Alt with a key: ESC prefix.
    {"\x1bx", {0x2D00}},
    {"\x1bX", {0x2D00}},
    {"\x1b"
     "a",
     {0x1E00}},
    {"\x1b"
     "1",
     {0x7800}},
    {"\x1b"
     "0",
     {0x8100}},
    {"\x1b-", {0x8200}},
    {"\x1b\x7f", {0x0E00}},
    // UTF-8 to code page 437, character only.
    {"\xc3\xa9", {0x0082}},
    {"\xc3\xbc", {0x0081}},
    {"\xc2\xa3", {0x009C}},
    {"\xc3\x9f", {0x00E1}},
    {"\xce\xb2", {0x00E1}},
    {"\xe2\x96\x91", {0x00B0}},
    {"\xe2\x95\x90", {0x00CD}},
    {"\xc2\xa0", {0x00FF}},
    // Dropped safely: no code page 437 character, unknown or broken input.
    {"\xe2\x82\xac", {}},
    {"\xe2\x98\xba", {}},
    {"\xf0\x9f\x98\x80", {}},
    {"\xff", {}},
    {"\xc0\xaf", {}},
    {"\xed\xa0\x80", {}},
    {"\xc3(", {0x0A28}},
    {"\x80", {}},
    {"\x1b[999~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[I", {}},
    {"\x1b[1;2;3;4~", {}},
    {"\x1b[200~hi\x1b[201~", {0x2368, 0x1769}},
    {"\x1b[12345678901234567890123456789012345678~x", {0x2D78}},
    {"\x1bO123456789012345678901234567890P"
     "b",
     {0x3062}},
    // Several keys in one read.
    {"\x1b\x1b[A", {0x011B, 0x4800}},
    {"ab\x1b[Bc", {0x1E61, 0x3062, 0x5000, 0x2E63}},
    {"\x1b\r", {0x011B, 0x1C0D}},
};

// Gives a fresh decoder the whole input in one read, then moves the clock on by exactly the Esc
// delay, so a key still waiting for it is returned too.
Keys decode_all(const std::string& bytes, int64_t now = 1000) {
    pc::KeyDecoder d;
    Keys out;
    d.feed(bytes_of(bytes), now, out);
    d.expire(now + pc::KeyDecoder::ESC_DELAY_MS, out);
    return out;
}

std::string hex(const Keys& k) {
    std::string s;
    char b[8];
    for (uint16_t w : k) {
        std::snprintf(b, sizeof b, "%04X ", w);
        s += b;
    }
    return s;
}

// No expire() is called here, so the keys must come out of feed() itself; a sequence still waiting
// for the delay would show as a missing key or in holding().
TEST(KeyDecoder, TableOfSequences) {
    for (const Case& c : CASES) {
        pc::KeyDecoder d;
        Keys out;
        d.feed(bytes_of(c.bytes), 1000, out);
        EXPECT_EQ(hex(out), hex(c.keys)) << "bytes: " << testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.holding()) << testing::PrintToString(c.bytes);
    }
}

// The inputs joined end to end must give their keys joined in the same order, however the reads
// cut them. That needs each row to be complete in itself: one ending in a lone Esc would merge
// with the next.
TEST(KeyDecoder, AnySplitOfTheStreamGivesTheSameKeys) {
    std::string stream;
    Keys expected;
    for (const Case& c : CASES) {
        stream += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    // The uncut stream is checked first, so a failure in the rounds below comes from the cutting
    // and not from a row that disturbs its neighbour.
    ASSERT_EQ(hex(decode_all(stream)), hex(expected));
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        pc::KeyDecoder d;
        Keys out;
        int64_t now = 5000;
        for (size_t pos = 0; pos < stream.size();) {
            size_t n = std::uniform_int_distribution<size_t>(1, 8)(rng);
            n = std::min(n, stream.size() - pos);
            d.feed(bytes_of(stream.substr(pos, n)), now, out);
            pos += n;
            // A sequence cut several times can take longer than the delay in all: Esc at 5000, [
            // at 5020 and A at 5040 must still give 0x4800. The wait therefore has to start again
            // with a read that continues the sequence.
            now += std::uniform_int_distribution<int>(0, 20)(rng);  // within the Esc delay
            d.expire(now, out);  // the display polls between reads
        }
        d.expire(now + 100, out);
        ASSERT_EQ(hex(out), hex(expected)) << "round " << round;
    }
}

// A lone Esc may begin a sequence, so feed() holds it and deadline() tells until when. The limit
// itself counts as expired: nothing at 1024, the key at 1025. These literals presume an
// ESC_DELAY_MS of 25.
TEST(KeyDecoder, LoneEscAfterTheDelay) {
    pc::KeyDecoder d;
    Keys out;
    d.feed(bytes_of("\x1b"), 1000, out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), 1000 + pc::KeyDecoder::ESC_DELAY_MS);
    d.expire(1024, out);
    EXPECT_TRUE(out.empty());
    d.expire(1025, out);
    EXPECT_EQ(hex(out), hex({0x011B}));
    EXPECT_FALSE(d.deadline().has_value());
}

// No expire() comes between the two reads, so feed() has to compare its own time with the Esc's
// deadline of 1025. An x at 1010 joins the Esc as Alt+X; at 1030 the Esc is given out first as a
// key of its own.
TEST(KeyDecoder, WhatFollowsEscDecidesByTime) {
    struct Timed {
        int64_t gap_ms;
        const char* second;
        Keys keys;
    };
    const Timed cases[] = {
        {10, "x", {0x2D00}},          // Alt+X
        {30, "x", {0x011B, 0x2D78}},  // Esc, then x
        {10, "[A", {0x4800}},         // Up, split after ESC
        {30, "[A", {0x011B, 0x1A5B, 0x1E41}},
        {5, "\x1b", {0x011B, 0x011B}},  // Esc twice (the second after its delay)
    };
    for (const Timed& t : cases) {
        pc::KeyDecoder d;
        Keys out;
        d.feed(bytes_of("\x1b"), 1000, out);
        d.feed(bytes_of(t.second), 1000 + t.gap_ms, out);
        // This is the deadline of an Esc that arrived in the second read: 1005 + 25 = 1030 in the
        // last case.
        d.expire(1000 + t.gap_ms + 25, out);
        EXPECT_EQ(hex(out), hex(t.keys)) << t.gap_ms << " " << testing::PrintToString(t.second);
    }
}

// Esc [ and Esc O begin longer sequences but are also what Alt with that key sends, so at the
// deadline they become the Alt key. The longer beginnings and the cut UTF-8 character match no key
// and are dropped.
TEST(KeyDecoder, UnfinishedSequencesResolveAtTheDeadline) {
    struct Partial {
        const char* bytes;
        Keys keys;
    };
    const Partial cases[] = {
        {"\x1b[", {0x1A00}},  // Alt+[
        {"\x1bO", {0x1800}},  // Alt+O
        {"\x1b[1;", {}},     {"\x1b[[", {}}, {"\xe2\x96", {}},
    };
    for (const Partial& p : cases) {
        pc::KeyDecoder d;
        Keys out;
        d.feed(bytes_of(p.bytes), 1000, out);
        EXPECT_TRUE(out.empty());
        d.expire(1025, out);
        d.feed(bytes_of("a"), 1030, out);  // decoding goes on normally afterwards
        Keys want = p.keys;
        want.push_back(0x1E61);
        EXPECT_EQ(hex(out), hex(want)) << testing::PrintToString(p.bytes);
    }
}

// Keys as a terminal's description names them come first; bytes that only
// begin one are typed as they are once its delay is over.
TEST(KeyDecoder, DescribedKeysComeBeforeTheBuiltInForms) {
    const struct {
        const char* bytes;
        uint16_t key;
    } described[] = {{"\x1b[224z", 0x3B00},  // sun F1
                     {"\x1b"
                      "A",
                      0x4800},             // vt52 Up, not Alt+A
                     {"\x01@\r", 0x3B00},  // wyse F1
                     {"\x1b[A", 0x4800},
                     {"\x08", 0x4B00}};  // a lone control byte: never taken
    const struct {
        const char* bytes;
        Keys keys;
    } cases[] = {
        {"\x1b[224z", {0x3B00}},
        {"\x1b"
         "A\x1b"
         "B",
         {0x4800, 0x3000}},  // Up, then the built-in Alt+B
        {"\x01@\rx", {0x3B00, 0x2D78}},
        {"\x08", {0x0E08}},           // still Backspace
        {"\x01", {0x1E01}},           // Ctrl+A alone, after the delay
        {"\x01@", {0x1E01, 0x0340}},  // Ctrl+A, @ (the start of F1 only)
        {"\x1b[22", {}},              // an unfinished sequence, dropped as before
        {"\x1b", {0x011B}},
    };
    for (const auto& c : cases) {
        pc::KeyDecoder d;
        for (const auto& k : described) d.add_described(k.bytes, k.key);
        Keys out;
        const std::string bytes = c.bytes;
        for (size_t i = 0; i < bytes.size(); ++i)  // byte by byte, within the delay
            d.feed(bytes_of(bytes.substr(i, 1)), 1000 + int64_t(i), out);
        d.expire(2000, out);
        d.feed(bytes_of("a"), 2001, out);  // decoding goes on normally afterwards
        Keys want = c.keys;
        want.push_back(0x1E61);
        EXPECT_EQ(hex(out), hex(want)) << testing::PrintToString(c.bytes);
    }
}

// One decoder runs through all 20000 chunks, so state left by bad input meets the next chunk. The
// gaps of 0 to 40 ms fall on both sides of the Esc delay.
TEST(KeyDecoder, RandomBytesNeverHoldMoreThanASequence) {
    std::mt19937 rng(99);
    pc::KeyDecoder d;
    Keys out;
    int64_t now = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string chunk;
        int n = std::uniform_int_distribution<int>(1, 16)(rng);
        for (int k = 0; k < n; ++k) {
            int pick = std::uniform_int_distribution<int>(0, 9)(rng);
            chunk += pick < 3 ? '\x1b' : pick < 5 ? '[' : static_cast<char>(rng() & 0xFF);
        }
        d.feed(bytes_of(chunk), now, out);
        now += std::uniform_int_distribution<int>(0, 40)(rng);
        d.expire(now, out);
    }
    // A mouse report is held for MOUSE_DELAY_MS, longer than the Esc delay, and random bytes can
    // begin one, so this last expire() has to lie beyond that wait as well.
    d.expire(now + 1000, out);
    EXPECT_FALSE(d.holding());
    for (uint16_t k : out) EXPECT_NE(k, 0);
}

}  // namespace
