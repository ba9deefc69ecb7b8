// The kept BIOS data area printer table: the state file reader on any file,
// and the write-back that follows a change.
//
// Input: byte 0 selects what stands at the state file's place (0-5 a file
// of the rest of the input, 6 nothing, 7 a folder) and whether the table is
// then changed and written back (bit 3); bytes 1-4 are the new LPT1 and LPT2
// words. The rest is the file; every byte 01h in it stands for this boot's
// identifier, so that files of this boot can be made.
//
// Power-on must take the words of a file that is exactly
//     lpt1=XXXX\nlpt2=XXXX\nboot=<this boot>\n   (hexadecimal digits)
// and the power-on table 378h / 278h from anything else. A changed table is
// written back as such a file, read back the same at the next power-on, and
// leaves no temporary file behind.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/bda_state.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "support.h"

namespace {

std::string this_boot() {
    std::string raw = fz::read_file("/proc/sys/kernel/random/boot_id");
    std::string id;
    for (char c : raw.substr(0, 64)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') break;
        id += c;
    }
    return id.empty() ? "unknown" : id;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The words of a state file of this boot, or false.
bool model(const std::string& file, const std::string& boot, uint16_t& lpt1, uint16_t& lpt2) {
    if (file.size() > 128) return false;
    const std::string want_tail = "boot=" + boot + "\n";
    if (file.size() != 20 + want_tail.size()) return false;
    uint16_t w[2];
    for (int i = 0; i < 2; ++i) {
        const std::string head = i == 0 ? "lpt1=" : "lpt2=";
        const std::string part = file.substr(size_t(i) * 10, 10);
        if (part.compare(0, 5, head) != 0 || part[9] != '\n') return false;
        unsigned v = 0;
        for (int d = 5; d < 9; ++d) {
            const int x = hex(part[size_t(d)]);
            if (x < 0) return false;
            v = v << 4 | unsigned(x);
        }
        w[i] = static_cast<uint16_t>(v);
    }
    if (file.compare(20, std::string::npos, want_tail) != 0) return false;
    lpt1 = w[0];
    lpt2 = w[1];
    return true;
}

std::string format(uint16_t lpt1, uint16_t lpt2, const std::string& boot) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "lpt1=%04X\nlpt2=%04X\n", lpt1, lpt2);
    return buf + ("boot=" + boot + "\n");
}

std::string words(uint16_t a, uint16_t b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X/%04X", a, b);
    return buf;
}

bool temp_files_left(const std::string& dir) {
    bool left = false;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("printers.tmp", 0) == 0) left = true;
        closedir(d);
    }
    return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return -1;
    static const std::string boot = this_boot();
    fz::root();
    const int place = data[0] & 7;
    const bool change = (data[0] & 8) != 0;
    const uint16_t new1 = static_cast<uint16_t>(data[1] << 8 | data[2]);
    const uint16_t new2 = static_cast<uint16_t>(data[3] << 8 | data[4]);
    std::string file;
    for (size_t i = 5; i < size; ++i) {
        if (data[i] == 1)
            file += boot;
        else
            file += static_cast<char>(data[i]);
    }

    const std::string dir = fz::state_dir();
    const std::string path = dir + "/printers";
    fz::remove_all(path);
    if (place <= 5) fz::write_file(path, file);
    if (place == 7) ::mkdir(path.c_str(), 0700);

    uint16_t want1 = 0x378, want2 = 0x278;
    if (place <= 5) model(file, boot, want1, want2);
    pc::bda_state_load();
    const uint16_t got1 = peek(0x40, 8), got2 = peek(0x40, 0xA);
    FZ_CHECK(got1 == want1 && got2 == want2, "power-on took " + words(got1, got2) + " from '" +
                                                 fz::show(file) + "', want " + words(want1, want2));
    FZ_CHECK(peek(0x40, 0xC) == 0, "LPT3 word");

    if (change && place != 7) {
        poke(0x40, 8, new1);
        poke(0x40, 0xA, new2);
        pc::bda_state_save_if_changed();
        const std::string kept = fz::read_file(path);
        uint16_t k1 = 0, k2 = 0;
        if (new1 != got1 || new2 != got2) {
            FZ_CHECK(model(kept, boot, k1, k2) && k1 == new1 && k2 == new2,
                     "kept '" + fz::show(kept) + "' for " + words(new1, new2));
            FZ_CHECK(kept == format(new1, new2, boot) || kept == file,
                     "kept file '" + fz::show(kept) + "'");
        } else {
            FZ_CHECK(kept == (place <= 5 ? file : std::string()), "an unchanged table was written");
        }
        FZ_CHECK(!temp_files_left(dir), "a temporary file was left behind");
        // The next power-on takes the words written.
        poke(0x40, 8, 0);
        poke(0x40, 0xA, 0);
        pc::bda_state_load();
        FZ_CHECK(
            peek(0x40, 8) == new1 && peek(0x40, 0xA) == new2,
            "read back " + words(peek(0x40, 8), peek(0x40, 0xA)) + " for " + words(new1, new2));
    }
    return 0;
}
