// The maintenance screen: selection, edit form, F2 store and the write-back
// on Esc.
#include "maint/maint.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "dos/dos.h"
#include "entry/form.h"
#include "entry/help.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

constexpr int SEL_LEN = 1;
constexpr int DESC_LEN = config_text_max(DESC_SIZE);    // 30
constexpr int CMD_LEN = config_text_max(COMMAND_SIZE);  // 60

MenuConfig maint_config;  // the screen's own image of the file
char sel_buf[SEL_LEN + 1] = " ";
char desc_buf[DESC_LEN + 1] = "                              ";
char cmd_buf[CMD_LEN + 1] = "                                                            ";
char last_sel = 0;      // selection last loaded into the edit buffers, 0 = none
int16_t updated = 0;    // 1 once F2 has stored something in this visit
int16_t unwritten = 0;  // 1 once a write-back did not go through: K_LEAVE leaves
const char* visit_path = nullptr;
char load_failure[DOS_PATH_MAX + 64];
Window* maint_win = nullptr;
Window* msg_win = nullptr;  // null while the message window is not open

struct Date {
    int year, month, day;
};
Date today;
int fields_made;  // fields of the form created by the last maint_draw_screen

constexpr const char* HELP_FILE = "QUAREDT.HLP";
constexpr const char* TITLE = " Menu Maintenance Screen ";
constexpr const char* MSG_ENTER =
    "\n Enter the selection, then overtype the desired data.     Press F2 to UPDATE";
constexpr const char* MSG_INVALID = "\n Invalid Selection";
constexpr const char* MSG_NON_ACTIVE = "\n Non-Active key, No Update Done.";
constexpr const char* MSG_NO_HELP = "\n No help: the help file QUAREDT.HLP was not found.";
// After a write-back that did not go through: the cause, then the two ways on.
constexpr const char* MSG_NOT_WRITTEN =
    "\n Not written: %s. Esc retries, F10 quits without saving.";
constexpr int K_LEAVE = K_F10;

constexpr char SEL_MASK[] = "_";
constexpr char DESC_MASK[] = "______________________________";
constexpr char CMD_MASK[] = "____________________________________________________________";
static_assert(sizeof SEL_MASK - 1 == SEL_LEN);
static_assert(sizeof DESC_MASK - 1 == DESC_LEN);
static_assert(sizeof CMD_MASK - 1 == CMD_LEN);

// The title is edited in the description's buffer and shown like one.
static_assert(TITLE_SIZE == DESC_SIZE);

// Edit buffer of a field of `width` bytes: every character the field holds,
// the record text first, then blanks.
void load_buffer(char* buf, size_t width, const char* text) {
    const size_t len = config_text_max(width);
    const size_t n = config_text_len(text, width);
    std::memcpy(buf, text, n);
    std::memset(buf + n, ' ', len - n);
    buf[len] = '\0';
}

// Record text from an edit buffer, which fills the field; the bytes a text
// of the record cannot hold are stored as blanks.
void store_buffer(char* text, const char* buf, size_t width) {
    const size_t len = config_text_max(width);
    for (size_t i = 0; i < len; ++i) text[i] = config_storable(buf[i]) ? buf[i] : ' ';
    text[len] = '\0';
}

// A description or the title written literally at a window position.
void print_text(int col, int row, const char* text) {
    char buf[DESC_SIZE];
    config_text(text, DESC_SIZE, buf);
    win_print_at(maint_win, col, row, buf);
}

// Messages go to the message window only: a null handle would address the
// top window instead. The window has one line, which a message's leading
// line feed scrolls blank: the text is written over the old line from its
// start and the rest blanked instead, so that each cell is written once.
void message(const char* text) {
    if (msg_win == nullptr) return;
    if (text[0] != '\n' || msg_win->height != 3) {
        win_printf(msg_win, "%s", text);
        return;
    }
    msg_win->cur_row = 0;
    msg_win->cur_col = 0;
    for (const char* p = text + 1; *p != '\0'; ++p)
        win_putc(msg_win, static_cast<unsigned char>(*p));
    const int16_t end = msg_win->cur_col;
    while (msg_win->cur_col < msg_win->width - 2) win_putc(msg_win, ' ');
    msg_win->cur_col = end;
}

// F1 without a help file: the message line says so; the cursor stays in
// its field.
void no_help() {
    int16_t col = 0;
    int16_t row = 0;
    scr_getxy(&col, &row);
    message(MSG_NO_HELP);
    scr_gotoxy(col, row);
}

Field* add_field(int col, int row, const char* mask, char* data, int type, const char* topic,
                 int help_col, int help_row) {
    Field* f = form_add_field(maint_win, col, row, mask, data, type);
    if (f == nullptr) return nullptr;
    form_set_help(f, topic, help_col, help_row);
    ++fields_made;
    return f;
}

void close_windows() {
    if (maint_win != nullptr) win_close(maint_win);
    maint_win = nullptr;
    if (msg_win != nullptr) win_close(msg_win);
    msg_win = nullptr;
}

int16_t maint_check_selection(char* data);

void maint_draw_list() {
    if (msg_win != nullptr) win_store_color(msg_win, WA_ALL, CGA_BLUE, CGA_BROWN, ATTR_INTENSE);
    if (maint_win == nullptr) return;
    print_text(25, 4, maint_config.disk_title);
    constexpr int LIST_COLUMN_COL[2] = {4, 44}, LIST_FIRST_ROW = 5, DESC_OFFSET = 4;
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        const int col = LIST_COLUMN_COL[entry_column(k)], row = LIST_FIRST_ROW + entry_line(k);
        const char label[] = {static_cast<char>('A' + k), ' ', '-', '\0'};
        win_print_at(maint_win, col, row, label);
        print_text(col + DESC_OFFSET, row, maint_config.entries[k].desc);
    }
}

// Builds both windows hidden, so that each cell reaches the screen once, when
// they are shown. The hardware cursor ends where the last label put it.
void maint_draw_screen() {
    dos_getdate(&today.year, &today.month, &today.day);
    scr_clear();
    fields_made = 0;
    maint_win = win_open(1, 1, 20, 80);
    if (maint_win != nullptr) {
        // The slots first, so that the title's recolouring is the only one.
        win_store_color(maint_win, WA_ALL, CGA_BLUE, CGA_CYAN, ATTR_INTENSE);
        win_store_color(maint_win, WA_MARK, CGA_GREY, CGA_BLACK, 0);
        win_set_title(maint_win, TITLE);
    }
    dos_printf("%02d/%02d/%02d               Pelcor Quarlodeck", today.month, today.day,
               today.year);
    dos_puts("              Version 1.0");
    if (maint_win == nullptr) return;
    maint_draw_list();
    win_print_at(maint_win, 58, 0, "Press F1 for Help");
    win_print_at(maint_win, 58, 1, "Press F2 to Update");
    win_print_at(maint_win, 58, 2, "Press Esc to Exit");
    win_print_at(maint_win, 5, 14, "Selection:");
    win_print_at(maint_win, 26, 14, "( A -> P  or  * = DISK TITLE )");
    win_print_at(maint_win, 5, 15, "Description:");
    win_print_at(maint_win, 5, 16, "Command:");

    form_begin(maint_win);
    Field* sel = add_field(23, 14, SEL_MASK, sel_buf, FIELD_UPPER, "select  ", 25, 7);
    if (sel != nullptr) sel->validate = maint_check_selection;
    add_field(23, 15, DESC_MASK, desc_buf, FIELD_TEXT, "desc    ", 24, 8);
    add_field(23, 16, CMD_MASK, cmd_buf, FIELD_TEXT, "command ", 24, 10);

    msg_win = win_open(1, 21, 3, 80);
    if (msg_win != nullptr) win_set_color(msg_win, WA_ALL, CGA_RED, CGA_BROWN, ATTR_INTENSE);
}

void maint_show_windows() {
    win_show(maint_win);
    if (msg_win != nullptr) win_show(msg_win);
}

// Validator of the select field; works on sel_buf, ignores its argument.
// Once a write-back did not go through, the blank selection F2 leaves lets
// the form end, so that K_LEAVE reaches the visit from there.
int16_t maint_check_selection(char* /*data*/) {
    const char sel = sel_buf[0];
    if (sel == last_sel) return 0;
    if (unwritten && sel == ' ') return 0;
    message(MSG_ENTER);
    if (sel == '*') {
        load_buffer(desc_buf, TITLE_SIZE, maint_config.disk_title);
    } else if (sel >= 'A' && sel <= 'P') {
        const MenuEntry& e = maint_config.entries[sel - 'A'];
        load_buffer(desc_buf, DESC_SIZE, e.desc);
        load_buffer(cmd_buf, COMMAND_SIZE, e.command);
    } else {
        message(MSG_INVALID);
        return 1;
    }
    last_sel = sel;
    win_store_color(maint_win, WA_ALL, CGA_BLUE, CGA_CYAN, ATTR_INTENSE);
    form_draw_all(maint_win);
    win_store_color(maint_win, WA_MARK, CGA_GREY, CGA_BLACK, 0);
    return 0;
}

void maint_apply_update() {
    updated = 1;
    last_sel = 0;
    const char sel = sel_buf[0];
    if (sel == '*') {
        store_buffer(maint_config.disk_title, desc_buf, TITLE_SIZE);
    } else if (sel >= 'A' && sel <= 'P') {
        MenuEntry& e = maint_config.entries[sel - 'A'];
        store_buffer(e.desc, desc_buf, DESC_SIZE);
        store_buffer(e.command, cmd_buf, COMMAND_SIZE);
    }
}

// Why a write-back did not go through, in a few words.
void cause_of(int result, char* out, size_t size) {
    const char text = config_unstorable_text();
    if (result == CONFIG_UNSTORABLE && text == '*')
        std::snprintf(out, size, "line feed in the title");
    else if (result == CONFIG_UNSTORABLE && text != 0)
        std::snprintf(out, size, "line feed in entry %c", text);
    else if (result > CONFIG_OK && result < CONFIG_OUTCOMES)
        std::snprintf(out, size, "%s", CONFIG_CAUSES[result]);
    else
        std::snprintf(out, size, "write error");
}

void not_written(int result) {
    char cause[32], text[96];
    cause_of(result, cause, sizeof cause);
    std::snprintf(text, sizeof text, MSG_NOT_WRITTEN, cause);
    message(text);
    unwritten = 1;
}

// The file changed since it was loaded: asked in a window of the screen's
// message colours over the list; 1 to write over it.
int16_t maint_confirm_overwrite() {
    Window* win = win_open(15, 8, 6, 50);
    if (win != nullptr) {
        win_set_title(win, " UPDATE CONFIG ");
        win_set_color(win, WA_ALL, CGA_RED, CGA_BROWN, ATTR_INTENSE);
        win_print_at(win, 3, 1, "The file has changed since it was loaded.");
        win_print_at(win, 3, 2, "Write over the changed file (Y/N)?");
        win_show(win);
    }
    const int16_t yes = kbd_yes_no();
    if (win != nullptr) win_close(win);
    return yes;
}

void draw_or_end() {
    maint_draw_screen();
    // Without its window or its fields the form could not read a key.
    if (maint_win == nullptr || fields_made != 3) {
        close_windows();
        dos_puts(" NOT ENOUGH MEMORY");
        dos_exit(1);
    }
}

// After DOS wrote its question over the screen: all of it drawn again, the
// fields as they stand.
void maint_repaint() {
    close_windows();
    draw_or_end();
    message(MSG_ENTER);
    form_draw_all(maint_win);
    maint_show_windows();
}

int write_back_once(int overwrite) {
    const int result = write_config(visit_path, &maint_config, overwrite);
    if (dos_asked_on_screen()) maint_repaint();
    return result;
}

// Esc with something stored: true when the visit may end.
bool maint_write_back() {
    int result = write_back_once(0);
    if (result == CONFIG_CHANGED && maint_confirm_overwrite()) result = write_back_once(1);
    if (result == CONFIG_OK) return true;
    not_written(result);
    return false;
}

// Leaving from the notice that hides a terminal too small for the screen:
// what F2 stored is written as on Esc, but nothing can be asked there, so a
// changed file is left as it is and the cause is told on leaving.
void maint_leave_unseen() {
    int code = 0;
    if (updated) {
        const int result = write_config(visit_path, &maint_config, 0);
        if (result != CONFIG_OK) {
            char cause[32];
            cause_of(result, cause, sizeof cause);
            close_windows();
            dos_printf(" UPDATE CONFIG: %s NOT WRITTEN: %s", visit_path, cause);
            code = 1;
        }
    }
    dos_exit(code);
}

// A hang-up or a request to terminate: what F2 stored is written as on
// Esc, but nothing can be asked, so a file changed since it was loaded (or
// one that cannot be written) is left as it is and the entries go to a new
// file beside it, named once the program has ended.
void maint_save_on_signal() {
    if (!updated) return;
    const int result = write_config(visit_path, &maint_config, 0);
    if (result == CONFIG_OK) return;
    static char aside[400];
    char cause[32], lost[32];
    cause_of(result, cause, sizeof cause);
    const int kept = write_config_aside(visit_path, &maint_config, aside, sizeof aside);
    if (kept == CONFIG_OK) {
        dos_note_at_end("%s not written (%s): the entries stored are in %s", visit_path, cause,
                        aside);
    } else {
        cause_of(kept, lost, sizeof lost);
        dos_note_at_end("%s not written (%s), nor beside it (%s): the entries stored are lost",
                        visit_path, cause, lost);
    }
}

}  // namespace

const char* maint_load_failure() {
    return load_failure;
}

int maintenance(const char* path) {
    // Ctrl+Break here must not end the visit and lose what F2 stored.
    break_as_key(1);
    updated = 0;
    unwritten = 0;
    last_sel = 0;
    visit_path = path;
    const int loaded = load_config_for_update(path, &maint_config);
    if (loaded != CONFIG_OK) {
        config_load_message(loaded, path, load_failure, sizeof load_failure);
        break_as_key(0);
        return MAINT_NOT_LOADED;
    }
    help_load(HELP_FILE);
    help_missing_handler = no_help;
    set_edit_cursor();
    draw_or_end();
    message(MSG_ENTER);
    form_blank_all(maint_win);
    maint_show_windows();
    set_notice_leave(maint_leave_unseen);
    set_signal_save(maint_save_on_signal);

    int end = MAINT_DONE;
    int key = 0;  // the form is blank already
    for (;;) {
        if (key == K_F2) form_blank_all(maint_win);
        key = form_run(maint_win);
        if (key == K_F2) {
            maint_apply_update();
            maint_draw_list();
        } else if (key == K_ESC) {
            if (!updated || maint_write_back()) break;
        } else if (key == K_LEAVE && unwritten) {
            end = MAINT_UNWRITTEN;
            break;
        } else {
            message(MSG_NON_ACTIVE);
        }
    }
    set_notice_leave(nullptr);
    set_signal_save(nullptr);
    help_missing_handler = nullptr;
    close_windows();
    break_as_key(0);
    return end;
}
