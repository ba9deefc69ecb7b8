// Window layer: show, hide and close of an 80 x 20 window with three windows
// above it, and a full move, on the headless PC through the snow-free path.
// Counters: port reads of the CGA status register per window cell.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/screen.h"
#include "window/window.h"
#include "window/window_internal.h"

namespace {

constexpr int BIG_ROWS = 20, BIG_COLS = 80;
constexpr double BIG_CELLS = BIG_ROWS * BIG_COLS;

void fresh_pc(bool mono) {
    win_close_all();
    pc::Settings s;
    s.display = pc::DisplayKind::Headless;
    pc::use_settings(s);
    pc::reset_for_test(mono);
    scr_detect();
}

// Three shown windows over the middle of the screen.
void open_upper_three() {
    const int places[3][4] = {{3, 4, 8, 30}, {25, 8, 10, 40}, {50, 14, 8, 26}};
    for (const auto& p : places) {
        Window* w = win_open(p[0], p[1], p[2], p[3]);
        win_set_title(w, " upper ");
        win_show(w);
    }
}

// The 80 x 20 window at the bottom of the stack, shown.
Window* open_big_at_bottom() {
    Window* big = win_open(1, 1, BIG_ROWS, BIG_COLS);
    win_set_title(big, " Menu Maintenance Screen ");
    win_printf(big, "\n  a line of text\n  another line\n");
    win_unlink(big);
    win_link_bottom(big);
    win_show(big);
    return big;
}

// Cells of the shown 80 x 20 window that lie on the screen, not under the
// windows above it.
double cells_on_screen() {
    Window* big = win_bottom;
    int n = 0;
    for (int j = 0; j < big->height; ++j)
        for (int i = 0; i < big->width; ++i) n += win_cell_ptr(big, i, j) == nullptr;
    return n;
}

// Port reads per cell of the window, and per cell that is on the screen.
// A move touches the cells of both places: it gets the first counter only.
void report(benchmark::State& state, uint64_t reads, double on_screen = 0) {
    const double ops = double(state.iterations());
    state.counters["port_reads_per_cell"] = double(reads) / (ops * BIG_CELLS);
    if (on_screen > 0)
        state.counters["port_reads_per_screen_cell"] = double(reads) / (ops * on_screen);
    state.SetLabel(state.range(0) ? "mono B000h" : "colour B800h");
}

// Times `op` on the big window, with `undo` (not timed) putting it back.
template <typename Op, typename Undo>
void show_or_hide(benchmark::State& state, Op op, Undo undo) {
    fresh_pc(state.range(0) != 0);
    open_upper_three();
    Window* big = open_big_at_bottom();
    const double on_screen = cells_on_screen();
    uint64_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        undo(big);
        const uint64_t before = pc::port_reads(0x3DA);
        state.ResumeTiming();
        op(big);
        reads += pc::port_reads(0x3DA) - before;
    }
    report(state, reads, on_screen);
    win_close_all();
}

void BM_Show(benchmark::State& state) {
    show_or_hide(state, win_show, win_hide);
}
void BM_Hide(benchmark::State& state) {
    show_or_hide(state, win_hide, win_show);
}

void BM_Close(benchmark::State& state) {
    fresh_pc(state.range(0) != 0);
    open_upper_three();
    const double on_screen = [] {
        open_big_at_bottom();
        const double n = cells_on_screen();
        win_close(win_bottom);
        return n;
    }();
    uint64_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window* big = open_big_at_bottom();
        const uint64_t before = pc::port_reads(0x3DA);
        state.ResumeTiming();
        win_close(big);
        reads += pc::port_reads(0x3DA) - before;
    }
    report(state, reads, on_screen);
    win_close_all();
}

void BM_Move(benchmark::State& state) {
    fresh_pc(state.range(0) != 0);
    open_upper_three();
    Window* big = open_big_at_bottom();
    uint64_t reads = 0;
    int drow = 1;
    for (auto _ : state) {
        const uint64_t before = pc::port_reads(0x3DA);
        win_move(big, 0, drow, WIN_KEEP);
        reads += pc::port_reads(0x3DA) - before;
        drow = -drow;
    }
    report(state, reads);
    win_close_all();
}

}  // namespace

BENCHMARK(BM_Show)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hide)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Close)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
