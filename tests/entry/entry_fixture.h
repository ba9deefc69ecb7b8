// Shared fixture of the data-entry and help tests: a fresh headless PC whose
// keys come one at a time from a script, with screen snapshots taken while
// the program waits for a key and every beep counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_test.h"
#include "entry/form.h"
#include "entry/help.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "support/support.h"
#include "window/window.h"

namespace et {

// Keys are handed over only when the program waits for one, so a <Snap> in
// the script records the screen at that moment. An exhausted script is a
// test failure; Esc keys are given then so that every loop ends.
class ScriptBackend : public pc::Backend {
   public:
    void start() override {}
    void show(const pc::Screen&) override {}
    bool wait_keys(int timeout_ms) override {
        if (timeout_ms == 0) return false;
        while (!script.empty() && script.front() == pc::KEY_SNAP) {
            script.pop_front();
            snaps.push_back(qt::screen());
        }
        if (script.empty()) {
            exhausted = true;
            if (++extra_escapes > 1000) std::abort();  // something ignores Esc
            pc::push_key(0x011B);
            return true;
        }
        pc::push_key(script.front());
        script.pop_front();
        return true;
    }
    void suspend() override {}
    void resume() override {}
    void beep() override { ++beeps; }
    bool owns_stdout() const override { return true; }
    int colours() const override { return 16; }
    bool is_headless() const override { return true; }

    std::deque<uint16_t> script;
    std::vector<qt::Dump> snaps;
    int beeps = 0;
    bool exhausted = false;
    int extra_escapes = 0;
};

inline void reset_help_state() {
    help_count = 0;
    help_current = 0;
    help_file = -1;
    help_file_name[0] = '\0';
    help_win_col = help_win_row = 0;
}

class EntryTest : public ::testing::Test {
   protected:
    void SetUp() override { start(false); }
    void TearDown() override {
        clear_error();
        win_close_all();
        win_fail_allocs_after(-1);
        EXPECT_EQ(win_allocs_live(), 0) << "window or field memory leaked";
        dos_reset_for_test({}, "");
        reset_help_state();
    }
    void start(bool mono) {
        win_close_all();
        error_win = nullptr;
        win_fail_allocs_after(-1);
        qt::reset_pc(mono);
        backend = new ScriptBackend;
        pc::set_backend(backend);
        scr_detect();
        insert_mode = 0;
        kbd_hot_key = 0;
        kbd_hot_handler = nullptr;
        kbd_in_hot_handler = 0;
        dos_reset_for_test({}, "");
        reset_help_state();
    }
    // Appends to the key script (tokens as in the headless key script).
    void keys(const std::string& script) {
        std::string error;
        std::vector<uint16_t> words;
        ASSERT_TRUE(pc::parse_key_script(script, error, words)) << error;
        for (uint16_t w : words) backend->script.push_back(w);
    }
    void raw_key(uint16_t word) { backend->script.push_back(word); }
    // Keys left over when the code under test stopped reading.
    size_t keys_left() const { return backend->script.size() + (pc::key_waiting() ? 1 : 0); }
    void drop_keys() {
        backend->script.clear();
        pc::clear_keys();
    }

    ScriptBackend* backend = nullptr;
};

// A data buffer of exactly the field's size, so that the address sanitizer
// catches a write past its terminator.
struct Buffer {
    explicit Buffer(const std::string& text) : bytes(new char[text.size() + 1]), size(text.size()) {
        std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    }
    std::string str() const { return std::string(bytes.get()); }
    char* get() { return bytes.get(); }
    std::unique_ptr<char[]> bytes;
    size_t size;
};

inline std::string window_text(const qt::Dump& d, int col, int row, int count) {
    return d.text_at(col, row, count);
}

}  // namespace et
