// The menu program: start-up, path resolution, the loop, the menu screen
// and the running of an entry's commands.
#include "menu/menu.h"

#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "screen/screen.h"

int running = 0;
MenuConfig menu_record;

// The menu file and the folders, worked out once at start-up in this order:
// the starting drive and folder are noted; the argument (or QUARLO.CFG) is
// split once into config_drive, config_dir and a name; config_path is merged
// from them as the argument gave them, a relative folder and all, and names
// the file for the first load (still in the starting folder) and on the
// footer; then config_dir is made absolute and config_file merged from it, so
// that Z, F9 and every pass of the loop reach the same file wherever a
// command left the current folder.
char config_path[DOS_PATH_MAX];
char config_file[DOS_PATH_MAX];

namespace {

int start_drive;                // where the menu started: each pass returns there
char start_dir[DOS_PATH_MAX];   // "\" and that drive's current folder
int config_drive;               // the menu file's drive
char config_dir[DOS_PATH_MAX];  // its folder; absolute after start-up
bool argument_given;            // only then does each pass change into config_dir
bool session_locked;            // the system settings lock the session: their menu, no F9

// A failed directory change ends the program with this code (a failure,
// not a success).
constexpr int CHDIR_EXIT = 1;

char command_buf[81];

// Where each thing sits on the menu screen, read by the drawing and by the
// clicks alike: moving one here moves both.
struct Place {
    int col, row;
};
constexpr int ENTRY_FIRST_ROW = 4, ENTRY_ROW_STEP = 2;  // entry lines 4, 6 ... 18
constexpr int ENTRY_COLUMN_COL[2] = {1, 44};            // where "A - " and "I - " start
constexpr int ENTRY_DESC_OFFSET = 4;                    // the description after "A - "
constexpr Place TITLE_AT = {25, 2};
constexpr Place UPDATE_HINT_AT = {1, 21};
constexpr Place RELOAD_HINT_AT = {44, 21};
constexpr Place RELOAD_HINT2_AT = {44, 22};
constexpr Place PATH_LABEL_AT = {1, 22};
constexpr Place PATH_AT = {6, 22};
constexpr Place PROMPT_AT = {0, 24};

constexpr Place entry_at(int k) {
    return {ENTRY_COLUMN_COL[entry_column(k)], ENTRY_FIRST_ROW + ENTRY_ROW_STEP * entry_line(k)};
}

const char* const PATH_ERASER = "                             ";
const char* const NO_HINT = "                                  ";
const char* const RELOAD_HINT = "Z - Reload Menu Configuration     ";
const char* const RELOAD_HINT2 = "    (Press after changing disks)  ";
const char* const PROMPT_LINE =
    "Press the letter for the selection.                            (ESC exits menu)";

[[noreturn]] void too_long(const char* what, int limit = DOS_PATH_MAX - 1) {
    dos_printf("\nQUARLO: %s is longer than %d characters\n", what, limit);
    dos_exit(1);
}

// A current directory as the drive reports it (without its leading "\")
// leaves room for that "\" in a path buffer.
constexpr int CURRENT_DIR_MAX = DOS_PATH_MAX - 2;

// "\" followed by the drive's current directory. One the buffer cannot
// hold is refused: any other directory would load another menu file.
void current_dir_of(int drive, char* out) {
    char cur[DOS_PATH_MAX];
    int got = dos_getcurdir(drive, cur, sizeof cur);
    if (got == DOS_TOO_LONG) too_long("the current directory", CURRENT_DIR_MAX);
    if (got != 0) cur[0] = '\0';
    if (std::snprintf(out, DOS_PATH_MAX, "\\%s", cur) >= DOS_PATH_MAX)
        too_long("the current directory", CURRENT_DIR_MAX);
}

// The drive letter is spelled out: a folder whose first name begins with
// ':' (\:X) would otherwise read as a drive.
void change_to(int drive, const char* dir) {
    dos_setdrive(drive);
    char path[DOS_PATH_MAX + 2];
    std::snprintf(path, sizeof path, "%c:%s", static_cast<char>('A' + drive), dir);
    if (dos_chdir(path) != 0) {
        dos_printf("CHDIR error:%s*", dir);
        dos_exit(CHDIR_EXIT);
    }
}

// The footer's maintenance hint; a locked session has no F9.
const char* update_hint() {
    return session_locked ? NO_HINT : menu_update_hint();
}

[[noreturn]] void locked_refusal(const char* what, const char* why) {
    dos_printf("\nQUARLO: locked session: %s%s\n", what, why);
    dos_exit(1);
}

// The menu file of a locked session, as resolved: refused unless only root
// can change it and the folders that hold it.
bool menu_file_trusted() {
    return !session_locked || dos_root_only(config_file) == 0;
}

// Splits the argument, once: its drive and folder become config_drive and
// config_dir (the drive's current folder when it names none), its name and
// extension land in `name` and `ext`.
void resolve_config_path(const char* argument, char* name, char* ext) {
    char drive[DOS_DRIVE_SIZE], dir[DOS_PATH_MAX];
    if (std::strlen(argument) >= DOS_PATH_MAX) too_long("the path");
    if (dos_fnsplit(argument, drive, dir, name, ext) != 0) too_long("the path");
    if (drive[0] != '\0') {
        config_drive = ascii_upper(drive[0]) - 'A';
    } else {
        config_drive = start_drive;
    }
    if (dir[0] != '\0') {
        std::snprintf(config_dir, sizeof config_dir, "%s", dir);
        size_t n = std::strlen(config_dir);
        if (n > 1) config_dir[n - 1] = '\0';
    } else {
        current_dir_of(config_drive, config_dir);
    }
}

// The path merged from the drive letter, config_dir, name and extension.
void merge_config_path(char* out, const char* name, const char* ext) {
    const char drive[DOS_DRIVE_SIZE] = {static_cast<char>('A' + config_drive), ':', '\0'};
    if (dos_fnmerge(out, DOS_PATH_MAX, drive, config_dir, name, ext) != 0) too_long("the path");
}

// A relative config_dir is joined to its drive's current directory at
// start-up: every pass of the loop changes into the same folder, and a
// reload opens the file the argument named, whatever is current then.
void make_config_dir_absolute() {
    if (config_dir[0] == '\\' || config_dir[0] == '/') return;
    char base[DOS_PATH_MAX], joined[DOS_PATH_MAX];
    current_dir_of(config_drive, base);
    bool root = base[1] == '\0';
    int len = std::snprintf(joined, sizeof joined, "%s%s%s", base, root ? "" : "\\", config_dir);
    if (len < 0 || len >= DOS_PATH_MAX) too_long("the path");
    std::memcpy(config_dir, joined, size_t(len) + 1);
}

}  // namespace

void draw_menu() {
    int year = 0, month = 0, day = 0;
    dos_getdate(&year, &month, &day);
    scr_clear();
    scr_set_attr(CGA_BROWN, CGA_BLUE, ATTR_INTENSE);
    dos_printf("%02d/%02d/%02d               Pelcor Quarlodeck", month, day, year);
    dos_puts("              Version 1.1");

    char text[COMMAND_SIZE + 1];
    config_text(menu_record.disk_title, TITLE_SIZE, text);
    scr_puts_at(text, TITLE_AT.col, TITLE_AT.row);
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        const Place at = entry_at(k);
        const char label[] = {static_cast<char>('A' + k), ' ', '-', '\0'};
        scr_puts_at(label, at.col, at.row);
        config_text(menu_record.entries[k].desc, DESC_SIZE, text);
        scr_puts_at(text, at.col + ENTRY_DESC_OFFSET, at.row);
    }
    scr_puts_at(update_hint(), UPDATE_HINT_AT.col, UPDATE_HINT_AT.row);
    scr_puts_at("PATH=", PATH_LABEL_AT.col, PATH_LABEL_AT.row);
    scr_puts_at(PATH_ERASER, PATH_AT.col, PATH_AT.row);
    // Only what fits before the second reload hint is shown, with DOS's
    // separator throughout, whichever the argument used.
    char path[RELOAD_HINT2_AT.col - PATH_AT.col + 1];
    size_t n = 0;
    for (; n < sizeof path - 1 && config_path[n] != '\0'; ++n)
        path[n] = config_path[n] == '/' ? '\\' : config_path[n];
    path[n] = '\0';
    scr_puts_at(path, PATH_AT.col, PATH_AT.row);
    scr_puts_at(RELOAD_HINT, RELOAD_HINT_AT.col, RELOAD_HINT_AT.row);
    scr_puts_at(RELOAD_HINT2, RELOAD_HINT2_AT.col, RELOAD_HINT2_AT.row);
    scr_puts_at(PROMPT_LINE, PROMPT_AT.col, PROMPT_AT.row);
}

namespace {

// Whether (col, row) falls on `text` drawn at `place`, blanks at both ends
// of the text left out.
bool within_text(const char* text, Place place, int col, int row) {
    int first = 0, end = int(std::strlen(text));
    while (first < end && text[first] == ' ') ++first;
    while (end > first && text[end - 1] == ' ') --end;
    return row == place.row && col >= place.col + first && col < place.col + end;
}

}  // namespace

int16_t menu_click_key(int col, int row) {
    constexpr int WIDTH = ENTRY_DESC_OFFSET + DESC_SIZE - 1;  // "A - " and the description
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        const Place at = entry_at(k);
        if (row == at.row && col >= at.col && col < at.col + WIDTH) return int16_t('A' + k);
    }
    if (within_text(update_hint(), UPDATE_HINT_AT, col, row)) return K_F9;
    if (within_text(RELOAD_HINT, RELOAD_HINT_AT, col, row)) return 'Z';
    // The prompt line ends with the Esc hint.
    const char* const esc = "(ESC exits menu)";
    const Place esc_at = {PROMPT_AT.col + int(std::strlen(PROMPT_LINE) - std::strlen(esc)),
                          PROMPT_AT.row};
    if (within_text(esc, esc_at, col, row)) return K_ESC;
    return 0;
}

namespace {

// The interpreter did not start: nothing ran, and the rest of the entry
// would fail alike. The reason stays on the screen until a key.
void report_not_started() {
    scr_clear();
    dos_printf("The command cannot be started:\n%s\n\nPress any key to return to the menu.",
               dos_last_error());
    kbd_getkey();
}

// The last command failed: its status below what it wrote, until a key.
void report_status(int status) {
    char note[96];
    std::snprintf(note, sizeof note,
                  "\nThe command ended with exit status %d. Press any key to return to the menu.",
                  status);
    dos_note_after_commands(note);
    kbd_getkey();
}

}  // namespace

int run_command(const char* command, size_t width) {
    scr_set_cursor(CURSOR_NORMAL);
    scr_clear();
    int status = 0;
    size_t len = 0;
    for (size_t i = 0;; ++i) {
        char c = i < width ? command[i] : '\0';
        if (c == '~' || c == '\0') {
            command_buf[len] = '\0';
            status = dos_run_comspec(command_buf);
            if (status < 0) {
                report_not_started();
                return status;
            }
            len = 0;
            if (c == '\0') break;
        } else if (len < sizeof command_buf - 1) {
            command_buf[len++] = c;
        }
    }
    if (status != 0 && dos_show_failed_status(status)) report_status(status);
    return status;
}

namespace {

// An entry's commands, recorded in the system log when the settings ask.
void run_entry(int letter) {
    const MenuEntry& e = menu_record.entries[letter - 'A'];
    char desc[DESC_SIZE + 1];
    config_text(e.desc, DESC_SIZE, desc);
    dos_log_start(letter, desc);
    int status = run_command(e.command, config_text_max(COMMAND_SIZE));
    dos_log_end(letter, desc, status);
}

}  // namespace

int menu_main(int argc, char** argv) {
    if (argc > 2) {
        dos_puts("\nUSAGE ERROR, Usage is\n QUARLO configfile\n");
        dos_exit(1);
    }
    // Esc and Y are the one way out: a break, typed now or pending, ends
    // nothing.
    break_as_key(1);
    start_drive = dos_getdrive();
    config_drive = start_drive;
    current_dir_of(start_drive, start_dir);
    std::snprintf(config_dir, sizeof config_dir, "%s", start_dir);

    // A locked session, and a login shell without an argument, show the
    // menu file the system settings name, as if it were the argument.
    const char* argument = argc == 2 ? argv[1] : nullptr;
    session_locked = dos_session_locked() != 0;
    static char session_menu[DOS_PATH_MAX];
    if (session_locked && argument != nullptr)
        locked_refusal("it shows the system's menu file, not ", argument);
    if (session_locked || (argument == nullptr && dos_login_shell(argv[0]))) {
        if (dos_session_menu(session_menu, sizeof session_menu) == 0)
            argument = session_menu;
        else if (session_locked)
            locked_refusal("", dos_last_error());
    }
    argument_given = argument != nullptr;

    char name[DOS_PATH_MAX] = "", ext[DOS_PATH_MAX] = "";
    if (argument_given) resolve_config_path(argument, name, ext);
    if (name[0] == '\0') {
        std::snprintf(name, sizeof name, "QUARLO");
        std::snprintf(ext, sizeof ext, ".CFG");
    }
    merge_config_path(config_path, name, ext);
    make_config_dir_absolute();
    merge_config_path(config_file, name, ext);
    if (!menu_file_trusted()) locked_refusal("menu file refused: ", dos_last_error());

    // Still in the starting directory: the merged form names the file.
    load_config(config_path, &menu_record);
    scr_detect();
    running = 1;
    while (running == 1) {
        if (argument_given) change_to(config_drive, config_dir);
        scr_hide_cursor();
        draw_menu();
        int key = ascii_upper(kbd_getkey_or_click(menu_click_key) & 0xFF);
        if (key >= 'A' && key <= 'P') {
            run_entry(key);
        } else if (key == 'Z') {
            // A menu file that has stopped being root's keeps the menu as it was.
            if (menu_file_trusted()) load_config(config_file, &menu_record);
        } else if (key == K_ESC) {
            confirm_exit();
        } else if (key == K_F9 && !session_locked) {
            menu_update();
        }
        change_to(start_drive, start_dir);
    }
    scr_clear();
    scr_set_cursor(CURSOR_NORMAL);
    return 0;
}
