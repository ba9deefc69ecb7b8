// The form loop: movement between fields, the keys that end a form,
// validators, display-only fields, F1 actions and the hot key.
#include "entry_fixture.h"

namespace {

// Holds three blank fields of three characters on rows 1 to 3 of one window, each at column 2. The
// border takes one cell, so field i starts at screen column 3, row 2 + i, where the tests look for
// text and colours.
class FormTest : public et::EntryTest {
   protected:
    void SetUp() override {
        EntryTest::SetUp();
        win = win_open(0, 0, 10, 60);
        // The three numbers are background, foreground and intensity: 1, 3, 8 makes attribute 0x1B
        // and 7, 0, 0 makes 0x70.
        win_set_color(win, WA_ALL, 1, 3, 8);
        win_set_color(win, WA_MARK, 7, 0, 0);
        win_show(win);
        for (int i = 0; i < 3; ++i) {
            std::memcpy(data[i], "   ", 4);
            field[i] = form_add_field(win, 2, 1 + i, "___", data[i], 'a');
        }
    }
    // Index of the one field whose first character is c, or -1.
    int field_with(char c) const {
        // Stays -1 for no match and becomes 9 on a second one, so a character that reached two
        // fields equals no expected index.
        int found = -1;
        for (int i = 0; i < 3; ++i)
            if (data[i][0] == c) found = found < 0 ? i : 9;
        return found;
    }

    Window* win = nullptr;
    char data[3][4] = {};
    Field* field[3] = {};
};

// Each script is followed by x and Esc, and the field that received the x shows where the cursor
// was. The third Right steps out of a field, a third character fills it and moves on, and Up from
// the first field wraps to the last.
TEST_F(FormTest, MovementBetweenFields) {
    const struct {
        const char* script;
        int lands_on;
    } cases[] = {
        {"<Tab>", 1},
        {"<Enter>", 1},
        {"<Down>", 1},
        {"<Right><Right><Right>", 1},
        {"ab<Right>", 1},
        {"abc", 1},
        {"<Up>", 2},
        {"<Left>", 2},
        {"<Tab><Tab><Tab>", 0},
        {"<Tab><Up>", 0},
        {"<Tab><Left>", 0},
        {"<Tab><Tab><Down>", 0},
        {"<F1>", 0},
    };
    for (const auto& c : cases) {
        // The fields keep pointing at these buffers, so an x left from the last case would be
        // counted again.
        for (auto& d : data) std::memcpy(d, "   ", 4);
        keys(std::string(c.script) + "x<Esc>");
        EXPECT_EQ(form_run(win), 27) << c.script;
        EXPECT_EQ(field_with('x'), c.lands_on) << c.script;
        EXPECT_EQ(keys_left(), 0u) << c.script;
        drop_keys();
    }
}

// The Tab moves to the second field, so the key has to end the form from there. A key without a
// character has the code 128 plus its scan code: F2 is scan code 60, hence 188.
TEST_F(FormTest, KeysThatEndTheForm) {
    const struct {
        const char* key;
        int code;
    } cases[] = {
        {"<cj>", 10},   {"<Esc>", 27},   {"<F2>", 188},   {"<F3>", 189},  {"<F4>", 190},
        {"<F5>", 191},  {"<F6>", 192},   {"<F7>", 193},   {"<F8>", 194},  {"<F9>", 195},
        {"<F10>", 196}, {"<Home>", 199}, {"<PgUp>", 201}, {"<End>", 207}, {"<PgDn>", 209},
    };
    for (const auto& c : cases) {
        keys(std::string("<Tab>") + c.key);
        EXPECT_EQ(form_run(win), c.code) << c.key;
        EXPECT_EQ(keys_left(), 0u) << c.key;
        drop_keys();
    }
    // Each run starts again at the first field.
    keys("x<Esc>");
    form_run(win);
    EXPECT_EQ(field_with('x'), 0);
}

qt::Dump seen;
int validations = 0;

// A non-zero result refuses the field. The function gets nothing but the data, so what it saw goes
// out through the two globals above.
int16_t refuse_q(char* d) {
    ++validations;
    seen = qt::screen();
    return d[0] == 'q' ? 1 : 0;
}

// The q is refused, the cursor goes back to the start of the same field and w overwrites it. The
// second Tab passes, so there are two validations and x goes to the next field.
TEST_F(FormTest, ValidatorKeepsTheCursorInTheHighlightedField) {
    validations = 0;
    field[0]->validate = refuse_q;
    keys("q<Tab>w<Tab>x<Esc>");
    EXPECT_EQ(form_run(win), 27);
    EXPECT_EQ(validations, 2);
    EXPECT_STREQ(data[0], "w  ");
    EXPECT_STREQ(data[1], "x  ");
    // While validating, the field is in the mark colour, the others in text.
    EXPECT_EQ(seen.attr[2][3], 0x70);
    EXPECT_EQ(seen.attr[3][3], 0x1B);
    const qt::Dump after = qt::screen();
    for (int row = 2; row < 5; ++row) EXPECT_EQ(after.attr[row][3], 0x1B) << row;
    EXPECT_EQ(win->attr[WA_TEXT], 0x1B);

    // Esc leaves without a check.
    validations = 0;
    std::memcpy(data[0], "q  ", 4);
    keys("<Esc>");
    EXPECT_EQ(form_run(win), 27);
    EXPECT_EQ(validations, 0);
}

// form_begin frees the records made in SetUp, so field[] must not be used after it. The entry 1399
// is refused and edited again; 0101 passes and ends right-aligned with zeros in front, as 000101.
TEST_F(FormTest, RefusedDateIsEditedAgain) {
    char date[7] = "      ";
    form_begin(win);
    EXPECT_EQ(win->first_field, nullptr);
    Field* d = form_add_field(win, 2, 1, "__/__/__", date, 'D');
    form_add_field(win, 2, 2, "___", data[1], 'a');
    ASSERT_NE(d, nullptr);
    keys("1399<Tab><Snap>0101<Tab>x<Esc>");
    EXPECT_EQ(form_run(win), 27);
    EXPECT_STREQ(date, "000101");
    EXPECT_STREQ(data[1], "x  ");
    EXPECT_EQ(backend->snaps[0].text_at(51, 23, 12), "Invalid date");
    EXPECT_EQ(backend->beeps, 1);
}

TEST_F(FormTest, DisplayOnlyFieldsArePassedOver) {
    field[1]->display_only = 1;
    keys("<Tab>x<Esc>");
    EXPECT_EQ(form_run(win), 27);
    EXPECT_EQ(field_with('x'), 2);

    // No keys are queued for this run, so the 27 comes from form_run itself and not from an Esc.
    for (Field* f : field) f->display_only = 1;
    EXPECT_EQ(form_run(win), 27);  // nothing to edit: returns at once
    EXPECT_EQ(keys_left(), 0u);

    form_begin(win);
    EXPECT_EQ(form_run(win), 27);
    EXPECT_EQ(form_run(nullptr), 27);  // the top window, still without fields
}

int handler_calls = 0;
int hot_key_in_action = -1;
int hot_key_in_handler = -1;

void count_handler() {
    ++handler_calls;
    hot_key_in_handler = kbd_hot_key;
}

void fill_action(char* d) {
    hot_key_in_action = kbd_hot_key;
    std::memcpy(d, "F1!", 3);
}

// F1 is both the hot key and the key of the field's action. In field 0 the form sets kbd_hot_key
// to 0 so that F1 reaches the action; in field 1 the old value is back and F1 runs the handler.
TEST_F(FormTest, HotKeyIsOffOnlyInAFieldWithAnF1Action) {
    handler_calls = 0;
    hot_key_in_action = hot_key_in_handler = -1;
    kbd_hot_key = K_F1;
    kbd_hot_handler = count_handler;
    field[0]->f1_action = fill_action;
    keys("<F1><Snap><Tab><F1>x<Esc>");
    EXPECT_EQ(form_run(win), 27);
    EXPECT_EQ(hot_key_in_action, 0);
    EXPECT_EQ(handler_calls, 1);  // the F1 in the field without an action
    EXPECT_EQ(hot_key_in_handler, K_F1);
    EXPECT_STREQ(data[0], "F1!");
    EXPECT_STREQ(data[1], "x  ");
    EXPECT_EQ(kbd_hot_key, K_F1);
    // The action's result is drawn, in the mark colour of the field edited again.
    EXPECT_EQ(backend->snaps[0].text_at(3, 2, 3), "F1!");
    EXPECT_EQ(backend->snaps[0].attr[2][3], 0x70);

    // Leaving the form from the field with the action gives the hot key back.
    keys("<F2>");
    EXPECT_EQ(form_run(win), 188);
    EXPECT_EQ(kbd_hot_key, K_F1);
}

TEST_F(FormTest, BlankAllAndDrawAll) {
    std::memcpy(data[0], "abc", 4);
    char wide[6] = "hello";
    // The mask has five positions between two literal brackets, so the data is five characters and
    // the field takes seven cells. Blanking leaves the brackets and the length of the data alone.
    Field* f = form_add_field(win, 10, 1, "[_____]", wide, 'a');
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(win->last_field, f);
    EXPECT_EQ(f->prev, field[2]);
    form_draw_all(win);
    EXPECT_EQ(qt::screen().text_at(3, 2, 3), "abc");
    EXPECT_EQ(qt::screen().text_at(11, 2, 7), "[hello]");
    form_blank_all(win);
    EXPECT_STREQ(data[0], "   ");
    EXPECT_STREQ(wide, "     ");
    EXPECT_EQ(qt::screen().text_at(3, 2, 3), "   ");
    EXPECT_EQ(qt::screen().text_at(11, 2, 7), "[     ]");
}

TEST_F(FormTest, FieldRecordsAndAllocationFailure) {
    const int live = win_allocs_live();
    form_set_help(field[1], "desc    ", 24, 8);
    EXPECT_STREQ(field[1]->help_topic, "desc    ");
    EXPECT_EQ(field[1]->help_col, 24);
    EXPECT_EQ(field[1]->help_row, 8);
    EXPECT_EQ(field[0]->display_only, 0);
    EXPECT_EQ(field[0]->f1_action, nullptr);
    EXPECT_EQ(field[0]->validate, nullptr);
    EXPECT_EQ(field[0]->help_topic, nullptr);
    EXPECT_EQ(field[0]->next, field[1]);
    EXPECT_EQ(field[2]->next, nullptr);

    // 0 makes the next allocation fail and -1 ends the failures. A failed add must leave the list
    // as it was, with field[2] last.
    win_fail_allocs_after(0);
    char more[2] = " ";
    EXPECT_EQ(form_add_field(win, 2, 5, "_", more, 'a'), nullptr);
    EXPECT_EQ(win->last_field, field[2]);
    EXPECT_EQ(field[2]->next, nullptr);
    win_fail_allocs_after(-1);
    EXPECT_EQ(form_add_field(win, 2, 5, nullptr, more, 'a'), nullptr);
    EXPECT_EQ(form_add_field(win, 2, 5, "_", nullptr, 'a'), nullptr);
    EXPECT_EQ(win_allocs_live(), live);

    form_begin(win);  // frees the three records
    EXPECT_EQ(win_allocs_live(), live - 3);
    EXPECT_EQ(win->last_field, nullptr);
}

}  // namespace
