// The maintenance screen in-process: the write-back when the file went away
// or a signal came during the visit, running out of memory, the video memory
// each phase of a visit touches, and the colour slot setter that does not
// recolour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "entry/help.h"
#include "helpers.h"
#include "maint/maint.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

using namespace mt;

constexpr int16_t K_F12 = key_scan(0x86);  // no field uses it

std::string g_path;
void (*g_action)() = nullptr;
void run_action() {
    g_action();
}

// Runs one visit in a child with `keys`; F12 during the visit runs `action`.
// Returns what the child wrote on standard output.
void visit_with(const std::string& keys, void (*action)(), const std::string& out_file) {
    const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    qt::reset_pc();
    // The help file name is taken first, so the visit keeps this handler.
    help_load("QUAREDT.HLP");
    g_action = action;
    kbd_hot_handler = run_action;
    kbd_hot_key = K_F12;
    qt::push_keys(keys);
    maintenance(g_path.c_str());
    std::fflush(stdout);
    _exit(0);
}

class MaintVisit : public ::testing::Test {
   protected:
    void SetUp() override {
        g_path = dir / "MENU.CFG";
        original = fixture();
        qt::write_file(g_path, original);
    }
    std::string out() const { return qt::read_file(dir / "out.txt"); }
    qt::TempDir dir;
    std::string original;
};

TEST_F(MaintVisit, FileGoneAtTheWriteBackIsReportedAndNotRecreated) {
    struct {
        const char* name;
        void (*action)();
        bool is_dir;
    } cases[] = {
        {"removed", [] { unlink(g_path.c_str()); }, false},
        {"replaced by a folder",
         [] {
             unlink(g_path.c_str());
             mkdir(g_path.c_str(), 0755);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qt::write_file(g_path, original);
        EXPECT_EXIT(visit_with("ANew<F2><F12><Esc>", c.action, dir / "out.txt"),
                    ::testing::ExitedWithCode(1), "");
        EXPECT_NE(out().find(" UPDATE CONFIG: QUARLO.CFG FILE NOT FOUND"), std::string::npos)
            << out();
        struct stat st {};
        if (c.is_dir) {
            ASSERT_EQ(stat(g_path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            rmdir(g_path.c_str());
        } else {
            EXPECT_NE(stat(g_path.c_str(), &st), 0) << "the file was made again";
        }
    }
}

TEST_F(MaintVisit, SignalDuringTheVisitLeavesTheFileAsItWas) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        static int s_sig;
        s_sig = sig;
        EXPECT_EXIT(visit_with(
                        "ANew<F2>BOther<F2><F12><Esc>", [] { std::raise(s_sig); }, dir / "out.txt"),
                    ::testing::ExitedWithCode(128 + sig), "");
        EXPECT_EQ(qt::read_file(g_path), original);
    }
}

TEST_F(MaintVisit, NoMemoryForTheScreenEndsWithoutTouchingTheFile) {
    // Every allocation of the windows and fields in turn fails; a visit that
    // cannot build its form says so and fails, one without the message
    // window still works.
    bool ran_out = false, went_on = false;
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        const std::string o = dir / "out.txt";
        auto child = [&] {
            win_fail_allocs_after(n);
            visit_with(
                "ANew<F2><Esc>", [] {}, o);
        };
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child();
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        if (code == 1) {
            EXPECT_NE(out().find(" NOT ENOUGH MEMORY"), std::string::npos) << out();
            EXPECT_EQ(qt::read_file(g_path), original);
            ran_out = true;
        } else {
            EXPECT_EQ(code, 0);
            went_on = true;
        }
        qt::write_file(g_path, original);
    }
    EXPECT_TRUE(ran_out);
    EXPECT_TRUE(went_on);
}

// Keys handed over one at a time; at every wait the video memory accesses
// since the last one are noted (on colour each access waits for two retraces
// of two status reads), with the top window's cells.
class PhaseDisplay : public pc::Backend {
   public:
    void start() override {}
    void show(const pc::Screen&) override {}
    bool wait_keys(int timeout_ms) override {
        if (timeout_ms == 0) return false;
        phases.push_back({take(), win_top != nullptr ? win_top->width * win_top->height : 0});
        if (keys.empty()) return false;
        pc::push_key(keys.front());
        keys.erase(keys.begin());
        return true;
    }
    void suspend() override {}
    void resume() override {}
    void beep() override {}
    bool owns_stdout() const override { return true; }
    int colours() const override { return 16; }
    bool is_headless() const override { return true; }

    uint64_t take() {
        const uint64_t n = pc::port_reads(0x3DA) / 4;
        pc::reset_port_counts();
        return n;
    }
    struct Phase {
        uint64_t accesses;
        int top_cells;
    };
    std::vector<uint16_t> keys;
    std::vector<Phase> phases;
};

TEST(MaintTraffic, EachPhaseTouchesTheScreenAboutAsLittleAsItsPictureNeeds) {
    qt::TempDir dir;
    qt::write_file(dir / "MENU.CFG", fixture());
    qt::write_file(dir / "QUAREDT.HLP", "<select  >\nPick the entry A to P\nor *\n<end>\n");
    pc::Settings settings;
    settings.drives['C'] = dir.path;
    qt::reset_pc(false, &settings);
    help_file_name[0] = '\0';
    help_file = -1;
    auto* display = new PhaseDisplay;
    pc::set_backend(display);
    std::string error;
    ASSERT_TRUE(pc::parse_key_script("<F1><Esc><Esc>", error, display->keys)) << error;
    scr_detect();
    pc::reset_port_counts();
    maintenance("MENU.CFG");
    const uint64_t close = display->take();
    ASSERT_EQ(display->phases.size(), 3u);
    ASSERT_EQ(help_count, 1);

    // The main window (80 x 20) and the message window (80 x 3): each cell
    // read and written once to show them, written once to close them. Beyond
    // that the form draws its three fields on the screen (the command field
    // shows 55 of its 60 positions), marks the first and unmarks it on Esc.
    constexpr uint64_t WINDOWS = 80 * 20 + 80 * 3;
    const uint64_t help = uint64_t(display->phases[1].top_cells);
    EXPECT_EQ(help, 5u * 24) << "the help window";
    const struct {
        const char* name;
        uint64_t measured, floor;
    } phases[] = {
        {"open", display->phases[0].accesses, 2 * WINDOWS},
        {"help open", display->phases[1].accesses, 2 * help},
        {"help close", display->phases[2].accesses, help},
        {"close", close, WINDOWS},
    };
    uint64_t total = 0, floor = 0;
    for (const auto& p : phases) {
        SCOPED_TRACE(p.name);
        EXPECT_GE(p.measured, p.floor);
        EXPECT_LE(p.measured * 100, p.floor * 105);
        total += p.measured;
        floor += p.floor;
    }
    EXPECT_EQ(total, floor + (1 + 30 + 55) + 1 + 1);
    win_close_all();
    EXPECT_EQ(win_allocs_live(), 0);
    help_count = 0;
    help_file_name[0] = '\0';
    kbd_hot_handler = nullptr;
    kbd_hot_key = 0;
}

TEST(WinStoreColor, SetsSlotsWithoutRecolouring) {
    struct {
        bool mono;
        int slot, bg, fg, extra;
        int16_t expect[4];
    } cases[] = {
        {false, WA_ALL, 1, 6, 8, {0x1E, 0x1E, 0x1E, 0x1E}},
        {false, WA_MARK, 7, 0, 0, {0x4E, 0x4E, 0x70, 0x4E}},
        {true, WA_ALL, 1, 6, 8, {0x4E, 0x4E, 0x4E, 0x4E}},  // ignored on mono
        {true, WA_TEXT, 7, 0, 0, {0x4E, 0x4E, 0x4E, 0x70}},
    };
    for (const auto& c : cases) {
        qt::reset_pc(c.mono);
        Window* w = win_open(1, 21, 3, 80);
        ASSERT_NE(w, nullptr);
        for (int s = 0; s < WA_SLOTS; ++s) w->attr[s] = 0x4E;
        w->old_text_attr = 0x4E;
        win_show(w);
        win_print_at(w, 0, 0, "old text");
        const qt::Dump before = qt::screen();
        win_store_color(nullptr, c.slot, c.bg, c.fg, c.extra);  // the top window
        for (int s = 0; s < WA_SLOTS; ++s) EXPECT_EQ(w->attr[s], c.expect[s]) << s;
        EXPECT_EQ(w->old_text_attr, 0x4E);
        EXPECT_TRUE(qt::screen() == before);
        win_close(w);
        // A closed handle is left alone.
        win_store_color(w, WA_ALL, 0, 7, 0);
    }
}

}  // namespace
