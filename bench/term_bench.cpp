// The terminal display, measured on the real quarlo-plain: the program runs on
// a pseudo-terminal of 80 x 25 and every byte it sends to the terminal is
// counted. Figures: start-up to first full paint and its bytes, bytes for a
// key that changes nothing and for keys that redraw, the time from a lone Esc
// to the screen's answer, CPU and wake-ups while idle, peak RSS; and the key
// decoder's throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/terminal/keydecode.h"
#include "pc/terminal/painter.h"
#include "pc/terminal/terminfo.h"

namespace {

using Clock = std::chrono::steady_clock;

// readlink writes no terminating zero, so the string is built from the returned length. Cutting at
// the last slash leaves the benchmark's own folder, where quarlo-plain is expected; if the link
// can't be read, the current folder stands in.
std::string bin_dir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

// A folder with a sixteen-entry menu and machine settings for the terminal.
struct Folder {
    std::string path;
    Folder() {
        char tmpl[] = "/tmp/quarlo-term-bench.XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        std::string image(1505, '\0');
        // Overwrites exactly as many bytes as the text has, so the image keeps its 1505 bytes and
        // the offsets of later fields hold. The zeros already there end each text.
        auto put = [&](size_t at, const std::string& t) { image.replace(at, t.size(), t); };
        put(1472, "Benchmark Disk");
        for (int k = 0; k < 16; ++k) {
            // Entries are 92 bytes apart, with the command 31 bytes in. The last one, k = 15,
            // starts at 1380 and has its command at 1411; the sixteen end at 1472, where the title
            // stands.
            put(size_t(92 * k), "Menu entry number " + std::to_string(k + 1));
            put(size_t(92 * k + 31), "true");
        }
        image[1503] = '@';
        std::ofstream(path + "/QUARLO.CFG", std::ios::binary) << image;
        std::ofstream(path + "/pc.ini") << "[video]\ndisplay = terminal\nadapter = colour\n"
                                        << "[state]\ndir = " << path << "\n";
        ::chmod((path + "/pc.ini").c_str(), 0600);  // settings others may write are refused
    }
    ~Folder() {
        for (const char* f : {"/QUARLO.CFG", "/pc.ini"}) ::unlink((path + f).c_str());
        ::system(("rm -rf '" + path + "'").c_str());
    }
};

// quarlo-plain on a fresh pty; the bytes it writes are collected.
class Session {
   public:
    explicit Session(const Folder& folder) {
        struct winsize ws {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        std::string program = bin_dir() + "/quarlo-plain";
        start_ = Clock::now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (::chdir(folder.path.c_str()) != 0) ::_exit(126);
            ::setenv("QUARLO_PC", (folder.path + "/pc.ini").c_str(), 1);
            ::setenv("TERM", "tmux-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("COMSPEC", "/bin/sh", 1);
            ::unsetenv("NO_COLOR");
            ::execl(program.c_str(), program.c_str(), "QUARLO.CFG", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Session() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // Reads until `needle` has arrived and then nothing for quiet_ms; the
    // bytes read. Sets *at to when the needle arrived.
    std::string until(const std::string& needle, int quiet_ms = 50, Clock::time_point* at = nullptr,
                      int timeout_ms = 5000) {
        std::string got;
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        bool seen = needle.empty();
        while (Clock::now() < end) {
            struct pollfd p = {master_, POLLIN, 0};
            int n = ::poll(&p, 1, seen ? quiet_ms : 10);
            if (n <= 0) {
                if (seen) break;
                continue;
            }
            char buf[8192];
            ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, size_t(r));
            if (!seen && got.find(needle) != std::string::npos) {
                seen = true;
                if (at) *at = Clock::now();
            }
        }
        return got;
    }
    void type(const char* bytes) { (void)!::write(master_, bytes, std::strlen(bytes)); }
    // The terminal resized: the program is sent SIGWINCH.
    void resize(int cols, int rows) {
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }
    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return start_; }

   private:
    pid_t pid_ = -1;
    int master_ = -1;
    Clock::time_point start_;
};

// CPU time (utime + stime, ms) of a process.
double cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    // The process name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting into fields starts after the last one.
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    // Fields after the name start at 3 (state); utime is 14, stime 15.
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    // With 100 clock ticks a second, one tick is 10 ms; differences smaller than a tick don't
    // show.
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// CPU time of a process in microseconds, as the scheduler counts it.
double cpu_us(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    in >> ns;
    return ns / 1000.0;
}

// The name is given with its colon and must match from the start of the line, so
// "voluntary_ctxt_switches:" does not pick up the "nonvoluntary_ctxt_switches:" line. atol stops
// at a unit such as kB; a field not found gives -1.
long status_field(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t len = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, len, name) == 0) return std::atol(line.c_str() + len + 1);
    return -1;
}

// Text of the painted menu, used as the sign that a paint has reached the terminal.
const char* PROMPT = "(ESC exits menu)";

void BM_StartToFirstPaint(benchmark::State& state) {
    Folder folder;
    double bytes = 0;
    for (auto _ : state) {
        // A new process for each iteration, ended and reaped by the destructor before the next one
        // starts; the folder is shared by them all.
        Session s(folder);
        Clock::time_point at{};
        std::string paint = s.until(PROMPT, 50, &at);
        state.SetIterationTime(std::chrono::duration<double>(at - s.started()).count());
        bytes = double(paint.size());
    }
    state.counters["first_paint_bytes"] = bytes;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_KeyBytes(benchmark::State& state) {
    Folder folder;
    Session s(folder);
    // The first paint is read and dropped here, so that its bytes are not counted for the first
    // key.
    s.until(PROMPT);
    double nothing = 0, to_prompt = 0, back = 0;
    for (auto _ : state) {
        s.type("x");  // no action, yet the menu is painted again into video memory
        // There is no text to wait for, since the key may send nothing; the bytes that come before
        // 100 ms of silence are the figure.
        nothing += double(s.until("", 100).size());
        s.type("\x1b");
        to_prompt += double(s.until("Exit from this menu", 100).size());
        s.type("n");
        // Answering n brings the menu back, so each iteration starts from the same screen.
        back += double(s.until(PROMPT, 100).size());
    }
    double n = double(state.iterations());
    state.counters["no_change_key_bytes"] = nothing / n;
    state.counters["esc_to_prompt_bytes"] = to_prompt / n;
    state.counters["prompt_to_menu_bytes"] = back / n;
}
// The time reported is mostly the three quiet waits of 100 ms in each iteration; the byte counters
// are the result.
BENCHMARK(BM_KeyBytes)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LoneEscLatency(benchmark::State& state) {
    Folder folder;
    Session s(folder);
    s.until(PROMPT);
    for (auto _ : state) {
        // The clock is read before the write, so the figure spans the key's way in, the decoder's
        // wait on a lone Esc and the answer's way out.
        Clock::time_point sent = Clock::now(), at{};
        s.type("\x1b");
        s.until("Exit from this menu", 20, &at);
        state.SetIterationTime(std::chrono::duration<double>(at - sent).count());
        s.type("n");
        s.until(PROMPT, 20);
    }
}
BENCHMARK(BM_LoneEscLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A resize of the terminal (80 x 25 and 100 x 30 in turn) to the repaint
// at the new place: the program's CPU for each.
void BM_ResizeRepaint(benchmark::State& state) {
    Folder folder;
    Session s(folder);
    s.until(PROMPT, 100);
    bool wide = false;
    double cpu = 0, bytes = 0;
    for (auto _ : state) {
        wide = !wide;
        const double before = cpu_us(s.pid());
        s.resize(wide ? 100 : 80, wide ? 30 : 25);
        bytes += double(s.until(PROMPT, 20).size());
        cpu += cpu_us(s.pid()) - before;
    }
    state.counters["cpu_us_per_resize"] = cpu / double(state.iterations());
    state.counters["bytes_per_resize"] = bytes / double(state.iterations());
}
BENCHMARK(BM_ResizeRepaint)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Idle10s(benchmark::State& state) {
    Folder folder;
    for (auto _ : state) {
        Session s(folder);
        // The longer silence of 200 ms lets the start-up work settle before the first samples are
        // taken.
        s.until(PROMPT, 200);
        double before = cpu_ms(s.pid());
        long wake_before = status_field(s.pid(), "voluntary_ctxt_switches:");
        std::this_thread::sleep_for(std::chrono::seconds(10));
        state.counters["cpu_ms_per_10s"] = cpu_ms(s.pid()) - before;
        state.counters["wakeups_per_10s"] =
            double(status_field(s.pid(), "voluntary_ctxt_switches:") - wake_before);
        // VmHWM is the highest resident size since the process started, so it includes the
        // start-up and needs no earlier sample.
        state.counters["peak_rss_kb"] = double(status_field(s.pid(), "VmHWM:"));
    }
}
BENCHMARK(BM_Idle10s)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DecodeKeys(benchmark::State& state) {
    std::string stream;
    // One copy is 35 bytes of plain keys, escape sequences, a two-byte UTF-8 character and an Esc
    // before a letter; a hundred make 3500 bytes. The 4096 words reserved below spare the loop
    // from growing the vector while there is no more than one word per byte.
    for (int i = 0; i < 100; ++i)
        stream += "abc\x1b[A\x1b[15~\x1bOP\xc3\xa9\r\x1b[1;5D\x1bx0123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
    std::vector<uint16_t> out;
    out.reserve(4096);
    for (auto _ : state) {
        // A new decoder for each pass, so that no state from the end of one pass reaches the next.
        pc::KeyDecoder d;
        out.clear();
        d.feed(std::span<const uint8_t>(p, stream.size()), 0, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_DecodeKeys);

// The painter's part of a resize: the terminal taken again and the menu's
// screen painted in full at its new place (xterm-256color, UTF-8), the size
// going between 80 x 25 and 100 x 30. CPU time of the painting alone.
void BM_RepaintAfterResize(benchmark::State& state) {
    pc::Terminfo t;
    pc::TerminalCaps caps;
    if (!pc::read_terminfo("xterm-256color", &t) || !caps.take(t)) {
        state.SkipWithError("no xterm-256color description");
        return;
    }
    std::string out;
    pc::Painter painter(caps, out);
    std::array<pc::CellGlyph, 256> glyphs;
    for (int c = 0; c < 256; ++c) glyphs[size_t(c)] = pc::cell_glyph(uint8_t(c), true);
    painter.set_up(glyphs);
    std::vector<uint8_t> cells(4000);
    for (int i = 0; i < 2000; ++i) {
        const int row = i / 80, col = i % 80;
        const bool bar = row >= 4 && row <= 19 && row % 2 == 0 && (col < 35 || col >= 44);
        cells[size_t(i) * 2] = uint8_t(bar ? 'A' + (col + row) % 26 : ' ');
        cells[size_t(i) * 2 + 1] = bar ? 0x1E : 0x07;
    }
    const pc::Screen screen{cells.data(), false, 0, 25, 0x2000};
    size_t bytes = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        const int cols = wide ? 100 : 80, rows = wide ? 30 : 25;
        out.clear();
        painter.set_size(cols, rows);
        painter.take_terminal();
        painter.show(screen, pc::place_screen(cols, rows, cells.data(), -1, false));
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}
BENCHMARK(BM_RepaintAfterResize)->Unit(benchmark::kMicrosecond);

}  // namespace
