// The maintenance screen in-process: the write-back when the file went away
// or a signal came during the visit, running out of memory, the video memory
// each phase of a visit touches, and the colour slot setter that does not
// recolour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "entry/help.h"
#include "helpers.h"
#include "maint/maint.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "screen/screen.h"
#include "window/window.h"

namespace {

using namespace mt;

constexpr int16_t K_F12 = key_scan(0x86);  // no field uses it

std::string g_path;
std::vector<void (*)()> g_actions;
size_t g_next_action = 0;
void run_action() {
    if (g_next_action < g_actions.size()) g_actions[g_next_action++]();
}

// Runs one visit in a child with `keys`, which ends with the visit's result;
// each F12 during the visit runs the next of `actions`. What the child writes
// on standard output goes to `out_file`; the hosted PC keeps its state in the
// same folder (the child ends without running destructors, so a folder of
// its own would be left behind).
void visit_with(const std::string& keys, const std::vector<void (*)()>& actions,
                const std::string& out_file) {
    const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    pc::Settings settings;
    settings.state_dir = std::filesystem::path(out_file).parent_path().string();
    qt::reset_pc(false, &settings);
    // The help file name is taken first, so the visit keeps this handler.
    help_load("QUAREDT.HLP");
    g_actions = actions;
    g_next_action = 0;
    kbd_hot_handler = run_action;
    kbd_hot_key = K_F12;
    qt::push_keys(keys);
    const int end = maintenance(g_path.c_str());
    std::fflush(stdout);
    _exit(end);
}
void visit_with(const std::string& keys, void (*action)(), const std::string& out_file) {
    visit_with(keys, std::vector<void (*)()>{action}, out_file);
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

// The screen's message line and the rows a window over the list covers, kept
// by an action for the test to read.
std::string g_shown_file;
void keep_shown() {
    const qt::Dump d = qt::screen();
    std::string text = d.text_at(1, MSG_ROW, 78) + "|";
    for (int row = 8; row < 14; ++row) text += d.text_at(0, row, 80);
    text += "\n";
    std::FILE* f = std::fopen(g_shown_file.c_str(), "a");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string g_theirs;  // another program's version of the file
void put_theirs() {
    qt::write_file(g_path, g_theirs);
}
std::string g_original;
void put_back() {
    qt::write_file(g_path, g_original);
}
void remove_file() {
    unlink(g_path.c_str());
}
void make_folder() {
    unlink(g_path.c_str());
    mkdir(g_path.c_str(), 0755);
}

constexpr const char* ASKED = "Write over the changed file (Y/N)?";
std::string not_written(const std::string& cause) {
    return pad(" Not written: " + cause + ". Esc retries, F10 quits without saving.", 78);
}

// A write-back that does not go through keeps the screen and its edits: the
// cause on the message line, Esc tries again, F10 leaves without writing.
// A file changed since the load is written over only when the user says Y.
TEST_F(MaintVisit, WriteBackThatCannotGoAheadKeepsTheScreen) {
    g_theirs = original;
    g_theirs[cmd_off('C')] = 'X';  // another editor's store
    g_original = original;
    g_shown_file = dir / "shown.txt";
    std::string with_a = original;
    stored(with_a, desc_off('A'), DESC_W, "New" + desc_of('A').substr(3));
    stored(with_a, cmd_off('A'), CMD_W, cmd_of('A'));
    // Written over, their file holds the visit's record: their store is gone.
    const std::string& theirs_with_a = with_a;
    struct Case {
        const char* name;
        std::string keys;
        std::vector<void (*)()> actions;
        int end;
        std::vector<std::string> shown;  // messages kept; "" for the question
        std::string file;                // "" for none
        bool folder;
    };
    const Case cases[] = {
        {"removed, then left",
         "ANew<F2><F12><Esc><F12><F10>",
         {remove_file, keep_shown},
         1,
         {not_written("file not found")},
         "",
         false},
        {"removed, then put back",
         "ANew<F2><F12><Esc><F12><Esc>y",  // a new file: asked, unless it has the old inode
         {remove_file, put_back},
         0,
         {},
         with_a,
         false},
        {"replaced by a folder",
         "ANew<F2><F12><Esc><F12><F10>",
         {make_folder, keep_shown},
         1,
         {not_written("file not found")},
         "",
         true},
        {"changed, not written over",
         "ANew<F2><F12><Esc><F12>n<F12><F10>",
         {put_theirs, keep_shown, keep_shown},
         1,
         {"", not_written("file was changed")},
         g_theirs,
         false},
        {"changed, written over", "ANew<F2><F12><Esc>y", {put_theirs}, 0, {}, theirs_with_a, false},
        {"changed, asked again",
         "ANew<F2><F12><Esc>n<Esc>y",
         {put_theirs},
         0,
         {},
         theirs_with_a,
         false},
        {"changed back before the second Esc",
         "ANew<F2><F12><Esc>n<F12><Esc>",
         {put_theirs, put_back},
         0,
         {},
         with_a,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmdir(g_path.c_str());
        qt::write_file(g_path, original);
        unlink(g_shown_file.c_str());
        EXPECT_EXIT(visit_with(c.keys, c.actions, dir / "out.txt"),
                    ::testing::ExitedWithCode(c.end), "");
        EXPECT_EQ(out().find("UPDATE CONFIG"), std::string::npos) << out();
        const std::string shown = qt::file_exists(g_shown_file) ? qt::read_file(g_shown_file) : "";
        if (c.shown.size() == 2) {
            // First shot: the question; second: the message after N.
            EXPECT_NE(shown.find(ASKED), std::string::npos) << shown;
            EXPECT_NE(shown.find(c.shown[1]), std::string::npos) << shown;
        } else if (c.shown.size() == 1) {
            EXPECT_EQ(shown.substr(0, 78), c.shown[0]) << shown;
        }
        struct stat st {};
        if (c.folder) {
            ASSERT_EQ(stat(g_path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else if (c.file.empty()) {
            EXPECT_NE(stat(g_path.c_str(), &st), 0) << "the file was made again";
        } else {
            EXPECT_TRUE(qt::read_file(g_path) == c.file) << "the file is not as expected";
        }
    }
}

// Texts loaded with line feeds that would spoil the file: each refusal names
// the first such entry, and storing it again (F2 stores a line feed as a
// blank) mends it. One line feed left reads back, as CR LF.
TEST_F(MaintVisit, LineFeedsNameTheEntryToMend) {
    original[desc_off('C') + 1] = '\n';
    original[desc_off('D') + 2] = '\n';
    original[desc_off('E') + 3] = '\n';
    qt::write_file(g_path, original);
    g_shown_file = dir / "shown.txt";
    unlink(g_shown_file.c_str());
    EXPECT_EXIT(visit_with("ANew<F2><Esc><F12>C<F2><Esc><F12>D<F2><Esc>", {keep_shown, keep_shown},
                           dir / "out.txt"),
                ::testing::ExitedWithCode(0), "");
    const std::string shown = qt::read_file(g_shown_file);
    EXPECT_EQ(shown.substr(0, 78), not_written("line feed in entry C")) << shown;
    EXPECT_EQ(shown.substr(shown.find('\n') + 1, 78), not_written("line feed in entry D")) << shown;
    const std::string now = qt::read_file(g_path);
    EXPECT_EQ(now.size(), original.size()) << "the file is never shortened";
    EXPECT_EQ(now.substr(desc_off('A'), 3), "New");
    EXPECT_EQ(now.substr(desc_off('C'), 3), "D s");
    EXPECT_EQ(now.substr(desc_off('D'), 4), "De c");
    EXPECT_EQ(now.substr(desc_off('E'), 5), "Des\r\n");
}

// A hang-up or terminate writes back what F2 stored, byte for byte as Esc
// writes it, before any key typed after it, and the program ends by the
// signal.
TEST_F(MaintVisit, SignalDuringTheVisitWritesBackAsEscDoes) {
    EXPECT_EXIT(visit_with(
                    "ANew<F2>BOther<F2><Esc>", [] {}, dir / "out.txt"),
                ::testing::ExitedWithCode(0), "");
    const std::string by_esc = qt::read_file(g_path);
    ASSERT_NE(by_esc, original);
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        qt::write_file(g_path, original);
        static int s_sig;
        s_sig = sig;
        EXPECT_EXIT(visit_with(
                        "ANew<F2>BOther<F2><F12>CHalf<F2><Esc>", [] { std::raise(s_sig); },
                        dir / "out.txt"),
                    ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(qt::read_file(g_path), by_esc);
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
