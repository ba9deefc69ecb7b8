// QUARLO's path resolution with any argument: the whole start-up of the menu
// program (resolve_config_path, the merge, the load, the directory changes
// of the loop) up to the exit question, and the DOS path calls it rests on
// (dos_fnsplit, dos_fnmerge, dos_host_path) with any arguments and buffers
// of exactly the sizes they are told.
//
// Input: byte 0 selects what runs (bit 0: menu_main, bit 1: the path calls);
// bytes 1-2 the buffer sizes for dos_fnmerge and dos_host_path; the rest is
// the argument (cut at its first NUL; the bytes after it are the parts
// handed to dos_fnmerge, separated by NULs).
//
// Drive C holds QUARLO.CFG, MENUS\quarlo.cfg (valid), MENUS\BAD.CFG (invalid)
// and a deep folder; drive D a valid D.CFG; each valid file has its own
// title. The menu must load the file its argument names (QUARLO.CFG in the
// folder named when the argument has no file name) when that is a valid
// file, and end with exit code 1 when there is no such file or its path
// (also with a relative folder made absolute) is too long. A host path
// must stay inside its drive's folder, and split and merge must give the
// path back.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "menu/menu.h"
#include "pc/machine.h"
#include "support.h"

namespace {

constexpr size_t TITLE_AT = 1472;

std::string titled(const std::string& title) {
    std::string image = fz::valid_config();
    image.replace(TITLE_AT, title.size(), title);
    return image;
}

void make_tree() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string c = fz::drive_c(), d = fz::drive_d();
    fz::write_file(c + "/QUARLO.CFG", titled("root"));
    ::mkdir((c + "/MENUS").c_str(), 0700);
    fz::write_file(c + "/MENUS/quarlo.cfg", titled("menus"));
    fz::write_file(c + "/MENUS/BAD.CFG", std::string(1505, 'x'));
    std::string deep = c;
    for (int i = 0; i < 6; ++i) {
        deep += "/a_rather_long_folder_name_number_" + std::to_string(i);
        ::mkdir(deep.c_str(), 0700);
    }
    fz::write_file(deep + "/QUARLO.CFG", titled("deep"));
    fz::write_file(d + "/D.CFG", titled("drive d"));
}

// What the argument names: its parts merged, with QUARLO.CFG when it has no
// file name. Returns the host file's bytes in `file` (empty when there is
// none), whether the folder it names (which the menu makes current)
// exists and whether the path the menu merges fits its buffer; false when
// the argument names no host path at all.
bool named_file(const std::string& argument, std::string& file, bool& folder, bool& fits) {
    auto drive = std::make_unique<char[]>(DOS_DRIVE_SIZE);
    auto dir = std::make_unique<char[]>(DOS_PATH_MAX);
    auto name = std::make_unique<char[]>(DOS_PATH_MAX);
    auto ext = std::make_unique<char[]>(DOS_PATH_MAX);
    if (dos_fnsplit(argument.c_str(), drive.get(), dir.get(), name.get(), ext.get()) != 0)
        return false;
    std::string path = std::string(drive.get()) + dir.get();
    path += name[0] ? std::string(name.get()) + ext.get() : std::string("QUARLO.CFG");
    char host[DOS_PATH_MAX * 4];
    if (dos_host_path(path.c_str(), host, sizeof host) != 0) return false;
    struct stat st {};
    file = ::stat(host, &st) == 0 && S_ISREG(st.st_mode) ? fz::read_file(host) : "";
    // The folder, as the menu keeps it: without its last separator.
    std::string where = dir.get();
    if (where.size() > 1) where.pop_back();
    // Merged as drive letter, ':', the folder ("\" when none is given, at
    // the root), a separator unless it ends in one, the name: as the
    // argument gives it, and with a relative folder joined to its drive's
    // current directory. The menu refuses the file when either is too long.
    const std::string kept = where.empty() ? "\\" : where;
    const size_t tail = name[0] ? std::strlen(name.get()) + std::strlen(ext.get()) : 10;
    auto merged_fits = [&](const std::string& folder) {
        const bool ends_in_sep = folder.back() == '\\' || folder.back() == '/';
        return 2 + folder.size() + (ends_in_sep ? 0 : 1) + tail < size_t(DOS_PATH_MAX);
    };
    fits = merged_fits(kept);
    if (kept[0] != '\\' && kept[0] != '/') {
        const char letter = drive[0] >= 'a' && drive[0] <= 'z' ? char(drive[0] - 32) : drive[0];
        char cur[DOS_PATH_MAX];
        const int got = dos_getcurdir(drive[0] ? letter - 'A' : dos_getdrive(), cur, sizeof cur);
        const std::string absolute = std::string("\\") + cur + (cur[0] ? "\\" : "") + kept;
        fits = fits && got == 0 && merged_fits(absolute);
    }
    folder = where.empty() ||
             (dos_host_path((std::string(drive.get()) + where).c_str(), host, sizeof host) == 0 &&
              ::stat(host, &st) == 0 && S_ISDIR(st.st_mode));
    return true;
}

// A copy of `text` in a heap block of exactly its size.
std::unique_ptr<char[]> exact(const std::string& text) {
    auto p = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(p.get(), text.c_str(), text.size() + 1);
    return p;
}

void run_menu(const std::string& argument) {
    std::string file;
    bool folder = false, fits = false;
    const bool known = argument.size() < DOS_PATH_MAX && named_file(argument, file, folder, fits);
    // A program starts with an all-zero record.
    std::memset(static_cast<void*>(&menu_record), 0, sizeof menu_record);
    pc::push_key(0x011B);  // Esc: the exit question
    pc::push_key(0x1579);  // y
    auto arg = exact(argument);
    char program[] = "QUARLO";
    char* argv[] = {program, arg.get(), nullptr};
    int result = 0;
    auto call = [&] { result = menu_main(2, argv); };
    const int code = fz::guarded(call);
    FZ_CHECK(code == -1 || code == 1, "exit code " + std::to_string(code));
    if (code == -1) {
        FZ_CHECK(result == 0, "menu_main returned " + std::to_string(result));
        FZ_CHECK(running == 0, "menu left running");
        FZ_CHECK(std::strlen(config_path) < sizeof config_path, "config_path");
        FZ_CHECK(menu_record.marker[0] == '@', "the menu ran on an invalid record");
    }
    if (!known) return;
    const bool valid = file.size() == 1505 && file[1503] == '@' && file[1504] == '\0';
    const std::string what = "'" + fz::show(argument) + "'";
    if (file.empty()) FZ_CHECK(code == 1, what + " names no file, yet the menu ran");
    if (!fits) FZ_CHECK(code == 1, what + ": a merged path too long for its buffer was used");
    if (!valid || !folder || !fits) return;
    FZ_CHECK(code == -1,
             what + " names a valid file, yet the menu ended with " + std::to_string(code));
    const std::string title(menu_record.disk_title);
    FZ_CHECK(title == file.substr(TITLE_AT, title.size()) && file[TITLE_AT + title.size()] == '\0',
             what + " loaded the file titled '" + title + "'");
}

void check_split_merge(const std::string& path, const std::vector<std::string>& parts,
                       size_t merge_size) {
    std::string trimmed = path;
    while (!trimmed.empty() && (trimmed[0] == ' ' || trimmed[0] == '\t')) trimmed.erase(0, 1);

    auto drive = std::make_unique<char[]>(DOS_DRIVE_SIZE);
    auto dir = std::make_unique<char[]>(DOS_PATH_MAX);
    auto name = std::make_unique<char[]>(DOS_PATH_MAX);
    auto ext = std::make_unique<char[]>(DOS_PATH_MAX);
    auto in = exact(path);
    const int split = dos_fnsplit(in.get(), drive.get(), dir.get(), name.get(), ext.get());
    if (split == 0) {
        const std::string joined = std::string(drive.get()) + dir.get() + name.get() + ext.get();
        FZ_CHECK(joined == trimmed,
                 "split of '" + fz::show(path) + "' gave '" + fz::show(joined) + "'");
        // Merged again into a buffer of the merge size, or of just enough.
        for (size_t size : {merge_size, trimmed.size() + 1}) {
            auto out = std::make_unique<char[]>(size ? size : 1);
            const int merged =
                dos_fnmerge(out.get(), size, drive.get(), dir.get(), name.get(), ext.get());
            if (size > trimmed.size()) {
                FZ_CHECK(merged == 0 && trimmed == out.get(), "merge of the parts of '" +
                                                                  fz::show(path) + "' gave '" +
                                                                  fz::show(out.get()) + "'");
            } else {
                FZ_CHECK(merged == -1 && (size == 0 || out[0] == '\0'), "merge did not refuse");
            }
        }
    } else {
        FZ_CHECK(split == -1, "dos_fnsplit gave " + std::to_string(split));
        FZ_CHECK(!drive[0] && !dir[0] && !name[0] && !ext[0], "a refused split left parts");
    }
    // Split into null parts, and with a null path.
    dos_fnsplit(in.get(), nullptr, nullptr, nullptr, nullptr);
    FZ_CHECK(dos_fnsplit(nullptr, drive.get(), dir.get(), name.get(), ext.get()) == 0, "null path");

    // Any four parts (null when absent), into a buffer of the merge size.
    std::vector<std::unique_ptr<char[]>> held;
    const char* p[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        held.push_back(exact(parts[i]));
        p[i] = held.back().get();
    }
    auto out = std::make_unique<char[]>(merge_size ? merge_size : 1);
    const int merged = dos_fnmerge(out.get(), merge_size, p[0], p[1], p[2], p[3]);
    if (merged == 0) FZ_CHECK(std::strlen(out.get()) < merge_size, "merge overran its size");
}

void check_host_path(const std::string& path, size_t size) {
    auto in = exact(path);
    auto out = std::make_unique<char[]>(size ? size : 1);
    if (dos_host_path(in.get(), out.get(), size) != 0) return;
    const std::string host = out.get();
    FZ_CHECK(host.size() < size, "host path overran its buffer");
    const std::string c = fz::drive_c(), d = fz::drive_d();
    auto inside = [&](const std::string& root) {
        return host == root || host.compare(0, root.size() + 1, root + "/") == 0;
    };
    FZ_CHECK(inside(c) || inside(d), "'" + fz::show(path) + "' maps outside its drive: " + host);
    for (size_t at = 0; (at = host.find("/..", at)) != std::string::npos; ++at)
        FZ_CHECK(at + 3 < host.size() && host[at + 3] != '/', "'..' in host path " + host);
    dos_host_path(in.get(), nullptr, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return -1;
    fz::reset_machine();
    make_tree();
    const int what = data[0] & 3;
    const size_t merge_size = data[1] * 2u;
    const size_t host_size = data[2] * 2u;
    const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string argument = rest.substr(0, rest.find('\0'));
    std::vector<std::string> parts;
    for (size_t at = argument.size() + 1; at <= rest.size();) {
        size_t end = rest.find('\0', at);
        if (end == std::string::npos) end = rest.size();
        parts.push_back(rest.substr(at, end - at));
        at = end + 1;
    }

    if (what != 2) run_menu(argument);
    if (what != 1) {
        check_split_merge(argument, parts, merge_size);
        check_host_path(argument, host_size);
    }
    return 0;
}
