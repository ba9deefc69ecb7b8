// The form editor per key and the configuration load, on the headless PC.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "dos/dos_test.h"
#include "entry/form.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

// The folder is made once per process, while the settings, the machine and the DOS layer are reset
// at every call. Drive C and the state directory are the same folder, so a file written under the
// returned path is reached as a file on C:.
std::string fresh() {
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "quarlo-bench").string();
        std::filesystem::create_directories(d);
        return d;
    }();
    pc::Settings s;
    s.display = pc::DisplayKind::Headless;
    s.drives['C'] = dir;
    s.state_dir = dir;
    pc::use_settings(s);
    pc::reset_for_test(false);
    dos_reset_for_test(s.drives, dir);
    scr_detect();
    return dir;
}

// 30 characters typed into a 30-position text field, then Tab.
void BM_FieldEditPerKey(benchmark::State& state) {
    fresh();
    Window* win = win_open(0, 10, 5, 60);
    win_show(win);
    static char data[31];
    static const char mask[] = "______________________________";
    std::memset(data, ' ', 30);
    form_begin(win);
    Field* field = form_add_field(win, 2, 1, mask, data, 'A');
    for (auto _ : state) {
        // All 31 keys are queued before field_edit runs, so the editor finds its input waiting.
        // The low byte goes from 61h ('a') to 7Ah ('z') at i = 25 and starts again at i = 26; the
        // high byte stays 1Eh.
        for (int i = 0; i < 30; ++i) pc::push_key(static_cast<uint16_t>(0x1E61 + (i % 26)));
        pc::push_key(0x0F09);
        benchmark::DoNotOptimize(field_edit(win, field));
    }
    state.counters["keys/s"] =
        benchmark::Counter(31.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    win_close(win);
}

void BM_LoadConfig(benchmark::State& state) {
    std::string dir = fresh();
    std::string image(CONFIG_SIZE, '\0');
    image[1503] = '@';
    // The stream is a temporary that closes at the end of this statement, so the image is written
    // out before the first load.
    std::ofstream(dir + "/QUARLO.CFG", std::ios::binary).write(image.data(), CONFIG_SIZE);
    static MenuConfig cfg;
    for (auto _ : state) load_config("C:\\QUARLO.CFG", &cfg);
}

}  // namespace

BENCHMARK(BM_FieldEditPerKey);
BENCHMARK(BM_LoadConfig);
