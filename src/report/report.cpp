#include "report/report.h"

#include <cstring>

#include "config/config.h"
#include "dos/dos.h"
#include "dos/textmode.h"

namespace {

// A path typed or given: up to the host's path size. A longer one is refused,
// never cut.
constexpr int PATH_LIMIT = DOS_PATH_MAX - 1;
// How much of an option argument the invalid-option message shows.
constexpr int OPTION_SHOWN = 40;
constexpr int OPTION_LIMIT = 1;

constexpr char DEFAULT_PATH[] = "QUARLO.CFG";
constexpr char DEFAULT_OPTION[] = "E";

constexpr int LABEL_WIDTH = 53;
constexpr int BOX_INSIDE = LABEL_WIDTH - 2;
constexpr int TWO_COLUMN_BLANK_LINES = 20;
constexpr int ONE_COLUMN_BLANK_LINES = 12;
constexpr int HALF = ENTRY_COLUMN_LENGTH;  // entries in each of the two columns

constexpr char SI = 0x0F;
constexpr char DC2 = 0x12;
constexpr char FORM_FEED = 0x0C;
constexpr char PCL_PITCH_16_6[] = "\x1b(s16.6H";
constexpr char PCL_PITCH_10[] = "\x1b(s10H";

// The lengths are stored because &SI and &DC2 point at single characters with no NUL after them;
// sizeof less 1 leaves out the NUL that ends each PCL string.
constexpr ReportOption OPTIONS[] = {
    {'E', &SI, 1, &DC2, 1, true},
    {'L', PCL_PITCH_16_6, sizeof PCL_PITCH_16_6 - 1, PCL_PITCH_10, sizeof PCL_PITCH_10 - 1, true},
    {'N', "", 0, "", 0, false},
};

MenuConfig record;
char typed_path[PATH_LIMIT + 1];
char typed_option[OPTION_LIMIT + 1];

// The cast keeps bytes 80h to FFh positive; with a signed char, FFh would reach text_putc as -1.
void put_bytes(int stream, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) text_putc(static_cast<unsigned char>(bytes[i]), stream);
}

void put_repeat(int stream, char ch, int count) {
    for (int i = 0; i < count; i++) text_putc(ch, stream);
}

// A text of the record, up to its NUL and never past its field.
void put_field(int stream, const char* field, size_t width) {
    put_bytes(stream, field, config_text_len(field, width));
}

void put_border(int stream) {
    put_repeat(stream, '-', LABEL_WIDTH);
    text_putc('\n', stream);
}

void put_blank_line(int stream) {
    text_putc('|', stream);
    put_repeat(stream, ' ', BOX_INSIDE);
    text_putc('|', stream);
    text_putc('\n', stream);
}

void put_letter(int stream, int entry, const char* after) {
    text_putc('A' + entry, stream);
    text_puts(after, stream);
}

void put_desc(int stream, const MenuConfig* config, int entry) {
    put_field(stream, config->entries[entry].desc, DESC_SIZE);
}

void refuse_long_path() {
    dos_printf("\n\n Config file path too long (more than %d characters)\n", PATH_LIMIT);
    dos_exit(1);
}

void ask_option(const char** option) {
    dos_puts(" E - Epson/IBMPRO  L - HP Laser  N - Non Compressed print\n\n");
    dos_puts("Option [E]:");
    read_answer(typed_option, OPTION_LIMIT);
    dos_puts("\n");
    *option = typed_option;
}

// Why the label did not all reach the printer, in a few words.
const char* unprinted_cause() {
    switch (dos_take_error()) {
        case 0:  // fewer bytes than asked: DOS's word for a full disk
        case DOS_E_DISK_FULL:
            return "disk is full";
        case DOS_E_WRITE_PROTECT:
            return "disk is write-protected";
        case DOS_E_DENIED:
            return "access denied";
        default:
            return "write error";
    }
}

}  // namespace

int read_answer(char* buffer, int limit, int* ended_by) {
    int count = 0;
    int ch;
    for (;;) {
        ch = dos_getchar();
        // The limit is tested only after a character has been read, so an answer of exactly
        // `limit` characters still takes its line feed. With limit 1, "L" and Enter gives "L"; for
        // "LX" the X is taken and dropped, and the line feed stays unread.
        if (ch == -1 || ch == '\n' || count >= limit) break;
        buffer[count++] = static_cast<char>(ch);
    }
    buffer[count] = '\0';
    if (ended_by) *ended_by = ch;
    return count;
}

const ReportOption* report_option(char letter) {
    for (const ReportOption& option : OPTIONS) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

void report_write_label(int stream, const MenuConfig* config, const ReportOption* option) {
    put_border(stream);

    text_putc('|', stream);
    // The texts are not padded, so the right bar falls in column 53 for a title of 30 characters:
    // 1 + 10 + 30 + 11 + 1.
    put_repeat(stream, ' ', 10);
    put_field(stream, config->disk_title, TITLE_SIZE);
    put_repeat(stream, ' ', 11);
    text_putc('|', stream);
    text_putc('\n', stream);

    put_blank_line(stream);

    int blank_lines;
    if (option->two_columns) {
        for (int k = 0; k < HALF; k++) {
            text_putc('|', stream);
            put_repeat(stream, ' ', 4);
            // Bars and margins stay at normal pitch, so pitch_off must come before the closing
            // spaces. With 30-character descriptions the compressed stretch is 3 + 30 + 6 + 3 + 30
            // = 72 characters, about 43 columns of the box at 16.6 per inch.
            put_bytes(stream, option->pitch_on, static_cast<size_t>(option->pitch_on_len));
            put_letter(stream, k, "- ");
            put_desc(stream, config, k);
            put_repeat(stream, ' ', 6);
            put_letter(stream, k + HALF, "- ");
            put_desc(stream, config, k + HALF);
            put_bytes(stream, option->pitch_off, static_cast<size_t>(option->pitch_off_len));
            put_repeat(stream, ' ', 5);
            text_putc('|', stream);
            text_putc('\n', stream);
        }
        blank_lines = TWO_COLUMN_BLANK_LINES;
    } else {
        for (int k = 0; k < ENTRY_COUNT; k++) {
            text_putc('|', stream);
            put_repeat(stream, ' ', 10);
            put_letter(stream, k, " -");
            put_desc(stream, config, k);
            put_repeat(stream, ' ', 8);
            text_putc('|', stream);
            text_putc('\n', stream);
        }
        blank_lines = ONE_COLUMN_BLANK_LINES;
    }

    // Both layouts come to 32 lines: 4 of borders, title and spacer, then 8 + 20 with two columns
    // or 16 + 12 with one.
    for (int i = 0; i < blank_lines; i++) put_blank_line(stream);
    put_border(stream);
    text_putc(FORM_FEED, stream);
}

void report_main(int argc, char** argv) {
    dos_puts("\n PELCOR Computer Systems.  QUARLO diskette slide-in report.\n");
    dos_puts(" Version 1.0\n\n");

    int args = argc - 1;
    if (args >= 3) {
        dos_puts(" USAGE ERROR - QUARLBL {config_file} {option}\n");
        dos_exit(1);
    }

    const char* path = typed_path;
    const char* option = DEFAULT_OPTION;
    if (args == 0) {
        dos_puts("Config file path and name [QUARLO.CFG]:");
        int ended_by = 0;
        read_answer(typed_path, PATH_LIMIT, &ended_by);
        if (ended_by != '\n' && ended_by != -1) refuse_long_path();
        dos_puts("\n");
        ask_option(&option);
    } else {
        if (strlen(argv[1]) > static_cast<size_t>(PATH_LIMIT)) refuse_long_path();
        path = argv[1];
        if (args == 1) {
            dos_puts("\n");
            ask_option(&option);
        } else {
            option = argv[2];
        }
    }

    if (path[0] == '\0') path = DEFAULT_PATH;
    load_config(path, &record);

    if (option[0] == '\0') option = DEFAULT_OPTION;
    const ReportOption* chosen = report_option(static_cast<char>(ascii_upper(option[0])));
    if (!chosen) {
        char shown[OPTION_SHOWN + 1];
        int n = 0;
        for (; n < OPTION_SHOWN && option[n] != '\0'; n++)
            shown[n] = static_cast<char>(ascii_upper(option[n]));
        shown[n] = '\0';
        dos_puts("\n\n");
        dos_puts(shown);
        dos_puts(" Invalid Option\n");
        dos_exit(1);
    }

    int printer = text_open("prn", DOS_WRITE);
    if (printer < 0) {
        dos_puts("\n\n Printer open error\n");
        dos_exit(1);
    }
    dos_take_error();
    report_write_label(printer, &record, chosen);
    if (text_close(printer) == 0) dos_exit(0);
    dos_printf("\n\n Label not complete: %s\n", unprinted_cause());
    dos_exit(255);
}
