// Help viewer: the topic index, the F1 handler and the chunked line reader.
#include "entry/help.h"

#include <climits>
#include <cstring>

#include "dos/textmode.h"
#include "screen/screen.h"
#include "window/window.h"

HelpTopic help_topics[HELP_MAX_TOPICS];
int16_t help_count = 0;
int16_t help_current = 0;
int help_file = -1;
char help_file_name[DOS_PATH_MAX] = "";
int16_t help_win_col = 0;
int16_t help_win_row = 0;
void (*help_missing_handler)() = nullptr;

namespace {

constexpr char CLOSING_TEXT[] = " F1 or ESC to return";
constexpr char END_MARK[] = "<end>";
constexpr int END_MARK_LEN = 5;

// Whether the next chunk begins a line of the file (the previous chunk ended
// with its line feed).
bool at_line_start = true;

// While the index is loaded: the bytes it may still read (-1: no bound).
long index_budget = -1;

// Every chunk counts as a line, so the piece after 79 characters of a long
// line can begin a topic too.
bool is_header(const char* line) {
    return line[0] == '<';
}

bool is_end_mark(const char* line) {
    return std::strncmp(line, END_MARK, END_MARK_LEN) == 0;
}

int16_t add_saturated(int16_t value, int add) {
    const int sum = value + add;
    return static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : sum);
}

void put_text(Window* win, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) win_putc(win, static_cast<unsigned char>(*p));
}

// Reads the rest of a line whose first chunk did not end with a line feed.
void skip_rest_of_line(char* buf) {
    while (!at_line_start && help_read_line(buf) > 0) {
    }
}

}  // namespace

int help_read_line(char* buf) {
    int n = 0;
    if (help_file >= 0 && index_budget != 0) {
        n = text_getline(buf, HELP_LINE_SIZE, help_file);
        // A NUL would cut the line short and lose its line feed.
        for (int i = 0; i < n; ++i) {
            if (buf[i] == '\0') buf[i] = ' ';
        }
    }
    if (index_budget > 0) index_budget = n < index_budget ? index_budget - n : 0;
    if (n == 0) {
        std::memcpy(buf, END_MARK, END_MARK_LEN + 1);
        at_line_start = true;
        return 0;
    }
    buf[n] = '\0';
    at_line_start = buf[n - 1] == '\n';
    return n;
}

void help_load(const char* name) {
    if (name == nullptr) name = "";
    if (std::strcmp(name, help_file_name) == 0) return;

    kbd_hot_handler = help_show;
    kbd_hot_key = K_F1;
    help_count = 0;
    if (help_file >= 0) {
        text_close(help_file);
        help_file = -1;
    }
    const size_t len = std::strlen(name);
    if (len >= sizeof help_file_name) {
        help_file_name[0] = '\0';  // no such file on this system; F1 finds nothing
        return;
    }
    std::memcpy(help_file_name, name, len + 1);

    const int handle = dos_open_shipped(name);
    help_file = text_attach(handle);
    if (help_file < 0) {
        if (handle >= 0) dos_close(handle);
        return;
    }
    at_line_start = true;
    index_budget = HELP_INDEX_MAX;

    char line[HELP_LINE_SIZE];
    int n = help_read_line(line);
    // Lines before the first header belong to no topic.
    while (n > 0 && !is_header(line)) n = help_read_line(line);

    while (help_count < HELP_MAX_TOPICS && n > 0 && !is_end_mark(line)) {
        HelpTopic& t = help_topics[help_count];
        // The name: the 8 characters after "<", up to the end of the line,
        // padded with blanks.
        int k = 0;
        for (; k < HELP_NAME_LEN && line[k + 1] != '\0' && line[k + 1] != '\n'; ++k) {
            t.name[k] = line[k + 1];
        }
        for (; k < HELP_NAME_LEN; ++k) t.name[k] = ' ';
        t.name[HELP_NAME_LEN] = '\0';
        skip_rest_of_line(line);  // anything after the name is ignored

        const long pos = text_tell(help_file);
        t.offset = static_cast<int32_t>(pos < 0 || pos > INT32_MAX ? -1 : pos);
        t.height = 3;
        t.width = HELP_MIN_WIDTH;

        for (;;) {
            n = help_read_line(line);
            if (n == 0 || is_header(line)) break;
            t.height = add_saturated(t.height, 1);
            if (n + 2 > t.width) t.width = static_cast<int16_t>(n + 2);
        }
        ++help_count;
    }
    index_budget = -1;
}

void help_select(const char* topic, int col, int row) {
    help_current = help_count;
    if (topic != nullptr) {
        for (int i = 0; i < help_count; ++i) {
            if (std::strncmp(help_topics[i].name, topic, HELP_NAME_LEN) == 0) {
                help_current = static_cast<int16_t>(i);
                break;
            }
        }
    }
    help_win_col = static_cast<int16_t>(col);
    help_win_row = static_cast<int16_t>(row);
}

void help_show() {
    if (help_file < 0) {
        if (help_missing_handler != nullptr) help_missing_handler();
        return;
    }
    if (help_count <= 0 || help_current < 0 || help_current >= help_count) return;
    const HelpTopic& t = help_topics[help_current];

    int16_t cur_col = 0;
    int16_t cur_row = 0;
    scr_getxy(&cur_col, &cur_row);
    scr_gotoxy(0, 25);  // below the visible screen

    Window* win = win_open(help_win_col, help_win_row, t.height, t.width);
    if (win == nullptr) {
        scr_gotoxy(cur_col, cur_row);
        return;
    }
    win_set_color(win, WA_ALL, CGA_GREY, CGA_BLACK, 0);

    // Every body line ends on its own row. Lines that would scroll out of a
    // window cut at the screen's height are read but not written: the
    // picture is the same.
    const int lines = t.height - 3;
    const int visible = win->height - 3;
    const int skip = lines > visible ? lines - visible : 0;
    if (t.offset >= 0 && text_seek(help_file, t.offset) == 0) {
        at_line_start = true;
        char line[HELP_LINE_SIZE];
        for (int i = 0; i < lines; ++i) {
            const int n = help_read_line(line);
            if (n == 0) break;  // the file has shrunk since it was indexed
            if (i < skip) continue;
            put_text(win, line);
            if (line[n - 1] != '\n') win_putc(win, '\n');
        }
    }
    put_text(win, CLOSING_TEXT);
    // Filled while hidden: each cell reaches the screen once.
    win_show(win);

    for (;;) {
        const int key = kbd_getkey();
        if (key == kbd_hot_key || key == K_ESC) break;
        dos_putc(7);
    }
    win_close(win);
    scr_gotoxy(cur_col, cur_row);
}
