// The session as the host sees it: who runs the program, whether it was
// started as a login shell, files only root may change, and the record of
// entries run. The system settings (pc/settings.h) say what is locked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc {

// True when argv[0] marks a login shell (it begins with '-').
bool login_shell(const char* argv0);

// The name of the user the program runs as, else the user number.
std::string user_name();

// Why `path` could be changed by someone other than root, or "" when it
// cannot: after links, the file is a regular file and it and every folder
// above it belong to root and are writable by no one else. With
// `sticky_ok`, a folder writable by all but sticky passes (it keeps root's
// entries in it, which is enough for a file read once); without, it does
// not (others could add files beside the menu, where its commands run).
// The program's own user must not be able to write the file either.
std::string root_only_reason(const std::string& path, bool sticky_ok);

// The line recorded when an entry starts (no status) and when it has ended
// (the last command's exit status, -1 when it could not start): the user,
// the entry's letter and its description with control, quote, backslash and
// non-ASCII bytes as \xNN.
std::string run_record(std::string_view user, char letter, std::string_view desc,
                       std::optional<int> status);

// Ends the other processes of this program's process group that it may
// signal (its commands and theirs), after its terminal hung up: SIGHUP,
// then SIGTERM and SIGKILL to those left after short bounded waits. The
// program itself ignores the first two. Returns the signals that were
// needed ("SIGHUP", "SIGHUP, SIGTERM", ...), "" when none was left.
std::string end_own_group();

// Places of the machine's own (system_files.cpp; a test build links its own
// copy): the system settings file, the system log that takes a record, and
// the clock of the idle limit.
const char* system_settings_file();
void system_log(const std::string& line);
// The length in milliseconds of a minute of [session] idle: 60000 (the
// login tests' build takes less).
int idle_minute_ms();

}  // namespace pc
