// How the costs grow: a stack of n windows opened, shown and closed; the help
// index of files up to the 1 MB it reads; a command line of n "~"-separated
// parts run through the command interpreter. On the headless PC; the
// counters give the heap in use at the peak and the cost per unit.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/dos_test.h"
#include "entry/help.h"
#include "menu/menu.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

std::string g_dir;  // a folder of this run's files, drive C

// Removes the folder when the run ends.
struct RemoveDir {
    ~RemoveDir() {
        if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    }
} g_remove_dir;

void fresh_pc() {
    win_close_all();
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/quarlo-scale-XXXXXX";
        g_dir = mkdtemp(tmpl);
    }
    pc::Settings s;
    s.display = pc::DisplayKind::Headless;
    s.drives['C'] = g_dir;
    pc::use_settings(s);
    pc::reset_for_test(false);
    dos_reset_for_test(s.drives, g_dir);
    scr_detect();
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

void BM_WindowStack(benchmark::State& state) {
    fresh_pc();
    const int n = int(state.range(0));
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        for (int i = 0; i < n; ++i) {
            Window* w = win_open(i * 2 % 60, i % 20, 5, 20);
            win_show(w);
        }
        peak = heap_in_use() - before;
        win_close_all();
    }
    state.counters["heap_bytes"] = double(peak);
    state.counters["per_window"] = benchmark::Counter(
        double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WindowStack)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

// 25 topics of equal size, lines of 66 bytes with CR LF.
void write_help(const std::string& path, size_t size) {
    std::string text;
    const std::string line = "A line of help text in a topic of the index, as long as most.\r\n";
    for (int t = 0; t < 25; ++t) {
        char head[16];
        std::snprintf(head, sizeof head, "<topic%02d >\r\n", t);
        text += head;
        while (text.size() < (size_t(t) + 1) * (size / 25)) text += line;
    }
    text.resize(size);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void BM_HelpIndex(benchmark::State& state) {
    fresh_pc();
    const size_t size = size_t(state.range(0)) << 10;
    const std::string name = "H" + std::to_string(state.range(0)) + "K.HLP";
    write_help(g_dir + "/" + name, size);
    const size_t before = heap_in_use();
    for (auto _ : state) {
        help_load("");
        help_load(name.c_str());
    }
    state.counters["topics"] = help_count;
    state.counters["heap_bytes"] = double(heap_in_use() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_HelpIndex)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CommandChain(benchmark::State& state) {
    fresh_pc();
    setenv("COMSPEC", "/bin/sh", 1);
    const int n = int(state.range(0));
    std::string command;
    for (int i = 0; i < n; ++i) command += i ? "~true" : "true";
    for (auto _ : state) run_command(command.c_str(), command.size() + 1);
    state.counters["per_part"] = benchmark::Counter(
        double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CommandChain)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The menu's build hooks, unused here: run_command lives beside the loop.
void confirm_exit() {}
void menu_update() {}
const char* menu_update_hint() {
    return "";
}
