// The field editor: keys per type and mode, the cursor, the error box.
#include "entry_fixture.h"

namespace {

using et::Buffer;

// Drives the field editor with scripted keys on a headless PC and checks what the operator would
// get: the data, the key that ended the edit, the beeps and the screen. The edit helper opens a
// window, binds a field to a heap buffer, queues the script and runs the editor until it returns.
// A <Snap> in a script is taken when the editor next waits for a key, so it shows the result of
// the keys before it. Tests that need the window, field or buffer afterwards build them by hand.
// insert_mode, error_win and the window list are globals shared by all of this.
class EditorTest : public et::EntryTest {
   protected:
    // Copied out of the buffer, which is freed when edit returns.
    struct Result {
        std::string data;
        int key;
    };
    // Edits one field at window position (2, 1) of a shown 40 x 6 window at
    // the screen's top-left corner.
    Result edit(int type, const char* mask, const std::string& data, const std::string& script,
                int insert = 0) {
        Window* w = win_open(0, 0, 6, 40);
        win_show(w);
        // The buffer has room for data and its terminator and no more. The editor pads short data
        // to the mask, so data must have one character for each "_" of the mask.
        Buffer b(data);
        Field* f = form_add_field(w, 2, 1, mask, b.get(), type);
        form_draw_field(w, f);
        // The Ins key toggles this global, so it is set before each edit and no mode carries over
        // from the case before.
        insert_mode = static_cast<int16_t>(insert);
        keys(script);
        const int key = field_edit(w, f);
        Result r{b.str(), key};
        // An edit can end with its error box still open, as the refused date 022989 does. Closing
        // it here keeps it out of the next case.
        clear_error();
        win_close(w);
        return r;
    }
};

// ASCII keys come back as their code (Esc 27, Tab 9), extended keys as 128 plus the scan code:
// Left is 75 + 128 = 203, F5 is 63 + 128 = 191. Filling the last position returns 205, the same as
// Right, and a refused date returns -1 with a beep. Esc skips the padding and the date check, so
// "12" in a Z field stays "12  " where Tab makes it "0012", and 991399 passes.
TEST_F(EditorTest, KeysPerTypeAndMode) {
    const struct {
        int type;
        const char* mask;
        const char* data;
        int insert;
        const char* script;
        // The whole field with its padding blanks, without the fixed characters of the mask:
        // "__-__" holds four characters.
        const char* want;
        int key;
        // Beeps during this case alone. A refused character beeps and leaves the data as it was.
        int beeps;
    } cases[] = {
        // text types
        {'A', "___", "abc", 0, "q<Esc>", "Qbc", 27, 0},
        {'A', "___", "abc", 0, ".<Esc>", ".bc", 27, 0},
        {'a', "___", "abc", 0, "q<Esc>", "qbc", 27, 0},
        {'a', "___", "abc", 0, "X<Esc>", "Xbc", 27, 0},
        {'a', "___", "abc", 1, "X<Esc>", "Xab", 27, 0},
        {'a', "___", "abc", 1, "xyz", "xyz", 205, 0},
        {'a', "___", "abc", 0, "xyz", "xyz", 205, 0},
        {'a', "___", "abc", 0, "<Del><Esc>", "bc ", 27, 0},
        {'a', "___", "abc", 0, "<Right><BS><Esc>", "bc ", 27, 0},
        {'a', "___", "abc", 0, "<Right><Right><Del><Esc>", "ab ", 27, 0},
        {'a', "___", "abc", 0, "<BS><Esc>", "abc", 27, 0},
        {'a', "___", "abc", 0, "<Left>", "abc", 203, 0},
        {'a', "___", "abc", 0, "<Right><Left><Left>", "abc", 203, 0},
        {'a', "(___)", "abc", 0, "<Left>", "abc", 203, 0},
        {'a', "(___)", "abc", 0, "<BS><Esc>", "abc", 27, 0},
        {'a', "___", "abc", 0, "<Right><Right><Right>", "abc", 205, 0},
        {'a', "___", "abc", 0, "<c-a><Esc>",
         "\x01"
         "bc",
         27, 0},
        {'a', "___", "abc", 0, "<s-f1><Esc>",
         "\xD4"
         "bc",
         27, 0},
        // The key word 0000h (Ctrl+Break) types nothing; a typed 80h is a character.
        {'a', "___", "abc", 0, "<0x0000>x<Esc>", "xbc", 27, 0},
        {'A', "___", "abc", 1, "<0x0000><0x0000><Esc>", "abc", 27, 0},
        {'a', "___", "abc", 0, "\x80<Esc>",
         "\x80"
         "bc",
         27, 0},
        {'a', "__-__", "abcd", 0, "<Right><Right>x<Esc>", "abxd", 27, 0},
        {'a', "__-__", "abcd", 0, "<Right><Right><BS><Esc>", "acd ", 27, 0},
        {'a', "__-__", "abcd", 1, "<Right>X<Esc>", "aXbc", 27, 0},
        {'a', "___", "abc", 0, "<Home>", "abc", 199, 0},
        {'a', "___", "abc", 0, "<cj>", "abc", 10, 0},
        {'a', "___", "abc", 0, "<F5>", "abc", 191, 0},
        {'a', "___", "abc", 0, "<Up>", "abc", 200, 0},
        {'a', "___", "abc", 0, "<PgDn>", "abc", 209, 0},
        // numbers
        {'Z', "___", "123", 0, ".<Esc>", "123", 27, 1},
        {'Z', "___", "123", 0, "<c-a><Esc>", "123", 27, 1},
        {'Z', "___", "123", 0, "<0x0000><Esc>", "123", 27, 0},
        {'N', "___", "123", 0, "<s-f1><Esc>", "123", 27, 1},
        {'c', "___", "   ", 0, ".<Esc>", "   ", 27, 1},
        {'Z', "____", "    ", 0, "12<Tab>", "0012", 9, 0},
        {'Z', "____", "    ", 0, "12<Esc>", "12  ", 27, 0},
        {'N', "____", "    ", 0, "12<Tab>", "  12", 9, 0},
        {'N', "____", "    ", 0, "001<Enter>", "   1", 13, 0},
        {'N', "____", "0000", 0, "<Down>", "    ", 208, 0},
        // amounts
        {'C', "______", "      ", 0, "12.<Esc>", "  1200", 27, 0},
        {'C', "______", "      ", 0, "12<Tab>", "  1200", 9, 0},
        {'C', "______", "      ", 0, "12.5<Tab>", "  1250", 9, 0},
        {'C', "______", "      ", 0, "12.75", "  1275", 205, 0},
        {'C', "______", "      ", 0, "1.<Tab>", "   100", 9, 0},
        {'C', "_", " ", 0, ".<Esc>", " ", 27, 0},
        {'C', "_", " ", 0, ".7", "7", 205, 0},
        // dates
        {'D', "______", "      ", 0, "1225<Tab>", "001225", 9, 0},
        {'D', "______", "      ", 0, "022989", "022989", -1, 1},
        {'D', "______", "      ", 0, "022988", "022988", 205, 0},
        {'D', "______", "991399", 0, "<Esc>", "991399", 27, 0},
        {'D', "__/__/__", "      ", 0, "122589", "122589", 205, 0},
        {'D', "__/__/__", "      ", 0, "1301<Tab>", "1301  ", -1, 1},
    };
    for (const auto& c : cases) {
        // The backend counts beeps over the whole test, so a case is judged by the difference.
        const int beeps = backend->beeps;
        const Result r = edit(c.type, c.mask, c.data, c.script, c.insert);
        const std::string where = std::string(1, char(c.type)) + " \"" + c.mask + "\" \"" + c.data +
                                  "\" " + (c.insert ? "insert " : "") + c.script;
        EXPECT_EQ(r.data, c.want) << where;
        EXPECT_EQ(r.key, c.key) << where;
        EXPECT_EQ(backend->beeps - beeps, c.beeps) << where;
        // A key left over means the editor returned earlier than the script expects.
        EXPECT_EQ(keys_left(), 0u) << where;
        // After a failed case the unread keys would otherwise be typed into the next one.
        drop_keys();
    }
}

TEST_F(EditorTest, InsertKeyTogglesModeAndCursorShape) {
    // Gives the cursor the shape for the current mode before the first snapshot; insert_mode is 0
    // after SetUp.
    set_edit_cursor();
    const Result r = edit('a', "___", "abc", "<Snap><Ins><Snap>X<Ins><Snap>Y<Esc>");
    ASSERT_EQ(backend->snaps.size(), 3u);
    EXPECT_EQ(backend->snaps[0].shape, 0x0607);
    EXPECT_EQ(backend->snaps[1].shape, 0x0106);
    EXPECT_EQ(backend->snaps[2].shape, 0x0607);
    // Inserting X turns "abc" into "Xab" and pushes c out; with the mode off again, Y replaces the
    // a.
    EXPECT_EQ(r.data, "XYb");  // X inserted, Y overtyped
    EXPECT_EQ(insert_mode, 0);
}

TEST_F(EditorTest, CursorSkipsFixedCharactersAndShowsData) {
    // The mask starts at screen column 3, so its three "_" lie at columns 4, 5 and 8. The cursor
    // starts on the first one and not on the bracket.
    const Result r = edit('a', "(__)-_", "abc", "<Snap>x<Snap>y<Snap><Esc>");
    EXPECT_EQ(r.data, "xyc");
    ASSERT_EQ(backend->snaps.size(), 3u);
    // Field at window (2, 1) of a window at (0, 0): screen column 3, row 2.
    EXPECT_EQ(backend->snaps[0].text_at(3, 2, 6), "(ab)-c");
    EXPECT_EQ(backend->snaps[0].cur_col, 4);
    EXPECT_EQ(backend->snaps[0].cur_row, 2);
    EXPECT_EQ(backend->snaps[1].cur_col, 5);
    EXPECT_EQ(backend->snaps[2].cur_col, 8);  // past ")" and "-"
    EXPECT_EQ(backend->snaps[2].text_at(3, 2, 6), "(xy)-c");
}

TEST_F(EditorTest, InsertAndDeleteRedrawTheRestOfTheField) {
    Window* w = win_open(0, 0, 6, 40);
    win_show(w);
    Buffer b("abcd");
    Field* f = form_add_field(w, 2, 1, "__-__", b.get(), 'a');
    form_draw_field(w, f);
    insert_mode = 1;
    // X pushes the d out of the full field, giving "Xabc". The cursor then stands on the a, and
    // the two Del take out a and b while blanks fill the end. In both snapshots the dash keeps its
    // column as the data moves around it.
    keys("X<Snap><Del><Del><Snap><Esc>");
    EXPECT_EQ(field_edit(w, f), 27);
    EXPECT_EQ(b.str(), "Xc  ");
    EXPECT_EQ(backend->snaps[0].text_at(3, 2, 5), "Xa-bc");
    EXPECT_EQ(backend->snaps[1].text_at(3, 2, 5), "Xc-  ");
}

TEST_F(EditorTest, ErrorBoxShowsUntilTheNextKeyWhichTakesEffect) {
    // The point is refused and opens the box. The 5 then does two things: it closes the box and is
    // entered in the field.
    const Result r = edit('Z', "___", "   ", "<Snap>.<Snap>5<Snap><Esc>");
    EXPECT_EQ(r.data, "5  ");
    EXPECT_EQ(backend->beeps, 1);
    ASSERT_EQ(backend->snaps.size(), 3u);
    const qt::Dump& before = backend->snaps[0];
    const qt::Dump& box = backend->snaps[1];
    const qt::Dump& after = backend->snaps[2];
    // "Numbers only": 14 columns at column 50, rows 22 to 24, bright yellow
    // on red.
    EXPECT_PICTURE(qt::picture(box, {50, 22, 14, 3}), R"(
┌── ERROR! ──┐
│Numbers only│
└────────────┘
)");
    EXPECT_PICTURE(qt::colours(box, "4E=r", {50, 22, 14, 3}), R"(
rrrrrrrrrrrrrr
rrrrrrrrrrrrrr
rrrrrrrrrrrrrr
)");
    // Column 64 is the first one right of the box (50 + 14), so nothing may be drawn beside the
    // frame.
    EXPECT_EQ(box.ch[22][64], before.ch[22][64]);
    for (int row = 22; row < 25; ++row) {
        EXPECT_EQ(after.row_text(row), before.row_text(row)) << row;
    }
    EXPECT_EQ(error_win, nullptr);
}

TEST_F(EditorTest, ASecondErrorReplacesTheBox) {
    // Counts the open windows by walking up from the lowest one.
    auto depth = [] {
        int n = 0;
        for (Window* w = win_bottom; w != nullptr; w = w->above) ++n;
        return n;
    };
    show_error("first");
    show_error("second message");
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(backend->beeps, 2);
    EXPECT_EQ(qt::screen().text_at(51, 23, 14), "second message");
    clear_error();
    EXPECT_EQ(depth(), 0);
    clear_error();  // nothing open: nothing happens
}

TEST_F(EditorTest, MaskPastTheWindowEdgeIsStoredNotDrawn) {
    Window* w = win_open(0, 0, 6, 20);  // text columns 0 to 17
    win_show(w);
    const qt::Dump before = qt::screen();
    Buffer b(std::string(15, ' '));
    // Window columns 10 to 17 leave room for 8 of the 15 positions, which are screen columns 11 to
    // 18. Column 19 is the frame.
    Field* f = form_add_field(w, 10, 1, "_______________", b.get(), 'a');
    keys("abcdefghij<Snap>klmno");
    // The fifteenth character fills the field, so the editor counts the hidden positions as well.
    EXPECT_EQ(field_edit(w, f), 205);
    EXPECT_EQ(b.str(), "abcdefghijklmno");
    const qt::Dump d = qt::screen();
    EXPECT_EQ(d.text_at(11, 2, 8), "abcdefgh");
    EXPECT_EQ(d.ch[2][19], 0xB3);  // the right frame column stays
    EXPECT_EQ(d.attr[2][19], before.attr[2][19]);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(d.text_at(20, row, 60), before.text_at(20, row, 60)) << row;
    }
    // Ten characters are in, which would put the cursor at column 21. It is held at the frame
    // instead.
    EXPECT_EQ(backend->snaps[0].cur_col, 19);  // on the right frame column
}

TEST_F(EditorTest, ControlCharactersInDataDoNotMoveTheCursor) {
    Window* w = win_open(0, 0, 6, 40);
    win_show(w);
    Buffer b("a\tb\nc");
    Field* f = form_add_field(w, 2, 1, "_____", b.get(), 'a');
    form_draw_field(w, f);
    const qt::Dump d = qt::screen();
    // Tab and line feed each take one cell, like any other character.
    EXPECT_EQ(d.text_at(3, 2, 5), "a\tb\nc");
    EXPECT_EQ(d.ch[3][3], ' ');  // nothing moved to the next line
}

TEST_F(EditorTest, ShortDataIsPaddedToTheMask) {
    Window* w = win_open(0, 0, 6, 40);
    win_show(w);
    char data[6] = "ab";
    Field* f = form_add_field(w, 2, 1, "_____", data, 'a');
    // Two characters become five, so the third Right reaches position 3 and x lands there. The
    // array has room for the five and the terminator.
    keys("<Right><Right><Right>x<Esc>");
    EXPECT_EQ(field_edit(w, f), 27);
    EXPECT_STREQ(data, "ab x ");
}

TEST_F(EditorTest, MaskWithoutPositionsEndsAtOnce) {
    Window* w = win_open(0, 0, 6, 40);
    win_show(w);
    char data[1] = "";
    Field* f = form_add_field(w, 2, 1, "--", data, 'a');
    // With no "_" there is nothing to wait for. Had the editor asked for a key, the empty script
    // would have supplied Esc and the result would be 27.
    EXPECT_EQ(field_edit(w, f), 205);
    EXPECT_EQ(keys_left(), 0u);
}

}  // namespace
