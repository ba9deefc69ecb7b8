/*
 * Gives each DOS test a freshly reset PC with drives mapped to folders below its own temporary
 * root, and lets a test divert a descriptor into a file. SetUp maps C to the root itself; a test
 * calls map again to replace that mapping.
 */
#include "dos_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

void DosTest::SetUp() {
    qt::reset_pc();
    setenv("COMSPEC", "/bin/sh", 1);
    map({{'C', ""}}, "");
}

void DosTest::TearDown() {
    dos_reset_for_test({}, "");
    qt::reset_pc();
}

void DosTest::map(const std::map<char, std::string>& drives, const std::string& cwd) {
    std::map<char, std::string> host;
    for (const auto& [letter, rel] : drives) {
        // An absolute host folder is taken as it stands and is not created.
        if (!rel.empty() && rel[0] == '/') {
            host[letter] = rel;
            continue;
        }
        mkdirs(rel);
        host[letter] = path(rel);
    }
    dos_reset_for_test(host, cwd.empty() ? std::string() : path(cwd));
}

void DosTest::mkdirs(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
}

Redirect::Redirect(int fd, const std::string& file, bool for_reading) : fd_(fd) {
    // Flushes stdio first, so that text buffered earlier still goes to the old target; the
    // destructor does the same for the file.
    std::fflush(nullptr);
    saved_ = dup(fd);
    int f = for_reading ? open(file.c_str(), O_RDONLY)
                        : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(f, fd);
    close(f);
}

Redirect::~Redirect() {
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
}
