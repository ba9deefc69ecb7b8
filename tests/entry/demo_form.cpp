// The demonstration form: every type letter, a fixed-character mask, a
// display-only field, a validator and an F1 action.
#include "demo_form.h"

#include <cstring>

#include "entry/form.h"
#include "window/window.h"

// The form edits these arrays in place. They are all zero bytes until demo_form_reset() runs.
DemoData demo_data;

namespace {

// Labels start at column 1 and have at most 10 characters, so they end before this column.
constexpr int FIELD_COL = 14;

int16_t require_name(char* data) {
    if (!is_blank(data)) return 0;
    show_error("A name is required");
    return 1;
}

void default_count(char* data) {
    // Five bytes: the number right-aligned in its four positions, and the terminator.
    std::memcpy(data, "   1", 5);
}

}  // namespace

void demo_form_reset() {
    // This overwrites the terminators as well, so they are set again afterwards; `serial` gets its
    // own from the copied string.
    std::memset(&demo_data, ' ', sizeof demo_data);
    demo_data.name[20] = '\0';
    demo_data.note[30] = '\0';
    demo_data.amount[8] = '\0';
    demo_data.date[6] = '\0';
    demo_data.code[5] = '\0';
    demo_data.count[4] = '\0';
    std::memcpy(demo_data.serial, "0042", 5);
}

int16_t demo_form_run() {
    Window* win = win_open(5, 4, 13, 60);
    if (win == nullptr) return 0;
    win_set_title(win, " Data Entry Demonstration ");
    win_set_color(win, WA_ALL, 1, 7, 8);
    win_set_color(win, WA_MARK, 7, 0, 0);
    win_show(win);

    // Each mask has as many underscores as its array has characters before the terminator: the
    // date mask has six, and the slashes are not stored.
    static const struct {
        const char* label;
        const char* mask;
        char* data;
        int type;
    } rows[] = {
        {"Name   (A)", "____________________", demo_data.name, 'A'},
        {"Note   (a)", "______________________________", demo_data.note, 'a'},
        {"Amount (C)", "________", demo_data.amount, 'C'},
        {"Date   (D)", "__/__/__", demo_data.date, 'D'},
        {"Code   (Z)", "_____", demo_data.code, 'Z'},
        {"Count  (N)", "____", demo_data.count, 'N'},
        {"Serial", "____", demo_data.serial, 'N'},
    };
    form_begin(win);
    Field* fields[7] = {};
    int i = 0;
    for (const auto& r : rows) {
        win_print_at(win, 1, i, r.label);
        fields[i] = form_add_field(win, FIELD_COL, i, r.mask, r.data, r.type);
        ++i;
    }
    win_print_at(win, 1, 8, "Tab, Enter and arrows move; Ins inserts; Backspace, Del.");
    win_print_at(win, 1, 9, "F1 in Count fills in 1. F2 or Esc ends the form.");
    // The indexes 0, 5 and 6 follow the order of `rows` (Name, Count, Serial), so moving a row
    // means changing them here. A field that was not created is skipped.
    if (fields[0] != nullptr) fields[0]->validate = require_name;
    if (fields[5] != nullptr) fields[5]->f1_action = default_count;
    if (fields[6] != nullptr) fields[6]->display_only = 1;

    set_edit_cursor();
    const int16_t key = form_run(win);
    win_close(win);
    return key;
}
