// The maintenance screen: the disk title and the sixteen entries of a menu
// configuration file are edited in a form, stored with F2 and written back to
// the file once, on Esc, when something was stored.
#pragma once

// One visit of the screen on the file at path; returns after Esc. A missing
// or invalid file, or one that cannot be written back, ends the program with
// exit code 1.
void maintenance(const char* path);
