// The maintenance screen: the disk title and the sixteen entries of a menu
// configuration file are edited in a form, stored with F2 and written back to
// the file once, on Esc, when something was stored.
#pragma once

// How a visit ended.
constexpr int MAINT_DONE = 0;        // Esc, with what F2 stored written (if anything)
constexpr int MAINT_UNWRITTEN = 1;   // F10 after a write-back that did not go through
constexpr int MAINT_NOT_LOADED = 2;  // the file could not be loaded: see maint_load_failure

// One visit of the screen on the file at path. A write-back that does not
// go through keeps the screen open with its cause: Esc tries again, F10
// leaves without writing. A file changed since it was loaded is written over
// only when the user says so.
int maintenance(const char* path);
// Why the last visit could not load its file, as the message to show.
const char* maint_load_failure();
