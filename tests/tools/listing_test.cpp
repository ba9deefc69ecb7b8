// The text listing of a menu file: every valid record's texts survive
// formatting and parsing byte for byte, and a listing holds nothing a
// terminal acts on.
#include "tools/listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A text as the system reads it from its field.
std::string text_of(const char* field, size_t width) {
    size_t n = 0;
    while (n < width - 1 && field[n] != '\0') ++n;
    return std::string(field, n);
}

void expect_same_texts(const MenuConfig& a, const MenuConfig& b) {
    EXPECT_EQ(text_of(a.disk_title, TITLE_SIZE), text_of(b.disk_title, TITLE_SIZE));
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        SCOPED_TRACE(std::string(1, char('A' + k)));
        EXPECT_EQ(text_of(a.entries[k].desc, DESC_SIZE), text_of(b.entries[k].desc, DESC_SIZE));
        EXPECT_EQ(text_of(a.entries[k].command, COMMAND_SIZE),
                  text_of(b.entries[k].command, COMMAND_SIZE));
    }
}

// No C0 control but the line feed, no DEL, no C1 control, and valid UTF-8.
testing::AssertionResult terminal_safe(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
            ++i;
            continue;
        }
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + size_t(extra) >= s.size())
            return testing::AssertionFailure() << "byte " << int(b) << " at " << i;
        char32_t cp = b & (extra == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= extra; ++k) cp = cp << 6 | (s[i + size_t(k)] & 0x3F);
        if (cp >= 0x80 && cp < 0xA0) return testing::AssertionFailure() << "C1 control at " << i;
        i += size_t(extra) + 1;
    }
    return testing::AssertionSuccess();
}

// Fills a field: a text of random length (the whole field: no NUL) of bytes
// a loaded record can hold, then anything. Bars, backslashes and line feeds
// come often, to meet the escapes.
void fill(std::mt19937& rng, char* field, size_t width) {
    static const char SPECIAL[] = {'|', '\\', '\n', ' ', '~'};
    const size_t len = rng() % (width + 1);
    for (size_t i = 0; i < width; ++i) {
        int c = int(rng() % 256);
        if (i < len) {
            if (rng() % 3 == 0) c = SPECIAL[rng() % sizeof SPECIAL];
            while (c == 0 || c == 13 || c == 26) c = int(rng() % 256);
        }
        field[i] = i == len ? '\0' : char(c);
    }
}

TEST(Listing, EveryRecordRoundTrips) {
    std::mt19937 rng(12);
    for (int round = 0; round < 3000; ++round) {
        static MenuConfig in, out;
        for (MenuEntry& e : in.entries) {
            fill(rng, e.desc, DESC_SIZE);
            fill(rng, e.command, COMMAND_SIZE);
        }
        fill(rng, in.disk_title, TITLE_SIZE);
        in.marker[0] = '@';
        in.marker[1] = '\0';
        const std::string text = listing_format(in);
        ASSERT_TRUE(terminal_safe(text)) << text;
        std::string error;
        ASSERT_TRUE(listing_parse(text, out, error)) << error << "\n" << text;
        expect_same_texts(in, out);
        EXPECT_EQ(out.marker[0], '@');
        EXPECT_EQ(listing_format(out), text);
        if (HasFailure()) FAIL() << "round " << round << ":\n" << text;
    }
}

TEST(Listing, NamedCases) {
    struct Case {
        const char* desc;
        const char* command;
        const char* line;  // the entry's line in the listing
    } cases[] = {
        {"caf\x82", "", "A|café|"},
        {"a|b", "x | y", "A|a\\|b|x | y"},
        {"ends in \\", "\\\\srv\\|x", "A|ends in \\\\|\\\\\\srv\\\\|x"},
        {"C:\\DOS", "C:\\DOS\\EDIT.COM", "A|C:\\DOS|C:\\DOS\\EDIT.COM"},
        {"\x1b]0;t\x07\x0a\x7f", "\x01\xff", "A|←]0;t•◙⌂|☺\u00a0"},
        {"  both  ", "", "A|  both  |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        static MenuConfig in, out;
        std::memset(&in, 0, sizeof in);
        in.marker[0] = '@';
        std::strcpy(in.entries[0].desc, c.desc);
        std::strcpy(in.entries[0].command, c.command);
        const std::string text = listing_format(in);
        EXPECT_EQ(text.substr(3, text.find("\nB|") - 3), c.line);
        std::string error;
        ASSERT_TRUE(listing_parse(text, out, error)) << error;
        EXPECT_STREQ(out.entries[0].desc, c.desc);
        EXPECT_STREQ(out.entries[0].command, c.command);
    }
}

TEST(Listing, RefusesWhatNoFieldHolds) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"A|"
         "0123456789012345678901234567890|x\n",
         "line 1, column 33: the description longer"},
        {"*|ok\n\nA|x|\xc3\n", "line 3, column 5: not UTF-8"},
        {"A|\xed\xa0\x80\n", "not UTF-8"},
        {"A|x|€\n", "U+20AC is not in the PC character set"},
        {"A|x|♪\n", "cannot hold the code 13"},
        {"A|x|a\rb\n", "cannot hold the code 13"},
        {"A|x|→\n", "cannot hold the code 26"},
        {"Q|x\n", "line 1, column 1: expected"},
        {"A\n", "expected"},
        // A letter or the title given twice: both lines named.
        {"A|x|1\n# note\nB|y|2\na|z|3\n",
         "line 4, column 1: entry A is given twice, on line 1 and line 4"},
        {"*|One\n\n*|Two\n", "line 3, column 1: the title is given twice, on line 1 and line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        static MenuConfig out;
        std::string error;
        EXPECT_FALSE(listing_parse(c.text, out, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Comments, blank lines, CR LF line ends and lower-case letters are fine.
    static MenuConfig out;
    std::string error;
    ASSERT_TRUE(listing_parse("# note\r\n\r\nb|Two|cmd\r\n*|T\r\n", out, error)) << error;
    EXPECT_STREQ(out.entries[1].desc, "Two");
    EXPECT_STREQ(out.entries[1].command, "cmd");
    EXPECT_STREQ(out.disk_title, "T");
}

}  // namespace
