#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_test.h"
#include "pc/machine.h"

// The linker sends every call of dos_exit (mangled _Z8dos_exiti) from the
// system's modules here, and __real_ to the original.
extern "C" [[noreturn]] void __real__Z8dos_exiti(int code);
extern "C" [[noreturn]] void __wrap__Z8dos_exiti(int code);

namespace fz {
namespace {

std::jmp_buf exit_jump;
bool exit_armed = false;
int exit_code = 0;

std::string root_dir;

bool fd_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

void remove_root() {
    if (!root_dir.empty()) remove_all(root_dir);
}

void make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) fail("cannot create", path);
}

// Power-on installs the machine's own handlers for the fatal signals; the
// fuzzer's and the sanitizers' must stay in charge so that crashes are kept.
void power_on_keeping_handlers() {
    const int sigs[] = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT, SIGSEGV,
                        SIGBUS,  SIGFPE, SIGABRT, SIGILL,  SIGPIPE};
    struct sigaction saved[sizeof sigs / sizeof sigs[0]];
    for (size_t i = 0; i < sizeof sigs / sizeof sigs[0]; ++i)
        sigaction(sigs[i], nullptr, &saved[i]);
    pc::use_settings(base_settings());
    pc::reset_for_test(false);
    for (size_t i = 0; i < sizeof sigs / sizeof sigs[0]; ++i)
        sigaction(sigs[i], &saved[i], nullptr);
}

void init() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarlofuzz.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fail("mkdtemp failed", tmpl);
    root_dir = tmpl;
    // Registered before the machine's exit handler, so it runs after it.
    std::atexit(remove_root);
    make_dir(drive_c());
    make_dir(drive_d());
    make_dir(state_dir());
    // Console output of the programs is of no interest and would flood the log.
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        ::dup2(null_fd, 1);
        ::close(null_fd);
    }
    power_on_keeping_handlers();
    dos_reset_for_test({{'C', drive_c()}, {'D', drive_d()}}, drive_c());
}

}  // namespace

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n==FUZZ CHECK FAILED== %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& root() {
    init();
    return root_dir;
}
std::string drive_c() {
    return root() + "/c";
}
std::string drive_d() {
    return root() + "/d";
}
std::string state_dir() {
    return root() + "/state";
}
std::string printer_file() {
    return root() + "/printer.out";
}

pc::Settings base_settings() {
    pc::Settings s;
    s.display = pc::DisplayKind::Headless;
    s.adapter = pc::Adapter::Colour;
    s.drives = {{'C', drive_c()}, {'D', drive_d()}};
    s.state_dir = state_dir();
    s.lpt1 = s.lpt2 = printer_file();
    s.lpt1_set = s.lpt2_set = true;
    s.fixed_year = 1990;
    s.fixed_month = 3;
    s.fixed_day = 7;
    return s;
}

void reset_machine() {
    init();
    pc::use_settings(base_settings());
    pc::reset_for_test(false);
    dos_reset_for_test({{'C', drive_c()}, {'D', drive_d()}}, drive_c());
    // A fatal end inside a load leaves its file handle open: close every
    // descriptor on a file of the private folder. Descriptors are handed out
    // lowest first, so those are among the lowest: scan until a run of free
    // ones. (Others, such as the sanitizers' symbolizer pipes, stay.)
    char link[DOS_PATH_MAX + 1];
    for (int fd = 3, free_run = 0; free_run < 8; ++fd) {
        if (!fd_open(fd)) {
            ++free_run;
            continue;
        }
        free_run = 0;
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = '\0';
        if (std::strncmp(link, root_dir.c_str(), root_dir.size()) == 0 &&
            (link[root_dir.size()] == '/' || link[root_dir.size()] == '\0'))
            ::close(fd);
    }
}

int guarded(void (*fn)(void*), void* arg) {
    init();
    volatile int code = -1;
    exit_armed = true;
    if (setjmp(exit_jump) == 0) {
        fn(arg);
    } else {
        code = exit_code;
    }
    exit_armed = false;
    return code;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) fail("cannot write", path);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void remove_all(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string valid_config() {
    std::string image(1505, '\0');
    image[1503] = '@';
    return image;
}

std::string show(std::string_view bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string difference(std::string_view got, std::string_view want) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const size_t from = at > 16 ? at - 16 : 0;
    return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) +
           ", first difference at " + std::to_string(at) + " (context from " +
           std::to_string(from) + ")\n got " + show(got.substr(std::min(from, got.size()), 48)) +
           "\nwant " + show(want.substr(std::min(from, want.size()), 48));
}

}  // namespace fz

void __wrap__Z8dos_exiti(int code) {
    if (!fz::exit_armed) __real__Z8dos_exiti(code);
    fz::exit_code = code;
    std::longjmp(fz::exit_jump, 1);
}
