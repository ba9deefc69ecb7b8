// The machine's own places: the system settings file and the system log.
// A test build links another copy of this file in its stead.
#include <syslog.h>

#include "pc/session.h"

namespace pc {

const char* system_settings_file() {
    return "/etc/quarlodeck/pc.ini";
}

void system_log(const std::string& line) {
    static bool opened = false;
    if (!opened) {
        ::openlog("quarlodeck", LOG_PID, LOG_USER);
        opened = true;
    }
    ::syslog(LOG_NOTICE, "%s", line.c_str());
}

int idle_minute_ms() {
    return 60000;
}

}  // namespace pc
