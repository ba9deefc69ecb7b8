// Drives, current directories and the mapping of DOS paths onto host paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/dos_internal.h"
#include "dos/dos_test.h"
#include "pc/machine.h"
#include "pc/settings.h"

namespace dos {
namespace {

// Maps DOS paths onto host folders and keeps the current drive, each drive's current directory and
// the last error. boot() fills the drive table once; after that, paths go through resolve(), which
// picks a drive, joins the path to that drive's current directory, applies the dots and finds the
// host names. The reverse direction, from a host path to a drive, goes through relative_parts()
// and deepest_drive_of(). Both directions compare plain text, so roots and host paths must be in
// physical form, without links. Nothing here calls chdir: the current directories live in the
// table alone.
constexpr int DRIVES = 26;
constexpr int DRIVE_C = 2;

struct Drive {
    bool mapped = false;
    std::string root;              // host directory, no trailing '/' (except "/")
    std::vector<std::string> cwd;  // current directory, host names as found
};

std::array<Drive, DRIVES> drive_table;
int current_drive = DRIVE_C;
std::string last_error;
int error_code = 0;  // of the last failed file call, for dos_take_error

// Both slashes separate, so a path written in host style resolves as well.
bool is_sep(char c) {
    return c == '\\' || c == '/';
}

char upper(char c) {
    return static_cast<char>(ascii_upper(c));
}

// Folds ASCII letters alone; other bytes must be equal.
bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The check for a trailing '/' matters for the root "/": joining "etc" gives "/etc", not "//etc".
std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Drive number of a leading "X:", or -1.
int drive_prefix(const char* path) {
    // The tests run in this order so that an empty string is never read past its terminator.
    if (!path || !path[0] || path[1] != ':') return -1;
    char c = upper(path[0]);
    if (c < 'A' || c > 'Z') return -2;  // "1:" and the like name no drive
    // 'A' gives 0 and 'd' gives 3, the index into drive_table.
    return c - 'A';
}

// Appends to `parts` without clearing it, which lets resolve() put a relative path after the
// current directory. A run of separators counts as one, so no empty component arises.
void split_parts(std::string_view text, std::vector<std::string>& parts) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_sep(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_sep(text[i])) ++i;
        if (i > start) parts.emplace_back(text.substr(start, i - start));
    }
}

// Applies "." and ".." to the component list; ".." stops at the root.
std::vector<std::string> normalise(const std::vector<std::string>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            // Works on the text alone, before any lookup: "NOSUCH\..\ETC" becomes "ETC" even when
            // NOSUCH does not exist, and "..\..\ETC" from the root is still "ETC".
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(p);
    }
    return out;
}

struct Resolved {
    int drive = -1;
    std::vector<std::string> parts;  // names as found on the host where they exist
    std::string host;
    bool exists = false;  // every component was found
};

// Name in `dir` matching `name` ignoring case; the smallest such name so
// that the choice does not depend on the directory's order.
bool find_nocase(const std::string& dir, const std::string& name, std::string& found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (same_name_nocase(n, name) && (!any || n < found)) {
            // Copied because the entry's name may be overwritten by the next readdir.
            found = std::string(n);
            any = true;
        }
    }
    closedir(d);
    return any;
}

// Succeeds for paths that do not exist, with `exists` false, so that a file about to be created
// gets a host path too. Fails only for a null path, a bad drive letter or a drive that is not
// mapped.
bool resolve(const char* path, Resolved& r) {
    if (!path) {
        set_error("no path");
        return false;
    }
    int drive = drive_prefix(path);
    if (drive == -2) {
        set_error(std::string("invalid drive in ") + path);
        return false;
    }
    const char* rest = path;
    if (drive >= 0)
        rest += 2;
    else
        drive = current_drive;
    if (drive < 0 || drive >= DRIVES || !drive_table[drive].mapped) {
        set_error(std::string("drive ") + char('A' + (drive < 0 ? 0 : drive)) + ": is not mapped");
        return false;
    }
    const Drive& d = drive_table[drive];
    std::vector<std::string> parts;
    // Without a leading separator the path starts in that drive's own directory: "D:MENU.CFG" uses
    // D's even while C is current. "" and "D:" alone give the directory itself.
    if (!is_sep(rest[0])) parts = d.cwd;
    split_parts(rest, parts);
    parts = normalise(parts);

    r.drive = drive;
    r.host = d.root;
    r.exists = true;
    r.parts.clear();
    // A path that exists as written needs no look at each folder on the way.
    if (!parts.empty()) {
        std::string exact = d.root;
        for (const auto& p : parts) exact = join(exact, p);
        struct stat st;
        // lstat rather than stat: a link whose target is gone still counts as an existing name.
        if (lstat(exact.c_str(), &st) == 0) {
            r.host = std::move(exact);
            r.parts = std::move(parts);
            return true;
        }
    }
    // The slow way, one folder at a time. With root "/srv/c" holding "etc/Menu.cfg", the path
    // "\ETC\MENU.CFG" becomes "/srv/c/etc/Menu.cfg". After the first component that matches
    // nothing, the rest are taken as written, since there is no folder left to look in.
    for (const auto& p : parts) {
        std::string name = p;
        if (r.exists) {
            struct stat st;
            std::string exact = join(r.host, name);
            if (lstat(exact.c_str(), &st) != 0) {
                std::string other;
                if (find_nocase(r.host, name, other))
                    name = other;
                else
                    r.exists = false;
            }
        }
        r.host = join(r.host, name);
        r.parts.push_back(name);
    }
    return true;
}

bool is_directory(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Brings a folder into the form relative_parts() compares: links resolved, no trailing '/' except
// for "/" itself. An empty name means "/", and a folder that cannot be resolved keeps its given
// spelling.
std::string canonical_root(const std::string& dir) {
    std::string root = dir.empty() ? std::string("/") : dir;
    char buf[PATH_MAX];
    if (realpath(root.c_str(), buf)) root = buf;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The components of `host` below `root`, when `root` holds it (both
// absolute, without trailing '/'); false and `parts` untouched otherwise.
bool relative_parts(const std::string& root, const std::string& host,
                    std::vector<std::string>& parts) {
    std::string_view rel;
    if (root == "/") {
        if (host.empty() || host[0] != '/') return false;
        rel = std::string_view(host).substr(1);
    } else if (host == root) {
        // The root itself: true with no components.
        rel = {};
    } else if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
               host[root.size()] == '/') {
        // The '/' required after the root keeps "/srv/cd" from counting as a folder inside
        // "/srv/c".
        rel = std::string_view(host).substr(root.size() + 1);
    } else {
        return false;
    }
    parts.clear();
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string_view::npos) j = rel.size();
        if (j > i) parts.emplace_back(rel.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

// The drive with the deepest folder that holds the host path `host`, and
// the folders below that drive's root into `parts`; -1 when none holds it.
int deepest_drive_of(const std::string& host, std::vector<std::string>& parts) {
    int best = -1;
    for (int i = 0; i < DRIVES; ++i) {
        std::vector<std::string> p;
        const Drive& d = drive_table[i];
        if (!d.mapped || !relative_parts(d.root, host, p)) continue;
        // Strictly longer, so of two drives with the same root the lower letter wins. With C on
        // "/" and D on "/srv/d", the path "/srv/d/x" belongs to D.
        if (best < 0 || d.root.size() > drive_table[best].root.size()) {
            best = i;
            parts = std::move(p);
        }
    }
    return best;
}

// Rebuilds the whole table, dropping earlier directories. `host_cwd` must be physical, or empty to
// leave each drive at its root.
void setup_drives(const std::map<char, std::string>& drives, const std::string& host_cwd) {
    for (auto& d : drive_table) d = Drive{};
    if (drives.empty()) {
        drive_table[DRIVE_C].mapped = true;
        drive_table[DRIVE_C].root = "/";
    }
    for (const auto& [letter, dir] : drives) {
        char c = upper(letter);
        // Keys that are not letters are skipped. If both 'C' and 'c' are given, 'c' comes later in
        // the map and its folder stays.
        if (c < 'A' || c > 'Z') continue;
        drive_table[c - 'A'].mapped = true;
        drive_table[c - 'A'].root = canonical_root(dir);
    }
    current_drive = DRIVE_C;
    if (!drive_table[DRIVE_C].mapped) {
        for (int i = 0; i < DRIVES; ++i)
            if (drive_table[i].mapped) {
                current_drive = i;
                break;
            }
    }
    // Every drive whose root holds the host's working directory starts there.
    for (auto& d : drive_table)
        if (d.mapped && !host_cwd.empty()) relative_parts(d.root, host_cwd, d.cwd);
}

std::string host_cwd() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return buf.data();
        // The buffer doubles while getcwd finds it too small, and the loop gives up once it has
        // passed 1 MiB. The empty result then leaves the drives at their roots.
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}

bool booted = false;

bool copy_out(std::string_view text, char* out, size_t size) {
    if (!out || size == 0) return false;
    // The terminator needs room as well: "ETC" takes a size of 4. Text that does not fit leaves an
    // empty string rather than a cut path, which could name another folder.
    if (text.size() + 1 > size) {
        out[0] = '\0';
        return false;
    }
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace

void boot() {
    if (booted) return;
    // Set before the work, so that an entry point reached during the setup returns here instead of
    // starting it again.
    booted = true;
    pc::power_on();
    console_start();
    // A locked session runs its commands through the system's interpreter
    // whatever the environment says; the children see it as COMSPEC too.
    const pc::Settings& s = pc::settings();
    const char* interpreter = s.interpreter.empty() ? "/bin/sh" : s.interpreter.c_str();
    // Outside a locked session a COMSPEC already present is kept, even an empty one, which
    // command_interpreter() then reports.
    if (s.locked || !std::getenv("COMSPEC")) setenv("COMSPEC", interpreter, 1);
    setup_drives(pc::settings().drives, host_cwd());
}

// Sets the text alone; the code for dos_take_error() keeps its value.
void set_error(std::string_view text) {
    last_error = text;
}

// Sets both the text, as "what: reason", and the DOS code. `err` is passed in rather than read
// from errno, which building the message could change.
void set_errno_error(std::string_view what, int err) {
    last_error = std::string(what) + ": " + std::strerror(err);
    switch (err) {
        case ENOENT:
        case EISDIR:  // a folder is no file to open
            error_code = DOS_E_NO_FILE;
            break;
        case ENOTDIR:
            error_code = DOS_E_NO_PATH;
            break;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            error_code = DOS_E_DENIED;
            break;
        case EROFS:
            error_code = DOS_E_WRITE_PROTECT;
            break;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            error_code = DOS_E_DISK_FULL;
            break;
        default:
            error_code = DOS_E_GENERAL_FAILURE;
            break;
    }
}

bool host_path(const char* path, std::string& out) {
    Resolved r;
    if (!resolve(path, r)) return false;
    out = std::move(r.host);
    return true;
}

bool enter_host_dir(const std::string& host) {
    std::vector<std::string> parts;
    const Drive& current = drive_table[current_drive];
    // The current drive is tried first, so with C on "/" and D on "/srv/d", entering "/srv/d"
    // while C is current stays on C as "\srv\d".
    const int best = current.mapped && relative_parts(current.root, host, parts)
                         ? current_drive
                         : deepest_drive_of(host, parts);
    if (best < 0) return false;
    current_drive = best;
    drive_table[best].cwd = std::move(parts);
    return true;
}

bool dos_path_of_host(const std::string& host, std::string& out) {
    char real[PATH_MAX];
    // Roots are stored with links resolved, so the path must be too. One that does not resolve,
    // such as a missing file, is compared as given.
    const std::string path = realpath(host.c_str(), real) ? std::string(real) : host;
    std::vector<std::string> parts;
    const int best = deepest_drive_of(path, parts);
    if (best < 0) {
        set_error(path + " is on no drive");
        return false;
    }
    out = std::string(1, char('A' + best)) + ":";
    for (const auto& p : parts) out += "\\" + p;
    // The root needs its backslash: "C:" alone would mean the current directory of C.
    if (parts.empty()) out += '\\';
    return true;
}

std::string current_host_dir() {
    const Drive& d = drive_table[current_drive];
    std::string out = d.root;
    for (const auto& p : d.cwd) out = join(out, p);
    return out;
}

}  // namespace dos

using namespace dos;

int dos_getdrive() {
    boot();
    return current_drive;
}

void dos_setdrive(int drive) {
    boot();
    // An invalid or unmapped drive is ignored without an error; a caller can check with
    // dos_getdrive().
    if (drive >= 0 && drive < DRIVES && drive_table[drive].mapped) current_drive = drive;
}

// Gives the directory without drive letter or leading backslash, so a drive at its root yields ""
// and 0. Drive -1 means the current one.
int dos_getcurdir(int drive, char* buf, size_t size) {
    boot();
    if (buf && size > 0) buf[0] = '\0';
    if (drive == -1) drive = current_drive;
    if (drive < 0 || drive >= DRIVES || !drive_table[drive].mapped) return -1;
    std::string text;
    for (const auto& p : drive_table[drive].cwd) {
        if (!text.empty()) text += '\\';
        text += p;
    }
    return copy_out(text, buf, size) ? 0 : DOS_TOO_LONG;
}

int dos_chdir(const char* path) {
    boot();
    if (!path || !path[0]) return -1;
    Resolved r;
    if (!resolve(path, r)) return -1;
    if (!r.exists || !is_directory(r.host)) {
        set_error(std::string("no directory ") + path);
        return -1;
    }
    // Changes the directory of the drive the path names, not the current drive: "D:\GAMES" leaves
    // C current. The names stored are those found on the host, so later paths take the exact
    // lookup.
    drive_table[r.drive].cwd = std::move(r.parts);
    return 0;
}

int dos_host_path(const char* path, char* out, size_t size) {
    boot();
    if (out && size > 0) out[0] = '\0';
    std::string host;
    if (!host_path(path, host)) return -1;
    if (!copy_out(host, out, size)) {
        set_error("host path too long: " + host);
        return -1;
    }
    return 0;
}

void dos_set_error(const char* text) {
    set_error(text);
}

const char* dos_last_error() {
    // The pointer goes into the shared string, so it holds only until the next error is set.
    return last_error.c_str();
}

int dos_take_error() {
    // Reading clears the code, so one failure is reported once.
    return std::exchange(error_code, 0);
}

void dos_reset_for_test(const std::map<char, std::string>& drives, const std::string& cwd_host) {
    // Must come first: a boot() run later would replace the test's drives with those from the
    // settings.
    boot();
    // An empty folder is passed on as empty, because canonical_root() would turn it into "/".
    setup_drives(drives, cwd_host.empty() ? std::string() : canonical_root(cwd_host));
    last_error.clear();
    error_code = 0;
    reset_streams();
    reset_files();
    reset_console();
}
