// A small demonstration form with one field of every type letter.
#pragma once

#include <cstdint>

struct DemoData {
    char name[21];   // "A": upper-case text
    char note[31];   // "a": free text
    char amount[9];  // "C": amount, the last two positions are the decimals
    char date[7];    // "D": MMDDYY, shown as MM/DD/YY
    char code[6];    // "Z": number with leading zeros
    char count[5];   // "N": number, blank-filled
    char serial[5];  // display only
};

extern DemoData demo_data;

// Blanks every field and sets the display-only serial number.
void demo_form_reset();
// Opens the form window, runs the form once and closes the window; returns
// the key that ended the form, or 0 when the window could not be opened.
// The name may not be left blank; F1 in the count field fills in 1.
int16_t demo_form_run();
