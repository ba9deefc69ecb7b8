// The snow-free cell path and the menu paint on the headless PC.
#include <benchmark/benchmark.h>

#include "menu/menu.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/screen.h"

namespace {

void fresh(bool mono) {
    pc::Settings s;
    s.display = pc::DisplayKind::Headless;
    pc::use_settings(s);
    pc::reset_for_test(mono);
    scr_detect();
}

// The character counter runs on from pass to pass. A pass writes 2000 cells and 2000 mod 256 is
// 208, so each cell gets a character other than the one it held and no pass repeats the picture
// before it.
void repaint(benchmark::State& state, uint16_t segment) {
    // The adapter is chosen from the segment, so that the cells go to the memory of the display
    // that is set up.
    fresh(segment == SEG_MONO_TEXT);
    // Cleared after the set-up, so that the port count covers the timed writes alone.
    pc::reset_port_counts();
    uint16_t ch = 0;
    for (auto _ : state) {
        for (uint16_t off = 0; off < 4000; off += 2)
            vid_poke(segment, off, static_cast<uint16_t>(0x1E00 | (ch++ & 0xFF)));
    }
    state.counters["cells/s"] =
        benchmark::Counter(2000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["port reads/cell"] =
        double(pc::port_reads(0x3DA)) / (2000.0 * double(state.iterations()));
}

void BM_Repaint2000CellsColour(benchmark::State& state) {
    repaint(state, SEG_COLOUR_TEXT);
}
void BM_Repaint2000CellsMono(benchmark::State& state) {
    repaint(state, SEG_MONO_TEXT);
}

void BM_DrawMenu(benchmark::State& state) {
    fresh(false);
    // Filled before the timed loop, so that each entry has a description to paint.
    for (int k = 0; k < ENTRY_COUNT; ++k)
        std::snprintf(menu_record.entries[k].desc, DESC_SIZE, "Entry number %d of the menu", k);
    std::snprintf(menu_record.disk_title, TITLE_SIZE, "Benchmark disk");
    std::snprintf(config_path, sizeof config_path, "C:\\WORK\\QUARLO.CFG");
    pc::reset_port_counts();
    for (auto _ : state) draw_menu();
    state.counters["port reads/paint"] = double(pc::port_reads(0x3DA)) / double(state.iterations());
}

}  // namespace

// The menu paints with the plain build's footer.
const char* menu_update_hint() {
    return "                                  ";
}
void confirm_exit() {}
void menu_update() {}

BENCHMARK(BM_Repaint2000CellsColour);
BENCHMARK(BM_Repaint2000CellsMono);
BENCHMARK(BM_DrawMenu);
