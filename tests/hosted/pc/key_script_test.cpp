// Key scripts of the headless display: characters as the keyboard types
// them, named keys, and the tokens that are refused.
#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/terminal/keydecode.h"

namespace {

// A word holds the scan code in its high byte and the character in its low byte: 'a' is 0x1E61,
// scan code 0x1E with 0x61. Keys without a character, such as <F1> at 0x3B00, have a low byte of
// zero, and the byte 0x82 comes through with no scan code.
TEST(KeyScript, WordsAsTheKeyboardGivesThem) {
    struct Case {
        const char* script;
        std::vector<uint16_t> words;
    } cases[] = {
        {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        {"*-/.", {0x092A, 0x0C2D, 0x352F, 0x342E}},
        {"<Enter><esc><Tab><BS><lt><cj>", {0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x333C, 0x240A}},
        {"<F1><f10><S-F1><F11><F12>", {0x3B00, 0x4400, 0x5400, 0x8500, 0x8600}},
        {"<c-h><a-x><up><Del><0x3b00><Snap>", {0x2308, 0x2D00, 0x4800, 0x5300, 0x3B00, 0xFFFF}},
        {"\x82", {0x0082}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::vector<uint16_t> words;
        EXPECT_TRUE(pc::parse_key_script(c.script, error, words)) << c.script << ": " << error;
        EXPECT_EQ(words, c.words) << c.script;
    }
    // Every seven-bit character is the word the terminal's key table gives.
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        // '<' opens a named key, so alone it would be refused as unclosed; the table above types
        // it as <lt>.
        if (ch == '<') continue;
        std::string error;
        std::vector<uint16_t> words;
        ASSERT_TRUE(pc::parse_key_script(std::string(1, char(ch)), error, words));
        EXPECT_EQ(words, std::vector<uint16_t>{pc::key_for_ascii(uint8_t(ch))}) << ch;
    }
}

// Positions count from one: in "ab<enter" the '<' is the third character. <0x10000> is one past
// the largest 16-bit word, so it is refused like an unknown name.
TEST(KeyScript, UnknownTokensAreRefusedWithTheirName) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"a<F13>", "unknown key <F13>"},
        {"<0x10000>", "unknown key <0x10000>"},
        {"<x-a>", "unknown key <x-a>"},
        {"ab<enter", "'<' without '>' at position 3"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::vector<uint16_t> words;
        EXPECT_FALSE(pc::parse_key_script(c.script, error, words)) << c.script;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
