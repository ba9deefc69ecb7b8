// The session calls of hosted DOS, over the hosted PC's session and settings.
#include "pc/session.h"

#include <csignal>
#include <string>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "pc/settings.h"

using namespace dos;

int dos_session_locked() {
    boot();
    return pc::settings().locked ? 1 : 0;
}

int dos_login_shell(const char* argv0) {
    return pc::login_shell(argv0) ? 1 : 0;
}

// Empties `out` before anything can fail, so a caller that ignores the -1 still finds a terminated
// string unless `out` is null or `size` is 0.
int dos_session_menu(char* out, size_t size) {
    boot();
    if (out && size > 0) out[0] = '\0';
    const std::string& host = pc::settings().session_menu;
    if (host.empty()) {
        set_error(std::string("the system settings (") + pc::system_settings_file() +
                  ") name no menu file");
        return -1;
    }
    std::string path;
    if (!dos_path_of_host(host, path)) return -1;
    // The terminator needs a byte too: a path of 12 characters fits a `size` of 13, not 12. A
    // longer one is refused, never cut short.
    if (!out || path.size() + 1 > size) {
        set_error("the menu file's path is too long: " + path);
        return -1;
    }
    // `copy` writes no terminator, hence the next line.
    path.copy(out, path.size());
    out[path.size()] = '\0';
    return 0;
}

int dos_root_only(const char* path) {
    boot();
    std::string host;
    if (!host_path(path, host)) return -1;
    const std::string why = pc::root_only_reason(host, false);
    if (why.empty()) return 0;
    set_error(why);
    return -1;
}

namespace {

// The entry started and not yet ended, for a hang-up's record.
int running_letter = 0;
std::string running_desc;

// An empty `status` marks a start and a set one an end, even when it is 0.
void log_run(int letter, const char* desc, std::optional<int> status) {
    boot();
    running_letter = status ? 0 : letter;
    running_desc = desc ? desc : "";
    if (!pc::settings().log_runs) return;
    pc::system_log(pc::run_record(pc::user_name(), char(letter), desc ? desc : "", status));
}

}  // namespace

// A nonzero `running_letter` means log_run has already called boot(), so this doesn't. The status
// recorded is 128 + 1 = 129 for SIGHUP. Clearing the letter keeps a second call from logging the
// same entry again.
void dos::log_hangup(const std::string& signals) {
    if (running_letter == 0 || !pc::settings().log_runs) return;
    std::string line =
        pc::run_record(pc::user_name(), char(running_letter), running_desc, 128 + SIGHUP) +
        ": the terminal hung up";
    if (!signals.empty()) line += "; the command's process group got " + signals;
    running_letter = 0;
    pc::system_log(line);
}

void dos_log_start(int letter, const char* desc) {
    log_run(letter, desc, std::nullopt);
}

void dos_log_end(int letter, const char* desc, int status) {
    log_run(letter, desc, status);
}
