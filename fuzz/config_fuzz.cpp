// The configuration record's three access operations against a model of the
// text-mode rules, on any file image and any previous record.
//
// Input: byte 0 holds up to three operations, two bits each from the low end
// (1 load_config, 2 load_config_for_update, 3 write_config, 0 ends; none at
// all means one load_config). Byte 1: bits 0-1 the kind of file (0 or 3 a
// file, 1 none, 2 a folder), bits 2-4 a limit on the file size while
// write_config runs (0 none, else 0, 700, 1400, 1504, 1505,
// 1506 or 3000 bytes). Byte 2: the previous
// record (0 zero, 1 zero with the marker, 2 the next 1505 bytes, 3 the same
// with the marker set). The rest is the file's bytes. A write that fails
// must end the program and leave the file byte for byte as it was.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "config/config.h"
#include "dos/dos.h"
#include "support.h"

namespace {

constexpr char CR = 13, LF = 10, CTRL_Z = 26;
constexpr size_t HEADER = 3;
constexpr char DOS_PATH[] = "C:\\QUARLO.CFG";

enum Kind { FILE_PRESENT, FILE_MISSING, FILE_FOLDER };

struct Model {
    Kind kind;
    long size_limit;  // -1: none
    std::string file;
    std::string record;
};

bool valid(const std::string& record) {
    return record[1503] == '@' && record[1504] == '\0';
}

// The read rule: 1505 bytes asked for at a time, CR dropped, ^Z ends the
// delivery, asked again only when every byte delivered was a CR.
void text_read(const std::string& file, std::string& record) {
    size_t pos = 0, stored = 0;
    for (;;) {
        std::string got = file.substr(std::min(pos, file.size()), CONFIG_SIZE);
        if (got.empty()) return;
        pos += got.size();
        bool only_cr = true;
        for (char c : got) {
            if (c == CR) continue;
            only_cr = false;
            if (c == CTRL_Z) break;
            record[stored++] = c;
        }
        if (!only_cr) return;
    }
}

// The write rule over the old file: LF as CR LF from the start, the rest of
// a longer file kept.
void text_write(std::string& file, const std::string& record) {
    std::string out;
    for (char c : record) {
        if (c == LF) out += CR;
        out += c;
    }
    if (file.size() < out.size()) file.resize(out.size());
    file.replace(0, out.size(), out);
}

// The image write_config puts out: a LF, CR or ^Z beyond a text (its NUL,
// or the field's last byte when it has none, and what follows) is written
// as a blank.
std::string storable(std::string record) {
    auto blank_rest = [&](size_t at, size_t width) {
        size_t len = 0;
        while (len < width - 1 && record[at + len] != '\0') ++len;
        for (size_t i = at + len; i < at + width; ++i)
            if (record[i] == LF || record[i] == CR || record[i] == CTRL_Z) record[i] = ' ';
    };
    for (size_t k = 0; k < 16; ++k) {
        blank_rest(92 * k, 31);
        blank_rest(92 * k + 31, 61);
    }
    blank_rest(1472, 31);
    return record;
}

// Applies one operation to the model; returns the exit code it must end
// with, or -1.
int model_op(int op, Model& m) {
    switch (op) {
        case 1:
            if (m.kind == FILE_PRESENT) text_read(m.file, m.record);
            return valid(m.record) ? -1 : 1;
        case 2:
            if (m.kind != FILE_PRESENT) return 1;
            text_read(m.file, m.record);
            return valid(m.record) ? -1 : 1;
        default: {
            if (m.kind != FILE_PRESENT) return 1;
            const std::string image = storable(m.record);
            // The write must read back as the same record, else nothing is written.
            std::string fresh;
            text_write(fresh, image);
            std::string back(CONFIG_SIZE, '\0');
            text_read(fresh, back);
            if (back != image) return 1;
            std::string written = m.file;
            text_write(written, image);
            const size_t out = CONFIG_SIZE + size_t(std::count(image.begin(), image.end(), LF));
            if (m.size_limit >= 0 && out > size_t(m.size_limit)) return 1;
            m.file = written;
            return -1;
        }
    }
}

const char* op_name(int op) {
    return op == 1 ? "load_config" : op == 2 ? "load_config_for_update" : "write_config";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return -1;
    fz::reset_machine();
    config_forget_loaded();
    const unsigned ops = data[0];
    const int kind_bits = data[1] & 3;
    const int limit_bits = (data[1] >> 2) & 7;
    const int prev = data[2] & 3;
    data += HEADER;
    size -= HEADER;

    Model m;
    m.kind = kind_bits == 1 ? FILE_MISSING : kind_bits == 2 ? FILE_FOLDER : FILE_PRESENT;
    static constexpr long LIMITS[8] = {-1, 0, 700, 1400, 1504, 1505, 1506, 3000};
    m.size_limit = LIMITS[limit_bits];
    m.record.assign(CONFIG_SIZE, '\0');
    if (prev >= 2) {
        size_t n = std::min(size, size_t(CONFIG_SIZE));
        m.record.replace(0, n, reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
    }
    if (prev == 1 || prev == 3) {
        m.record[1503] = '@';
        m.record[1504] = '\0';
    }
    m.file.assign(reinterpret_cast<const char*>(data), size);

    const std::string host = fz::drive_c() + "/QUARLO.CFG";
    fz::remove_all(host);
    if (m.kind == FILE_PRESENT) fz::write_file(host, m.file);
    if (m.kind == FILE_FOLDER) ::mkdir(host.c_str(), 0700);

    // The record lives alone on the heap, so that a write past it is caught.
    auto record = std::make_unique<MenuConfig>();
    std::memcpy(record.get(), m.record.data(), CONFIG_SIZE);

    for (int i = 0; i < 3; ++i) {
        int op = (ops >> (2 * i)) & 3;
        if (op == 0) {
            if (i > 0) break;
            op = 1;
        }
        const int expected = model_op(op, m);
        auto call = [&] {
            if (op == 1) load_config(DOS_PATH, record.get());
            if (op == 2 && load_config_for_update(DOS_PATH, record.get()) != CONFIG_OK) dos_exit(1);
            if (op == 3 && write_config(DOS_PATH, record.get(), 0) != CONFIG_OK) dos_exit(1);
        };
        // The size limit holds for the write alone; beyond it writes fail
        // with EFBIG instead of raising SIGXFSZ.
        struct rlimit old_limit {};
        const bool limited = op == 3 && m.size_limit >= 0;
        if (limited) {
            ::getrlimit(RLIMIT_FSIZE, &old_limit);
            struct rlimit lim = old_limit;
            lim.rlim_cur = rlim_t(m.size_limit);
            std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        const int code = fz::guarded(call);
        if (limited) ::setrlimit(RLIMIT_FSIZE, &old_limit);
        const std::string got(reinterpret_cast<const char*>(record.get()), CONFIG_SIZE);
        std::string where = std::string(op_name(op)) + " (operation " + std::to_string(i + 1) + ")";
        FZ_CHECK(code == expected, where + ": exit " + std::to_string(code) + ", expected " +
                                       std::to_string(expected));
        FZ_CHECK(got == m.record,
                 where + ": record\n got " + fz::show(got) + "\nwant " + fz::show(m.record));
        if (m.kind == FILE_PRESENT) {
            const std::string file = fz::read_file(host);
            FZ_CHECK(file == m.file, where + ": file, " + fz::difference(file, m.file));
        } else {
            FZ_CHECK(fz::exists(host) == (m.kind == FILE_FOLDER), where + ": the file appeared");
        }
        if (code >= 0) break;
    }
    return 0;
}
