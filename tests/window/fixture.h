// Shared fixture of the window tests: a fresh headless PC with a patterned
// screen, and direct reads of video memory (no port traffic).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "support/support.h"
#include "window/window.h"

namespace wt {

using Screen = std::array<uint16_t, 80 * 25>;

inline uint16_t seg() {
    return pc::video_segment();
}

inline uint16_t cell(int col, int row) {
    return peek(seg(), static_cast<uint16_t>(row * 160 + col * 2));
}
inline int ch_at(int col, int row) {
    return cell(col, row) & 0xFF;
}
inline int attr_at(int col, int row) {
    return cell(col, row) >> 8;
}

inline Screen snapshot() {
    Screen s{};
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) s[static_cast<size_t>(r * 80 + c)] = cell(c, r);
    return s;
}

// A background no window draws by itself: every cell distinct in its row.
inline uint16_t pattern(int col, int row) {
    return static_cast<uint16_t>((((row * 3 + col) % 7 + 1) << 8) | ('!' + (col + row * 5) % 90));
}

inline void fill_pattern() {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            poke(seg(), static_cast<uint16_t>(r * 160 + c * 2), pattern(c, r));
}

inline int stack_depth() {
    int n = 0;
    for (Window* w = win_bottom; w != nullptr; w = w->above) ++n;
    return n;
}

class WindowTest : public ::testing::Test {
   protected:
    void SetUp() override { start(false); }
    void TearDown() override {
        win_close_all();
        win_fail_allocs_after(-1);
        EXPECT_EQ(win_allocs_live(), 0) << "window memory leaked";
    }
    void start(bool mono) {
        win_close_all();
        win_fail_allocs_after(-1);
        qt::reset_pc(mono);
        scr_detect();
        fill_pattern();
    }
};

}  // namespace wt
