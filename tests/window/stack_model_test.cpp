// Random sequences of open, show, hide, write, move and close on up to six
// overlapping windows, each step checked against a reference picture: every
// screen cell is the picture of the highest shown window covering it, else
// the background; and every window reads back its own picture.
#include <algorithm>
#include <random>
#include <vector>

#include "fixture.h"

namespace {

// The expected state of one window: its handle, its clamped position, its size with the frame
// included, and its picture stored row by row. A cell holds the attribute in the high byte and the
// character in the low byte.
struct Model {
    Window* handle;
    int col, row, w, h;
    bool shown;
    std::vector<uint16_t> pic;

    uint16_t at(int i, int j) const { return pic[static_cast<size_t>(j * w + i)]; }
};

// Builds what a newly opened window should hold: blanks inside a single-line frame, in attribute
// 0x0F. The row tests come first so that corners win over side bars; with w = 3 the top row is
// 0xDA, 0xC4, 0xBF.
std::vector<uint16_t> fresh_picture(int w, int h) {
    std::vector<uint16_t> pic(static_cast<size_t>(w * h));
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int ch = ' ';
            const bool left = i == 0, right = i == w - 1;
            if (j == 0)
                ch = left ? 0xDA : right ? 0xBF : 0xC4;
            else if (j == h - 1)
                ch = left ? 0xC0 : right ? 0xD9 : 0xC4;
            else if (left || right)
                ch = 0xB3;
            pic[static_cast<size_t>(j * w + i)] = static_cast<uint16_t>(0x0F00 | ch);
        }
    }
    return pic;
}

// The upper bound is applied before the lower one, so a size above the limit would still give 0.
// For a width of 50 on 80 columns, 79 becomes 30 and -5 becomes 0.
int clamp_pos(int pos, int size, int limit) {
    return std::max(0, std::min(pos, limit - size));
}

class StackModel : public wt::WindowTest {
   protected:
    // The order must match the chain from win_bottom through the above links, because check walks
    // both side by side.
    std::vector<Model> stack;  // bottom first
    std::mt19937 rng;

    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void check(const char* what) {
        SCOPED_TRACE(what);
        // Stack links as the model orders them.
        ASSERT_EQ(wt::stack_depth(), static_cast<int>(stack.size()));
        // Comparing the handle before reading its fields keeps the walk from following a link the
        // model does not expect.
        Window* w = win_bottom;
        for (const Model& m : stack) {
            ASSERT_EQ(w, m.handle);
            ASSERT_EQ(w->col, m.col);
            ASSERT_EQ(w->row, m.row);
            ASSERT_EQ(w->shown, m.shown ? 1 : 0);
            w = w->above;
        }
        ASSERT_EQ(win_top, stack.empty() ? nullptr : stack.back().handle);
        // The screen.
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                uint16_t want = wt::pattern(x, y);
                // Searches from the top down, so the first shown window that covers the cell
                // decides it. Hidden windows are passed over, and the background pattern stays if
                // none matches.
                for (auto m = stack.rbegin(); m != stack.rend(); ++m) {
                    if (m->shown && x >= m->col && x < m->col + m->w && y >= m->row &&
                        y < m->row + m->h) {
                        want = m->at(x - m->col, y - m->row);
                        break;
                    }
                }
                ASSERT_EQ(wt::cell(x, y), want) << "screen cell " << x << "," << y;
            }
        }
        // Every window's picture, wherever its cells are kept.
        for (const Model& m : stack)
            for (int j = 0; j < m.h; ++j)
                for (int i = 0; i < m.w; ++i)
                    ASSERT_EQ(win_get_cell(m.handle, i, j), m.at(i, j))
                        << "window cell " << i << "," << j;
    }

    // Applies one random operation to the real stack and to the model, then compares them. The
    // model is updated by its own rules and not read back from the window, so a wrong result
    // cannot be copied into the expectation.
    void step() {
        const int op = rnd(0, 9);
        const int n = static_cast<int>(stack.size());
        // An empty stack must open a window, since choosing one below needs n to be at least 1.
        // With six open, op 0 and 1 fall through to the default case and close one instead.
        if (n == 0 || (op <= 1 && n < 6)) {
            const int h = rnd(2, 14), w = rnd(2, 50);
            // Positions run past the screen edges to exercise clamping, while the sizes fit the
            // screen and can be stored unchanged.
            const int col = rnd(-5, 79), row = rnd(-3, 24);
            Window* win = win_open(col, row, h, w);
            ASSERT_NE(win, nullptr);
            stack.push_back({win, clamp_pos(col, w, 80), clamp_pos(row, h, 25), w, h, false,
                             fresh_picture(w, h)});
            if (rnd(0, 1)) {
                win_show(win);
                stack.back().shown = true;
            }
            check("open");
            return;
        }
        const auto k = static_cast<size_t>(rnd(0, n - 1));
        // This reference goes stale once the vector is changed, so the cases below finish with it
        // before they erase.
        Model& m = stack[k];
        switch (op) {
            case 2:
            case 3:
                win_show(m.handle);
                m.shown = true;
                check("show");
                break;
            case 4:
                win_hide(m.handle);
                m.shown = false;
                check("hide");
                break;
            case 5:
            case 6:
                // Coordinates cover the whole window, so frame cells get overwritten too, and the
                // window may be hidden or covered at the time.
                for (int c = rnd(1, 12); c > 0; --c) {
                    const int i = rnd(0, m.w - 1), j = rnd(0, m.h - 1);
                    const int ch = rnd(0, 255), attr = rnd(0, 255);
                    win_put_cell(m.handle, i, j, ch, attr);
                    m.pic[static_cast<size_t>(j * m.w + i)] = static_cast<uint16_t>(attr << 8 | ch);
                }
                check("write");
                break;
            case 7:
            case 8: {
                const int dcol = rnd(-12, 12), drow = rnd(-6, 6), placement = rnd(0, 2);
                win_move(m.handle, dcol, drow, placement);
                ASSERT_EQ(m.handle->sel, 1);
                // A copy is needed because the erase below removes the element m refers to.
                Model moved = m;
                // The offset is added to the position already clamped: column 60 moved by 12 with
                // width 15 gives 65, not 72.
                moved.col = clamp_pos(m.col + dcol, m.w, 80);
                moved.row = clamp_pos(m.row + drow, m.h, 25);
                moved.shown = true;
                stack.erase(stack.begin() + static_cast<long>(k));
                // After the erase, inserting at k puts the window back between its former
                // neighbours.
                if (placement == WIN_KEEP)
                    stack.insert(stack.begin() + static_cast<long>(k), moved);
                else if (placement == WIN_TOP)
                    stack.push_back(moved);
                else
                    stack.insert(stack.begin(), moved);
                check("move");
                break;
            }
            default:
                win_close(m.handle);
                stack.erase(stack.begin() + static_cast<long>(k));
                check("close");
                break;
        }
    }

    // Reseeding makes a sequence depend on its seed alone, so a failure can be replayed from the
    // seed and step in the trace.
    void run(unsigned seed, int steps) {
        rng.seed(seed);
        stack.clear();
        // An ASSERT leaves just the function it stands in, so the loop has to test for failure
        // itself.
        for (int s = 0; s < steps && !HasFatalFailure(); ++s) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << s);
            step();
        }
        win_close_all();
        stack.clear();
        // With an empty model this demands the untouched background on the whole screen and null
        // at both ends of the stack.
        check("close all");
        EXPECT_EQ(win_allocs_live(), 0);
    }
};

TEST_F(StackModel, ColourRandomSequences) {
    for (unsigned seed = 1; seed <= 150 && !HasFatalFailure(); ++seed) run(seed, 40);
}

TEST_F(StackModel, MonoRandomSequences) {
    // Restarts on the mono adapter before any window is opened; seeds 1000 to 1040 give 41 runs of
    // 40 steps.
    start(true);
    for (unsigned seed = 1000; seed <= 1040 && !HasFatalFailure(); ++seed) run(seed, 40);
}

}  // namespace
