// Every key code in every type, random keys on the demonstration form,
// random bytes as a help file, and running out of memory.
#include <random>

#include "demo_form.h"
#include "entry_fixture.h"

namespace {

using et::Buffer;

class RobustnessTest : public et::EntryTest {};

bool allowed_result(int key) {
    return key == -1 || key == K_LEFT || key == K_RIGHT || is_exit_key(key);
}

// Data holds as many characters as its mask has positions, none of them NUL.
void expect_invariant(const char* data, const char* mask, const std::string& where) {
    size_t positions = 0;
    for (const char* m = mask; *m != '\0'; ++m) positions += *m == '_';
    EXPECT_EQ(std::strlen(data), positions) << where;
}

TEST_F(RobustnessTest, EveryKeyCodeInEveryTypeAndPosition) {
    const struct {
        int type;
        const char* mask;
        const char* data;
    } fields[] = {
        {'A', "____", "ab12"},       {'a', "____", "ab12"}, {'C', "______", "  1200"},
        {'D', "__/__/__", "122589"}, {'Z', "____", "0012"}, {'N', "____", "  12"},
        {'a', "(_)", "x"},           {'C', "_", "5"},
    };
    // The field runs past the window's right edge: positions 3 on are hidden.
    Window* w = win_open(30, 10, 4, 8);
    win_show(w);
    for (const auto& fd : fields) {
        const int positions = static_cast<int>(std::strlen(fd.data));
        for (int insert = 0; insert <= 1; ++insert) {
            for (int pos = 0; pos<positions; pos += positions> 1 ? positions - 1 : 1) {
                for (int word = 1; word < 0x200; ++word) {
                    // Character codes 1-255 with a scan code, then every scan code
                    // with character 0 (codes 128-255 of keys without a character).
                    const uint16_t bios = word < 0x100 ? static_cast<uint16_t>(0x1000 | word)
                                                       : static_cast<uint16_t>((word - 0x100) << 8);
                    if (bios == 0) continue;
                    Buffer b(fd.data);
                    form_begin(w);
                    Field* f = form_add_field(w, 2, 1, fd.mask, b.get(), fd.type);
                    insert_mode = static_cast<int16_t>(insert);
                    for (int i = 0; i < pos; ++i) keys("<Right>");
                    raw_key(bios);
                    keys("<Esc>");
                    const int key = field_edit(w, f);
                    const std::string where = std::string(1, char(fd.type)) + " " + fd.mask +
                                              " pos " + std::to_string(pos) + " key " +
                                              std::to_string(bios);
                    EXPECT_TRUE(allowed_result(key)) << where << " -> " << key;
                    expect_invariant(b.get(), fd.mask, where);
                    clear_error();
                    drop_keys();
                }
            }
        }
    }
    form_begin(w);
    EXPECT_FALSE(backend->exhausted);
}

TEST_F(RobustnessTest, RandomKeysOnTheDemonstrationForm) {
    std::mt19937 rng(20260507);
    static const uint16_t common[] = {0x0F09, 0x1C0D, 0x0E08, 0x4B00, 0x4D00, 0x4800, 0x5000,
                                      0x5200, 0x5300, 0x342E, 0x3B00, 0x0231, 0x0332, 0x0A39};
    for (int run = 0; run < 200; ++run) {
        demo_form_reset();
        if (run % 2 == 0) std::memcpy(demo_data.name, "X", 1);  // lets the form move on
        for (int i = 0; i < 60; ++i) {
            const auto r = static_cast<unsigned>(rng());
            uint16_t word;
            if (r % 3 == 0) {
                word = common[(r >> 8) % (sizeof common / sizeof common[0])];
            } else if (r % 3 == 1) {
                word = static_cast<uint16_t>((r >> 8) & 0xFF);  // any character, or none
                if (word == 0) word = 0x4700;
            } else {
                word = static_cast<uint16_t>(((r >> 8) & 0x7F) << 8);  // no character
                if (word == 0) word = 0x4F00;
            }
            raw_key(word);
        }
        // Whatever the random keys did, Esc ends the form (Esc is not checked).
        for (int i = 0; i < 8; ++i) keys("<Esc>");
        const int key = demo_form_run();
        EXPECT_TRUE(is_exit_key(key)) << run;
        expect_invariant(demo_data.name, "____________________", "name");
        expect_invariant(demo_data.note, "______________________________", "note");
        expect_invariant(demo_data.amount, "________", "amount");
        expect_invariant(demo_data.date, "______", "date");
        expect_invariant(demo_data.code, "_____", "code");
        expect_invariant(demo_data.count, "____", "count");
        EXPECT_STREQ(demo_data.serial, "0042");
        clear_error();
        drop_keys();
        ASSERT_EQ(win_top, nullptr) << run;
        EXPECT_EQ(kbd_hot_key, 0);
    }
}

TEST_F(RobustnessTest, RandomBytesAsAHelpFile) {
    qt::TempDir dir;
    dos_reset_for_test({}, dir.path);
    std::mt19937 rng(77);
    for (int run = 0; run < 120; ++run) {
        std::string bytes;
        const int len = static_cast<int>(rng() % 3000);
        for (int i = 0; i < len; ++i) {
            const auto r = static_cast<unsigned>(rng() % 16);
            // Mostly text, with many headers, line ends, NULs and ^Z.
            bytes += r < 2                      ? '<'
                     : r < 4                    ? '\n'
                     : r == 4                   ? '\r'
                     : r == 5                   ? '\0'
                     : r == 6 && rng() % 8 == 0 ? '\x1a'
                                                : static_cast<char>(rng() % 256);
        }
        const std::string name = "R" + std::to_string(run) + ".HLP";
        qt::write_file(dir / name, bytes);
        help_load(name.c_str());
        ASSERT_LE(help_count, HELP_MAX_TOPICS);
        for (int i = 0; i < help_count; ++i) {
            const HelpTopic& t = help_topics[i];
            EXPECT_EQ(std::strlen(t.name), 8u);
            EXPECT_GE(t.height, 3);
            EXPECT_GE(t.width, 18);
            EXPECT_LE(t.width, 81);
            help_select(t.name, static_cast<int>(rng() % 90), static_cast<int>(rng() % 30));
            keys("<F1>q<Esc>z");
            EXPECT_EQ(kbd_getkey(), 'z');
            ASSERT_EQ(win_top, nullptr);
        }
    }
}

TEST_F(RobustnessTest, RunningOutOfMemory) {
    // Every allocation of the demonstration form may fail in turn.
    for (int budget = 0; budget < 16; ++budget) {
        demo_form_reset();
        std::memcpy(demo_data.name, "X", 1);
        win_fail_allocs_after(budget);
        keys("1.<Tab><Esc><Esc><Esc>");
        const int key = demo_form_run();
        EXPECT_TRUE(key == 0 || key == K_ESC) << budget;
        win_fail_allocs_after(-1);
        clear_error();
        drop_keys();
        ASSERT_EQ(win_top, nullptr) << budget;
        EXPECT_EQ(win_allocs_live(), 0) << budget;
    }
    // No room for the error box: the beep sounds, editing goes on.
    Window* w = win_open(0, 0, 5, 20);
    char data[3] = "  ";
    Field* f = form_add_field(w, 1, 1, "__", data, 'N');
    win_fail_allocs_after(0);
    keys("x5<Esc>");
    EXPECT_EQ(field_edit(w, f), K_ESC);
    EXPECT_STREQ(data, "5 ");
    EXPECT_EQ(backend->beeps, 1);
    EXPECT_EQ(error_win, nullptr);
    win_fail_allocs_after(-1);
}

TEST_F(RobustnessTest, DemonstrationFormEveryType) {
    demo_form_reset();
    // A full date moves on by itself.
    keys("jones<Tab>Hello, world<Tab>12.5<Tab>12258942<Tab>7<Tab><Snap><F2>");
    EXPECT_EQ(demo_form_run(), K_F2);
    EXPECT_STREQ(demo_data.name, "JONES               ");
    EXPECT_STREQ(demo_data.note, "Hello, world                  ");
    EXPECT_STREQ(demo_data.amount, "    1250");
    EXPECT_STREQ(demo_data.date, "122589");
    EXPECT_STREQ(demo_data.code, "00042");
    EXPECT_STREQ(demo_data.count, "   7");
    // The serial number is passed over: the cursor is back in the name.
    const qt::Dump& d = backend->snaps.at(0);
    EXPECT_EQ(d.text_at(20, 8, 8), "12/25/89");
    EXPECT_EQ(d.cur_col, 20);
    EXPECT_EQ(d.cur_row, 5);

    // A blank name is refused; F1 in the count fills in 1.
    demo_form_reset();
    keys("<Tab><Snap>ann<Tab><Tab><Tab><Tab><Tab><F1><F2>");
    EXPECT_EQ(demo_form_run(), K_F2);
    EXPECT_EQ(backend->snaps.at(1).text_at(51, 23, 18), "A name is required");
    EXPECT_STREQ(demo_data.name, "ANN                 ");
    EXPECT_STREQ(demo_data.count, "   1");
    EXPECT_EQ(win_top, nullptr);
}

}  // namespace
