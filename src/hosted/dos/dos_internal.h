// Shared state of the hosted DOS modules (not part of the public interface).
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Sets up the hosted DOS on first use: COMSPEC, the drive table, the exit
// flush. Every public entry point calls it.
void boot();
// Sets up the console alone (its flush before the display starts and at
// exit): writing to standard output needs no settings and no drives.
void console_start();

// Remembers the reason of the last failure for dos_last_error().
void set_error(std::string_view text);
void set_errno_error(std::string_view what, int err);

// Host path of a DOS path; false (and an error text) when the drive is not
// mapped. Components are looked up case-insensitively when the exact name
// is missing; ".." never climbs above the drive's root.
bool host_path(const char* path, std::string& out);
// Makes `host` (an absolute physical path) the current directory of the
// drive whose folder holds it, and that drive current: the current drive
// when it holds it, else the one with the deepest folder. False, and
// nothing changed, when no drive holds it.
bool enter_host_dir(const std::string& host);
// The DOS path ("C:\ETC\MENU.CFG") of the absolute host path `host`, on
// the drive with the deepest folder that holds it; false (and an error
// text) when no drive holds it.
bool dos_path_of_host(const std::string& host, std::string& out);
// The command interpreter COMSPEC names, as a host path: an absolute path,
// or a bare name found on PATH. False, with the reason (naming COMSPEC and
// its value) in `why`, when it names nothing that can run.
bool command_interpreter(std::string& path, std::string& why);
// A bare program name looked up on PATH, into `found`. Folders given relative
// to the current one are passed over: what runs must not depend on the
// folder a menu is in.
bool find_on_path(const std::string& name, std::string& found);
// Records that the entry started last ended with the terminal's hang-up
// and which signals its process group was sent (pc::end_own_group), when
// the system settings ask for a record of entries run.
void log_hangup(const std::string& signals);

// Host directory of the current drive's current directory.
std::string current_host_dir();
// The folder of the files an installed copy comes with: share/quarlodeck
// beside the program's bin folder (in the build tree, the build's copy of
// them); "" when the program cannot tell where it is.
std::string share_folder();

// Forgets the per-program state of files, streams and the console (tests).
void reset_files();
void reset_streams();
void reset_console();

}  // namespace dos
