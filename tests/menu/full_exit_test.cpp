// The windowed exit question, in-process: the window over the screen while
// the question waits, the answers, and the run without memory for a window.
#include <utility>

#include "exit_window.h"
#include "menu/menu.h"
#include "window/fixture.h"

// Runs confirm_exit() in-process on keys pushed beforehand and compares the screen and the window
// stack around each call. An <F1> among the keys calls the fixture's handler, which keeps the
// screen and the stack depth while the question still waits; the tests read both afterwards.
// `running` carries the answer: a yes clears it, a no leaves it, so it must be 1 before each
// question.
int running = 1;  // the menu loop's flag; the menu core is not linked here

namespace {

class ExitPrompt : public wt::WindowTest {
   protected:
    // Static, so that the handler, a lambda that captures nothing, can write them.
    static inline qt::Dump seen;
    static inline int seen_depth;
    void SetUp() override {
        WindowTest::SetUp();
        running = 1;
        // F1 stands for the help viewer: it looks at the screen mid-question.
        kbd_hot_key = K_F1;
        kbd_hot_handler = [] {
            seen = qt::screen();
            seen_depth = wt::stack_depth();
        };
    }
    void TearDown() override {
        kbd_hot_key = 0;
        kbd_hot_handler = nullptr;
        WindowTest::TearDown();
    }
};

TEST_F(ExitPrompt, FramedWindowOverTheScreenAsksTheQuestion) {
    const wt::Screen before = wt::snapshot();
    qt::push_keys("<F1>n");
    confirm_exit();
    EXPECT_EQ(seen_depth, 1);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (!ew::inside(x, y)) {
                ASSERT_EQ((seen.attr[y][x] << 8) | seen.ch[y][x], wt::pattern(x, y))
                    << x << "," << y;
            }
    ew::expect_window(seen);
    EXPECT_EQ(wt::snapshot(), before);
    EXPECT_EQ(running, 1);
}

TEST_F(ExitPrompt, OnlyYAndNAnswer) {
    struct Case {
        const char* keys;
        int running_after;
    };
    const Case cases[] = {
        {"y", 0},
        {"Y", 0},
        {"n", 1},
        {"N", 1},
        {"<Esc><Enter>x<F9><Up>1y", 0},
        {"<Esc> <Tab>qN", 1},
    };
    const wt::Screen before = wt::snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        running = 1;
        qt::push_keys(c.keys);
        confirm_exit();
        EXPECT_EQ(running, c.running_after);
        // No key may be left over: in "<Esc><Enter>x<F9><Up>1y" the six keys before the y must be
        // taken and passed over, and only the y ends the wait.
        EXPECT_FALSE(pc::key_waiting());
        EXPECT_EQ(wt::snapshot(), before);
        EXPECT_EQ(win_top, nullptr);
        EXPECT_EQ(win_allocs_live(), 0);
    }
}

TEST_F(ExitPrompt, WithoutMemoryNothingShowsAndTheAnswerStillCounts) {
    const wt::Screen before = wt::snapshot();
    const std::pair<const char*, int> cases[] = {{"<F1>xn", 1}, {"<F1>y", 0}};
    for (const auto& [keys, running_after] : cases) {
        SCOPED_TRACE(keys);
        running = 1;
        // -1 is no possible depth, so the 0 expected below proves that the handler ran in this
        // round and found no window.
        seen_depth = -1;
        win_fail_allocs_after(0);
        qt::push_keys(keys);
        confirm_exit();
        EXPECT_EQ(seen_depth, 0);
        EXPECT_NE(seen.text_at(24, 9, 4), "Exit");
        EXPECT_EQ(wt::snapshot(), before);
        EXPECT_EQ(running, running_after);
    }
}

TEST_F(ExitPrompt, WithoutMemoryAnOpenWindowIsLeftAlone) {
    Window* other = win_open(0, 0, 5, 30);
    win_show(other);
    const wt::Screen before = wt::snapshot();
    win_fail_allocs_after(0);
    qt::push_keys("n");
    confirm_exit();
    EXPECT_EQ(win_top, other);
    EXPECT_EQ(wt::snapshot(), before);
}

}  // namespace
