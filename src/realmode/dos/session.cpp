// The session on DOS: nothing is locked, no program is a login shell and
// nothing is logged.
#include "dos/dos.h"
#include "dos/dos_error.h"

int dos_session_locked() {
    return 0;
}

int dos_login_shell(const char*) {
    return 0;
}

int dos_session_menu(char* out, size_t size) {
    if (out && size > 0) out[0] = '\0';
    dos_set_error("no system settings");
    return -1;
}

int dos_root_only(const char*) {
    dos_set_error("files on DOS have no owner");
    return -1;
}

void dos_log_start(int, const char*) {}

void dos_log_end(int, const char*, int) {}
