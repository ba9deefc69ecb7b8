// Machine settings: the system settings file (/etc/quarlodeck/pc.ini, only
// root may change it), then the user's: an INI file named by QUARLO_PC, else
// $XDG_CONFIG_HOME/quarlodeck/pc.ini (~/.config when unset), else defaults.
// A locked session reads the system settings alone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>

namespace pc {

enum class Adapter { Auto, Colour, Mono };
enum class DisplayKind { Terminal, Headless };

struct Settings {
    std::string source;  // the file read, empty for built-in defaults
    Adapter adapter = Adapter::Auto;
    DisplayKind display = DisplayKind::Terminal;
    std::map<char, std::string> drives;  // 'A'..'Z' -> host directory
    // [printers]: destinations of the printers at ports 378h and 278h.
    bool lpt1_set = false, lpt2_set = false;
    std::string lpt1, lpt2;
    // [state]: where the BIOS data area is kept between programs.
    std::string state_dir;
    // [headless]: key script and screen dump for tests and scripting.
    std::string keys;
    std::string screen_file;
    // [mouse]: clicks in the menu (enabled = yes|no).
    bool mouse = true;
    // [commands]: a failed command's status is shown until a key
    // (wait-on-failure = yes|no).
    bool wait_on_failure = true;
    // [clock]: a fixed date YYYY-MM-DD instead of the host's (tests).
    int fixed_year = 0, fixed_month = 0, fixed_day = 0;
    // [session], from the system settings only. `locked` holds for every
    // user but root: the user's settings, QUARLO_PC and COMSPEC are not
    // used, the menu file is session_menu, F9 does nothing. session_menu is
    // also a login shell's menu; `interpreter` runs the commands of a locked
    // session (and of others without COMSPEC); log_runs records each entry
    // run in the system log.
    bool locked = false;
    std::string session_menu, interpreter;
    bool log_runs = false;
    // idle: a locked session ends after this many minutes without a key
    // (0: never).
    int idle_minutes = 0;
};

// Parses INI text over what `out` holds. On error returns false and sets
// `error` to a message that names `name` and the line. [session] is taken
// only from the system settings (`system`).
bool parse_settings(std::string_view text, const std::string& name, Settings& out,
                    std::string& error, bool system = false);

// The settings in force, loaded on first use. A bad file ends the program
// with a message on standard error naming the file and line (exit code 1).
const Settings& settings();

// Replaces the settings in force (tests).
void use_settings(const Settings& settings);

// Whether a settings file of status `st` may be used by user `uid`: owned by
// that user or by root (by root alone when `root_only`, as a system-wide file
// must be) and writable by no one else. Otherwise false, `why` the reason.
bool settings_file_trusted(const struct stat& st, uid_t uid, bool root_only, std::string& why);

// Path of the user's settings file that would be read (may not exist).
std::string settings_path();

// Reads the system settings file `path` (when there is one) and then, unless
// they lock the session for this user, the user's. A file that cannot be
// read or is refused ends the program with a message (exit code 1); the
// system file is refused unless only root can change it.
Settings load_settings(const std::string& system_path);

}  // namespace pc
