// The slide-in label report: dialogue, options and the two label layouts.
#pragma once

// Reads standard input into `buffer` (limit characters and a NUL) up to the
// first line feed, the end of input, or the first character beyond `limit`;
// that character is consumed and not stored. Returns the count stored. When
// `ended_by` is given it receives the character that ended the answer
// ('\n', -1 at the end of input, or the consumed extra character).
int read_answer(char* buffer, int limit, int* ended_by = nullptr);

// Printer options and their sequences.
struct ReportOption {
    char letter;
    const char* pitch_on;
    int pitch_on_len;
    const char* pitch_off;
    int pitch_off_len;
    bool two_columns;
};

// The row of the option table for an upper-cased first character, or null.
const ReportOption* report_option(char letter);

// Writes the whole label for `option` to the text stream `stream`.
struct MenuConfig;
void report_write_label(int stream, const MenuConfig* record, const ReportOption* option);

// The program: banner, dialogue, load, print; never returns.
[[noreturn]] void report_main(int argc, char** argv);
