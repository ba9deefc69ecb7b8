// The machine's places for the login tests' builds of the menu: a system
// settings file and a log under the build tree, so that no test touches
// the machine's own.
#include <fcntl.h>
#include <unistd.h>

#include "pc/hostio.h"
#include "pc/session.h"

namespace pc {

const char* system_settings_file() {
    return QUARLO_TEST_SYSTEM_DIR "/pc.ini";
}

// One line a record, appended to a file the test made for it.
void system_log(const std::string& line) {
    const int fd = ::open(QUARLO_TEST_SYSTEM_DIR "/log/records", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = line + "\n";
    write_all(fd, text.data(), text.size());
    ::close(fd);
}

// A tenth of a second: an idle limit of minutes is seen in a test.
int idle_minute_ms() {
    return 100;
}

}  // namespace pc
