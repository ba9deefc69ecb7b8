// Hosted DOS as the system's programs see it: drives and directories, path
// split and merge, files, text streams, the console, the date and program
// execution. C-level calls, no exceptions; results follow the DOS library
// conventions (0 or a handle on success, -1 on failure).
#pragma once

#include <cstddef>
#include <cstdint>

// Upper case of an ASCII letter; any other character is returned unchanged.
constexpr int ascii_upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// --- drives and directories ---------------------------------------------------
constexpr int DOS_PATH_MAX = 260;  // host-side path buffers; 66 is the DOS limit

int dos_getdrive();            // current drive, 0 = A
void dos_setdrive(int drive);  // an unmapped drive changes nothing
// Current directory of `drive` (0 = A; -1 = current drive) without drive
// letter and without leading backslash, DOS style ("WORK\SUB", "" at the
// root). Returns 0, -1 when the drive is unmapped, or DOS_TOO_LONG when it
// does not fit `size` (a host directory can be longer than DOS allows);
// on failure `buf` holds "".
constexpr int DOS_TOO_LONG = -2;
int dos_getcurdir(int drive, char* buf, size_t size);
// Changes the current directory of the drive named in `path` (or of the
// current drive). Returns 0, or -1 when the directory does not exist.
int dos_chdir(const char* path);

// Splits `path` into drive ("A:"), directory (up to and including the last
// separator), name and extension (from the last dot after the directory);
// any part may be empty. Host names are not held to 8.3: the buffers are
// DOS_DRIVE_SIZE and DOS_PATH_MAX bytes, and a part that does not fit makes
// the call return -1 (nothing is cut silently). Leading blanks are skipped.
constexpr size_t DOS_DRIVE_SIZE = 3;
int dos_fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);
// Whether `path` names the printer device: PRN in any case, with or without
// its colon.
bool dos_is_printer_name(const char* path);
// Merges drive, directory, name and extension into `out` of `size` bytes,
// adding the ":" after a drive, the "\" after a directory and the "." before
// an extension where they are missing (null parts are empty); -1 when it
// does not fit (then `out` holds "").
int dos_fnmerge(char* out, size_t size, const char* drive, const char* dir, const char* name,
                const char* ext);

// Host path a DOS path maps to (for messages and tests); -1 if unmapped or
// when it does not fit `size`.
int dos_host_path(const char* path, char* out, size_t size);
// Why the last failing call failed (unmapped drive, part too long, printer
// destination, ...), for messages; "" when nothing is known.
const char* dos_last_error();
// DOS error codes of file calls, as INT 21h gives them. A full disk shows
// as a write of fewer bytes than asked, with no code of its own.
constexpr int DOS_E_NO_FILE = 2;           // no such file (or not a file)
constexpr int DOS_E_NO_PATH = 3;           // no such folder
constexpr int DOS_E_DENIED = 5;            // read-only, or no permission
constexpr int DOS_E_WRITE_PROTECT = 19;    // write-protected disk, read-only file system
constexpr int DOS_E_GENERAL_FAILURE = 31;  // the disk failed: a read or write error
constexpr int DOS_E_DISK_FULL = 39;
// The code of the last file call that failed since the previous call of
// this, then 0 again; 0 when none failed or the cause has no code.
int dos_take_error();

// --- files --------------------------------------------------------------------
// Files opened for reading are regular files only; a device is opened for
// writing only. Nothing is ever created or truncated.
constexpr int DOS_READ = 0;       // read only
constexpr int DOS_WRITE = 1;      // write only: devices ("prn" and the like)
constexpr int DOS_READWRITE = 2;  // read and write
constexpr int DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2;

int dos_open(const char* path, int mode);  // handle, or -1
// Opens for reading `name`, a bare file name the programs come with
// (QUAREDT.HLP): in the current directory, else, where the platform keeps an
// installed copy of such files and the current directory has none, that
// copy. Handle, or -1 (the reason is the current directory's).
int dos_open_shipped(const char* name);
long dos_read(int handle, void* buf, size_t count);         // bytes, 0 at end, -1 error
long dos_write(int handle, const void* buf, size_t count);  // bytes, -1 error
long dos_seek(int handle, long offset, int whence);         // new position, -1 error
int dos_close(int handle);                                  // 0, or -1 when data was lost
int dos_commit(int handle);             // forces written data onto the disk: 0, or -1
int dos_chsize(int handle, long size);  // sets the file's length: 0, or -1
// Which file an open handle reaches, to tell whether a path still names the
// file opened earlier. Returns 0, or -1 when the platform cannot tell.
struct DosFileId {
    uint64_t volume, file;
};
int dos_file_id(int handle, DosFileId* id);
// Makes a new file beside the file `path` names, for what could not be
// written there; never a file that exists. Returns a handle for writing,
// with the new file's name in `name` (size bytes), or -1.
int dos_create_beside(const char* path, char* name, size_t size);
// Rewriting a file whole. Where the platform can, the new bytes go into a
// new file beside the open file `handle` (which `path` names), and that file
// takes the old one's name, mode, owner and group only once it is complete
// and on the disk: the file then holds the old bytes or the new ones
// whatever fails. Returns the handle to write the new bytes into, from its
// start, with room made for `size` of them; -1 when the file is to be
// rewritten in place through `handle` instead (always on DOS; a file with
// other names; a folder that cannot take a new file).
int dos_replace_begin(const char* path, int handle, long size);
// Ends a replacement. With `keep` 1, the bytes of `handle` past those
// written follow them, the new file is committed and takes the name; with
// 0, or when any step fails, the new file is removed and the old one stays.
// The replacement handle is closed either way. Returns 0, or -1 with the
// cause for dos_take_error.
int dos_replace_end(int replacement, int handle, int keep);

// --- console ------------------------------------------------------------------
// Standard output. While the screen is on the terminal these bytes become
// BIOS teletype output at the cursor; otherwise they go to descriptor 1.
void dos_putc(int ch);
void dos_puts(const char* text);  // no line end added
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dos_write_stdout(const char* bytes, size_t count);
// Standard input as a text stream (CR dropped, ^Z ends): next byte, -1 at end.
int dos_getchar();
// Writes out console bytes still buffered for descriptor 1. The machine calls
// it before every key wait; dos calls it before a child runs and at exit.
void dos_flush();
// Ends the program: flushes the console, gives the terminal back.
[[noreturn]] void dos_exit(int code);
// Whether DOS has asked the user something on the screen (Abort, Retry,
// Fail after a critical error) since the previous call: whatever the
// program had drawn is to be painted anew.
bool dos_asked_on_screen();

// --- messages the platform adds ------------------------------------------------
// True for the platform's own way of asking a program for help: "/?" on DOS;
// none on the hosted PC, where such an argument can be a path.
bool dos_help_switch(const char* arg);
// The menu file `path` could not be opened. Where the platform has a
// standard error apart from the screen and no file is there, a line on it
// at the end of the program says so and how to make one; nothing on DOS.
void dos_note_missing_menu(const char* path);
// A line for the user once the program has ended, formatted (no line end):
// on standard error after the screen is given back, and in the system log,
// where the platform has them.
void dos_note_at_end(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- date, environment, programs ------------------------------------------------
void dos_getdate(int* year, int* month, int* day);  // local date, year in full
// The DOS calendar runs from 1980 to 2099, where every fourth year is a leap
// year (2000 too): a two-digit year needs no century to tell.
constexpr bool dos_leap_year(int year) {
    return year % 4 == 0;
}
const char* dos_getenv(const char* name);  // null when unset
// Runs `command` through the interpreter named by COMSPEC with "/c" and
// waits. Returns the interpreter's exit status, or -1 when COMSPEC is unset
// or the interpreter cannot be started (dos_last_error names the
// interpreter and says why).
int dos_run_comspec(const char* command);
// Whether the user is shown that the last command of an entry ended with
// `status` (not 0) before the menu comes back: the hosted PC does so for an
// exit status that is not a signal's, unless its settings turn it off; DOS
// never does.
bool dos_show_failed_status(int status);
// Writes `text` where the user reads what the commands wrote: below their
// output, which stays (LF ends a line).
void dos_note_after_commands(const char* text);

// --- the session ----------------------------------------------------------------
// What the system settings say of this run. A platform without them (DOS)
// has no locked session, no login shell and no log.
// 1 when the session is locked: the menu file is the system's, F9 does nothing.
int dos_session_locked();
// 1 when `argv0` marks a login shell.
int dos_login_shell(const char* argv0);
// The menu file the system settings name, as a DOS path in `out`: 0, or -1
// when they name none or no drive holds it (then dos_last_error says which).
int dos_session_menu(char* out, size_t size);
// 0 when no one but root can change the file `path` names, nor the folders
// that hold it; -1 otherwise, with the reason in dos_last_error.
int dos_root_only(const char* path);
// Records that the user starts entry `letter` with its description, and
// then how it ended (the last command's status, -1 when it could not start),
// when the system settings ask for a record of entries run.
void dos_log_start(int letter, const char* desc);
void dos_log_end(int letter, const char* desc, int status);
