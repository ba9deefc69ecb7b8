// Fields, the field editor, the form loop, number and date formatting and
// the error box.
#include "entry/form.h"

#include <cstring>

#include "dos/dos.h"
#include "entry/help.h"
#include "screen/screen.h"
#include "window/window_internal.h"

int16_t insert_mode = 0;
Window* error_win = nullptr;
const int16_t days_in_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int count_positions(const char* mask) {
    int n = 0;
    for (const char* p = mask; *p != '\0'; ++p) n += *p == '_';
    return n;
}

bool is_editable(const Field* f) {
    return f->display_only == 0 && std::strchr(f->mask, '_') != nullptr;
}

// Moves the text cursor to a field position. A position past the window's
// right edge puts it on the right frame column with the line full, so that
// the characters written there are dropped.
void place(Window* win, int col, int row) {
    if (col < 0 || row < 0 || row >= win->height - 1) {
        win->cur_col = static_cast<int16_t>(win->width - 2);
        return;
    }
    win_gotoxy(win, col < win->width - 1 ? col : win->width - 2, row);
}

// A field character at the text cursor. Tab and line feed in the data are
// shown as their glyphs: they must not move the cursor or scroll the window.
void put_field_char(Window* win, int ch) {
    ch &= 0xFF;
    if (ch != '\t' && ch != '\n') {
        win_putc(win, ch);
    } else if (win->cur_col + 1 < win->width - 1) {
        win_put_cell(win, win->cur_col + 1, win->cur_row + 1, ch, win->attr[WA_TEXT]);
        ++win->cur_col;
    }
}

// Mask index of the data position `pos`: its "_", or the end of the mask.
int mask_index_of(const char* mask, int pos) {
    int m = 0;
    for (; mask[m] != '\0'; ++m) {
        if (mask[m] == '_' && pos-- == 0) break;
    }
    return m;
}

// First decimal digit of part of a date: leading blanks skipped, then digits
// up to the first non-digit; no digits reads as 0.
int read_number(const char* text, size_t from, size_t count) {
    const size_t len = std::strlen(text);
    size_t i = from;
    const size_t end = from + count < len ? from + count : len;
    while (i < end && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    int value = 0;
    for (; i < end && is_digit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Amounts: a blank at the cursor becomes "0", and then also a blank after it.
void zero_fill(const char* mask, int m, char* data, int d, int len) {
    if (mask[m] == '\0' || d >= len || data[d] != ' ') return;
    data[d] = '0';
    if (mask[m + 1] != '\0' && d + 1 < len && data[d + 1] == ' ') data[d + 1] = '0';
}

}  // namespace

// --- field records ---------------------------------------------------------------

namespace {

// Releases a chain of field records; their data is not touched.
void field_free_list(Field* first) {
    while (first != nullptr) {
        Field* next = first->next;
        win_free(first);
        first = next;
    }
}

}  // namespace

void form_begin(Window* win) {
    if (!win_check(win)) return;
    win_free_fields(win);
    win->first_field = nullptr;
    win->last_field = nullptr;
}

Field* form_add_field(Window* win, int col, int row, const char* mask, char* data, int type) {
    if (!win_check(win) || mask == nullptr || data == nullptr) return nullptr;
    auto* f = static_cast<Field*>(win_alloc(sizeof(Field)));
    if (f == nullptr) return nullptr;
    win_set_field_release(field_free_list);
    std::memset(f, 0, sizeof *f);
    f->mask = mask;
    f->data = data;
    f->type = static_cast<int16_t>(type);
    f->row = static_cast<int16_t>(row);
    f->col = static_cast<int16_t>(col);
    f->prev = win->last_field;
    if (win->last_field != nullptr) win->last_field->next = f;
    win->last_field = f;
    if (win->first_field == nullptr) win->first_field = f;
    return f;
}

void form_set_help(Field* field, const char* topic, int col, int row) {
    if (field == nullptr) return;
    field->help_topic = topic;
    field->help_col = static_cast<int16_t>(col);
    field->help_row = static_cast<int16_t>(row);
}

// --- drawing ----------------------------------------------------------------------

void form_draw_from(Window* win, const char* data, const char* mask) {
    if (!win_check(win) || data == nullptr || mask == nullptr) return;
    for (const char* m = mask; *m != '\0'; ++m) {
        if (*m != '_') {
            put_field_char(win, static_cast<unsigned char>(*m));
        } else if (*data != '\0') {
            put_field_char(win, static_cast<unsigned char>(*data++));
        } else {
            put_field_char(win, ' ');  // data shorter than its mask
        }
    }
}

void form_draw_field(Window* win, Field* field) {
    if (!win_check(win) || field == nullptr) return;
    place(win, field->col, field->row);
    form_draw_from(win, field->data, field->mask);
}

void form_draw_all(Window* win) {
    if (!win_check(win)) return;
    for (Field* f = win->first_field; f != nullptr; f = f->next) form_draw_field(win, f);
}

void form_blank_all(Window* win) {
    if (!win_check(win)) return;
    for (Field* f = win->first_field; f != nullptr; f = f->next) {
        const int n = count_positions(f->mask);
        std::memset(f->data, ' ', static_cast<size_t>(n));
        f->data[n] = '\0';
    }
    form_draw_all(win);
}

// --- formatting and checks ----------------------------------------------------

int16_t is_blank(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ') return 0;
    }
    return 1;
}

void justify_blank(char* text) {
    const size_t len = std::strlen(text);
    size_t i = 0;
    for (; i < len && (text[i] == ' ' || text[i] == '0'); ++i) text[i] = ' ';
    if (i == len) return;
    while (text[len - 1] == ' ') {
        std::memmove(text + i + 1, text + i, len - i - 1);
        text[i] = ' ';
    }
}

void justify_zero(char* text) {
    if (is_blank(text)) return;
    const size_t len = std::strlen(text);
    while (text[len - 1] == ' ') {
        std::memmove(text + 1, text, len - 1);
        text[0] = '0';
    }
}

int16_t check_date(const char* data) {
    if (is_blank(data)) return 0;
    const int year = read_number(data, 4, 2);
    const int day = read_number(data, 2, 2);
    const int month = read_number(data, 0, 2);
    if (month >= 1 && month <= 12) {
        int limit = days_in_month[month - 1];
        if (month == 2 && dos_leap_year(year)) ++limit;
        if (day >= 1 && day <= limit) return 0;
    }
    show_error("Invalid date");
    return -1;
}

int16_t is_exit_key(int key) {
    switch (key) {
        case K_TAB:
        case K_LINE_FEED:
        case K_ENTER:
        case K_ESC:
        case K_HOME:
        case K_UP:
        case K_PGUP:
        case K_END:
        case K_DOWN:
        case K_PGDN:
            return 1;
        default:
            return key >= K_F1 && key <= K_F10;
    }
}

void set_edit_cursor() {
    scr_set_cursor(insert_mode == 1 ? CURSOR_BLOCK : CURSOR_NORMAL);
}

// --- error box ----------------------------------------------------------------

void show_error(const char* message) {
    if (message == nullptr) message = "";
    clear_error();
    const size_t len = std::strlen(message);
    int width = len + 2 < size_t{WIN_SCREEN_COLS} ? static_cast<int>(len) + 2 : WIN_SCREEN_COLS;
    if (width < 10) width = 10;
    error_win = win_open(50, 22, 3, width);
    if (error_win != nullptr) {
        win_set_color(error_win, WA_ALL, CGA_RED, CGA_BROWN, ATTR_INTENSE);
        win_set_title(error_win, " ERROR! ");
        win_show(error_win);
        for (const char* p = message; *p != '\0'; ++p) {
            win_putc(error_win, static_cast<unsigned char>(*p));
        }
    }
    dos_putc(7);
}

void clear_error() {
    if (error_win != nullptr) win_close(error_win);
    error_win = nullptr;
}

// --- the field editor ------------------------------------------------------------

namespace {

// One edit in progress: the mask position (the screen column is the field's
// column plus m) and the data position, which moves only at "_".
struct Edit {
    Window* win;
    Field* field;
    const char* mask;
    char* data;
    int len;  // data characters, one per "_"
    int m;
    int d;
};

bool is_text_type(int type) {
    return ascii_upper(type) == FIELD_UPPER;
}

void edit_place(const Edit& e) {
    place(e.win, e.field->col + e.m, e.field->row);
}

bool at_mask_end(const Edit& e) {
    return e.mask[e.m] == '\0';
}

// Pads short data to its mask (the invariant) and starts at the first "_".
Edit edit_start(Window* win, Field* field) {
    Edit e = {win, field, field->mask, field->data, count_positions(field->mask), 0, 0};
    const int have = static_cast<int>(std::strlen(e.data));
    if (have < e.len) {
        std::memset(e.data + have, ' ', static_cast<size_t>(e.len - have));
        e.data[e.len] = '\0';
    }
    e.m = mask_index_of(e.mask, 0);
    return e;
}

// The next key at the cursor, upper-cased in an upper-case text field. The
// error box stays up until a key arrives; the key word 0000h is no key.
int read_edit_key(const Edit& e) {
    int key;
    do {
        edit_place(e);
        key = kbd_getkey();
    } while (key == K_NONE);
    if (e.field->type == FIELD_UPPER) key = ascii_upper(key);
    clear_error();
    return key;
}

void step_right(Edit& e) {
    e.m = mask_index_of(e.mask + e.m + 1, 0) + e.m + 1;
    ++e.d;
}

void step_left(Edit& e) {
    --e.d;
    do --e.m;
    while (e.mask[e.m] != '_');
}

// Removes the character at the cursor; the rest moves left, a blank fills
// the last position.
void delete_at(Edit& e) {
    std::memmove(e.data + e.d, e.data + e.d + 1, static_cast<size_t>(e.len - e.d - 1));
    e.data[e.len - 1] = ' ';
    edit_place(e);
    form_draw_from(e.win, e.data + e.d, e.mask + e.m);
}

void toggle_insert() {
    insert_mode = insert_mode == 1 ? 0 : 1;
    set_edit_cursor();
}

// "." in an amount: the whole part is formatted and the cursor goes to the
// first of the two decimals.
void amount_point(Edit& e) {
    zero_fill(e.mask, e.m, e.data, e.d, e.len);
    justify_blank(e.data);
    place(e.win, e.field->col, e.field->row);
    form_draw_from(e.win, e.data, e.mask);
    e.d = e.len >= 2 ? e.len - 2 : 0;
    e.m = mask_index_of(e.mask, e.d);
}

bool accepts(const Edit& e, int key) {
    return (is_text_type(e.field->type) || is_digit(key)) && key > 0 && key <= 0xFF;
}

// Stores a typed character at the cursor (after making room in insert mode)
// and moves on.
void type_char(Edit& e, int key) {
    if (insert_mode == 1) {
        std::memmove(e.data + e.d + 1, e.data + e.d, static_cast<size_t>(e.len - e.d - 1));
        form_draw_from(e.win, e.data + e.d, e.mask + e.m);
        edit_place(e);
    }
    e.data[e.d] = static_cast<char>(key);
    put_field_char(e.win, key);
    step_right(e);
}

// Acts on one key; true when it ends the edit. Typing past the last
// position turns the key into K_RIGHT.
bool edit_key(Edit& e, int& key) {
    if (key == K_BACKSPACE || key == K_LEFT) {
        if (e.d == 0) return key == K_LEFT;
        step_left(e);
        if (key == K_BACKSPACE) delete_at(e);
    } else if (key == K_DEL) {
        delete_at(e);
    } else if (key == K_RIGHT) {
        step_right(e);
    } else if (key == K_INS) {
        toggle_insert();
    } else if (key == '.' && e.field->type == FIELD_AMOUNT) {
        amount_point(e);
    } else if (is_exit_key(key)) {
        return true;
    } else if (accepts(e, key)) {
        type_char(e, key);
        if (at_mask_end(e)) key = K_RIGHT;
    } else {
        show_error("Numbers only");
    }
    return false;
}

// What leaving the field does to its data: the date check, then the
// number formatting of the numeric types; returns the edit's result.
int16_t edit_finish(Edit& e, int key) {
    const int type = e.field->type;
    if (type == FIELD_DATE && key != K_ESC && check_date(e.data) != 0) return -1;
    if (key == K_ESC || is_text_type(type)) return static_cast<int16_t>(key);
    if (type == FIELD_AMOUNT) zero_fill(e.mask, e.m, e.data, e.d, e.len);
    if (type == FIELD_ZEROS || type == FIELD_DATE) {
        justify_zero(e.data);
    } else {
        justify_blank(e.data);
    }
    place(e.win, e.field->col, e.field->row);
    form_draw_from(e.win, e.data, e.mask);
    return static_cast<int16_t>(key);
}

}  // namespace

int16_t field_edit(Window* win, Field* field) {
    if (!win_check(win) || field == nullptr) return K_ESC;
    Edit e = edit_start(win, field);
    if (at_mask_end(e)) return K_RIGHT;  // nothing to edit
    int key = 0;
    while (!at_mask_end(e)) {
        key = read_edit_key(e);
        if (edit_key(e, key)) break;
    }
    return edit_finish(e, key);
}

// --- the form loop ---------------------------------------------------------------

int16_t form_run(Window* win) {
    if (!win_check(win)) return K_ESC;
    const int16_t saved_hot_key = kbd_hot_key;
    form_draw_all(win);

    bool any = false;
    for (Field* f = win->first_field; f != nullptr; f = f->next) any = any || is_editable(f);
    if (!any) return K_ESC;  // nothing to edit: no key would ever be read

    Field* f = win->first_field;
    int key = 0;
    bool stop = false;
    while (f != nullptr && !stop) {
        help_select(f->help_topic, f->help_col, f->help_row);
        kbd_hot_key = f->f1_action != nullptr ? 0 : saved_hot_key;
        place(win, f->col, f->row);

        bool stay = false;
        if (!is_editable(f)) {
            key = K_RIGHT;
        } else {
            win->attr[WA_TEXT] = win->attr[WA_MARK];
            form_draw_field(win, f);
            place(win, f->col, f->row);
            key = field_edit(win, f);
            if (key != K_ESC && f->validate != nullptr) stay = f->validate(f->data) != 0;
        }
        if (stay) continue;

        win->attr[WA_TEXT] = win->old_text_attr;
        form_draw_field(win, f);

        switch (key) {
            case K_TAB:
            case K_ENTER:
            case K_RIGHT:
            case K_DOWN:
                f = f->next != nullptr ? f->next : win->first_field;
                break;
            case K_UP:
            case K_LEFT:
                f = f->prev != nullptr ? f->prev : win->last_field;
                break;
            case K_F1:
                if (f->f1_action != nullptr) {
                    f->f1_action(f->data);
                    form_draw_field(win, f);
                }
                break;
            default:
                if (is_exit_key(key)) stop = true;
                break;
        }
    }
    kbd_hot_key = saved_hot_key;
    return static_cast<int16_t>(key);
}
