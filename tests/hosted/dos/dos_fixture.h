// A fresh headless PC with temporary folders mapped as drives.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dos/dos.h"
#include "dos/dos_test.h"
#include "pc/machine.h"
#include "support/support.h"

class DosTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
    // Maps the drives (letter -> folder below root) and starts in `cwd`
    // (a folder below root, or "" for the host's own working directory).
    void map(const std::map<char, std::string>& drives, const std::string& cwd);
    std::string path(const std::string& rel) const { return root.path + "/" + rel; }
    void mkdirs(const std::string& rel) const;
    void put(const std::string& rel, const std::string& bytes) const {
        qt::write_file(path(rel), bytes);
    }
    std::string get(const std::string& rel) const { return qt::read_file(path(rel)); }

    qt::TempDir root;
};

// A display whose calls are counted; it shows nothing.
class CountingBackend : public pc::Backend {
   public:
    void start() override { ++starts; }
    void show(const pc::Screen&) override {}
    bool wait_keys(int) override { return false; }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    void beep() override { ++beeps; }
    bool owns_stdout() const override { return owns; }
    int colours() const override { return 16; }

    bool owns = true;
    int starts = 0, suspends = 0, resumes = 0, beeps = 0;
};

// Sends descriptor `fd` into a file for the lifetime of the object.
class Redirect {
   public:
    Redirect(int fd, const std::string& file, bool for_reading);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

   private:
    int fd_, saved_;
};
