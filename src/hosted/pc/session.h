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
// above it belong to root and are writable by no one else (a folder
// writable by all but sticky keeps root's entries in it). The program's own
// user must not be able to write the file either.
std::string root_only_reason(const std::string& path);

// The line recorded when an entry starts (no status) and when it has ended
// (the last command's exit status, -1 when it could not start): the user,
// the entry's letter and its description with control, quote, backslash and
// non-ASCII bytes as \xNN.
std::string run_record(std::string_view user, char letter, std::string_view desc,
                       std::optional<int> status);

// Places of the machine's own (system_files.cpp; a test build links its own
// copy): the system settings file, and the system log that takes a record.
const char* system_settings_file();
void system_log(const std::string& line);

}  // namespace pc
