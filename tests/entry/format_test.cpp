// Number formatting, the date check and the exit-key set.
#include <set>

#include "entry_fixture.h"

namespace {

using et::Buffer;

struct Case {
    const char* in;
    const char* out;
};

// Trailing blanks move to the front and leading zeros turn into blanks, in the same length: "  0 5
// " becomes "   0 5" and then "     5". Blanks and zeros after the first other character stay.
TEST(Format, JustifyBlank) {
    const Case cases[] = {
        {"000000", "      "}, {"      ", "      "},
        {"0012  ", "    12"}, {"1 2 ", " 1 2"},
        {"12    ", "    12"}, {"   120", "   120"},
        {"  0 5 ", "     5"}, {"7", "7"},
        {"0", " "},           {"", ""},
        {"1200  ", "  1200"}, {"a0 ", " a0"},
    };
    for (const Case& c : cases) {
        Buffer b(c.in);
        justify_blank(b.get());
        EXPECT_EQ(b.str(), c.out) << "justify_blank(\"" << c.in << "\")";
    }
}

// Here zeros replace just the trailing blanks that move: " 5  " loses two at the end and gains two
// zeros in front, while its own leading blank stays, giving "00 5". An all-blank field remains
// blank.
TEST(Format, JustifyZero) {
    const Case cases[] = {
        {"      ", "      "}, {"12    ", "000012"}, {"1 2 ", "01 2"},
        {"000012", "000012"}, {"0     ", "000000"}, {"", ""},
        {"5", "5"},           {" 5  ", "00 5"},
    };
    for (const Case& c : cases) {
        Buffer b(c.in);
        justify_zero(b.get());
        EXPECT_EQ(b.str(), c.out) << "justify_zero(\"" << c.in << "\")";
    }
}

TEST(Format, IsBlank) {
    EXPECT_EQ(is_blank(""), 1);
    EXPECT_EQ(is_blank("    "), 1);
    EXPECT_EQ(is_blank("  0 "), 0);
    EXPECT_EQ(is_blank("\t"), 0);
}

TEST(Format, ExitKeysAreExactlyTheListedCodes) {
    const std::set<int> exits = {9,   10,  13,  27,  187, 188, 189, 190, 191, 192,
                                 193, 194, 195, 196, 199, 200, 201, 207, 208, 209};
    for (int k = -1; k <= 300; ++k) EXPECT_EQ(is_exit_key(k), exits.count(k) ? 1 : 0) << k;
}

class DateTest : public et::EntryTest {};

TEST_F(DateTest, TableInOrderNeverKeepsTheExtraFebruaryDay) {
    // In this order: an accepted 29 February must not make a later one pass.
    const struct {
        // Month, day and year, two characters each, with a blank in the tens place read as 0: "
        // 10189" is 1 January and "02 900" is 9 February. A date of blanks passes, and so does one
        // without a year.
        const char* date;
        int result;
    } cases[] = {
        {"022989", -1},
        {"0229  ", 0},
        {"022900", 0},
        {"022989", -1},
        {"023000", -1},
        {"130189", -1},
        {"000189", -1},
        {"      ", 0},
        {"123189", 0},
        {"043189", -1},
        {"013189", 0},
        {"010089", -1},
        {"1225  ", 0},
        {"  0101", -1},
        {" 10189", 0},
        {"0228  ", 0},
        {"0230  ", -1},
        {"02 900", 0},
        {"1a0189", 0},
        {"0101", 0},
        // 29 February in every year divisible by 4, and only then.
        {"022988", 0},
        {"022989", -1},
        {"022992", 0},
        {"022990", -1},
        {"022904", 0},
        {"0229 4", 0},
        {"023088", -1},
        {"022996", 0},
        {"022999", -1},
    };
    for (const auto& c : cases) {
        // The beep count runs on through the table, so each case looks at the difference.
        const int beeps = backend->beeps;
        EXPECT_EQ(check_date(c.date), c.result) << c.date;
        EXPECT_EQ(backend->beeps - beeps, c.result == 0 ? 0 : 1) << c.date;
        EXPECT_EQ(error_win != nullptr, c.result != 0) << c.date;
        // Closes the box, or the next accepted date would find error_win still set.
        clear_error();
    }
    EXPECT_EQ(days_in_month[1], 28);
}

TEST_F(DateTest, RefusalShowsInvalidDateBox) {
    EXPECT_EQ(check_date("139999"), -1);
    const qt::Dump d = qt::screen();
    // "Invalid date" is 12 characters: a box 14 wide at column 50, rows 22-24.
    EXPECT_EQ(d.text_at(51, 23, 12), "Invalid date");
    // The title is centred: (14 - 8) / 2 = 3 cells in from column 50. The attribute 0x4E below is
    // yellow on red.
    EXPECT_EQ(d.text_at(53, 22, 8), " ERROR! ");
    EXPECT_EQ(d.attr[23][51], 0x4E);
    EXPECT_EQ(d.ch[22][50], 0xDA);
    EXPECT_EQ(d.ch[22][63], 0xBF);
    EXPECT_EQ(d.ch[22][64], ' ');
}

}  // namespace
