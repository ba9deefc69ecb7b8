// Key storms: 10,000 random keys pasted into the menu and into the
// maintenance screen's form, in bursts and at once, through send-keys and
// through a paste buffer. Afterwards the program still answers, and its
// memory and open descriptors are what they were.
#include <cstdlib>
#include <random>
#include <thread>

#include "pane.h"

#if defined(__SANITIZE_ADDRESS__)
#define STORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORM_ASAN 1
#endif
#endif

namespace {

const char* const MENU_PROMPT = "Press the letter for the selection.";
const char* const MAINT_TITLE = "Menu Maintenance Screen";
// After the program the shell swallows lines up to STORM-END, so that keys
// of a storm that outlive the program are never run as commands.
const char* const DRAIN = "; while read -r line && [ \"$line\" != STORM-END ]; do :; done";

// What a terminal sends for the special keys (F9 last, so that it can be
// left out).
const std::vector<std::string> SPECIAL = {
    "\x1b[A",    "\x1b[B",     "\x1b[C",   "\x1b[D",   "\x1b[1~",  "\x1b[4~",
    "\x1b[H",    "\x1b[F",     "\x1b[2~",  "\x1b[3~",  "\x1b[5~",  "\x1b[6~",
    "\x1bOP",    "\x1bOQ",     "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
    "\x1b[18~",  "\x1b[19~",   "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[1;2P",
    "\x1b[1;2Q", "\x1b[15;2~", "\t",       "\r",       "\x7f",     "\x1b[20~"};

struct Mix {
    std::string excluded;   // printable characters never sent
    bool f9 = false;        // F9 among the special keys
    bool lone_esc = false;  // Esc on its own
    int entry_letters = 0;  // per cent of keys that are entry letters a-p, A-P
};

// `count` keys, each a printable character or one key's sequence.
std::vector<std::string> storm_keys(std::mt19937& rng, int count, const Mix& mix) {
    std::vector<std::string> keys;
    std::uniform_int_distribution<int> percent(0, 99), printable(32, 126);
    std::uniform_int_distribution<size_t> special(0, SPECIAL.size() - (mix.f9 ? 1 : 2));
    std::uniform_int_distribution<int> letter(0, 15), upper(0, 1), control(1, 31);
    while (int(keys.size()) < count) {
        int p = percent(rng);
        if (p < mix.entry_letters) {
            keys.push_back(std::string(1, char((upper(rng) ? 'A' : 'a') + letter(rng))));
        } else if (p < mix.entry_letters + 20) {
            keys.push_back(SPECIAL[special(rng)]);
        } else if (p < mix.entry_letters + 23) {
            if (mix.lone_esc) keys.push_back("\x1b");
        } else if (p < mix.entry_letters + 26) {
            // Control characters, Esc apart.
            char c = char(control(rng));
            if (c != 0x1b && mix.excluded.find(c) == std::string::npos) keys.push_back({c});
        } else {
            char c = char(printable(rng));
            bool entry = (c >= 'a' && c <= 'p') || (c >= 'A' && c <= 'P');
            if (!entry && mix.excluded.find(c) == std::string::npos) keys.push_back({c});
        }
    }
    return keys;
}

std::string joined(const std::vector<std::string>& keys, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to && i < keys.size(); ++i) s += keys[i];
    return s;
}

class Storm : public ft::PaneTest {
   protected:
    // 4,000 keys in bursts of 100, 3,000 in one send-keys, 3,000 through a
    // paste buffer.
    void paste_storm(const std::vector<std::string>& keys) {
        for (size_t at = 0; at < 4000; at += 100) {
            tmux_->type(joined(keys, at, at + 100));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        tmux_->type(joined(keys, 4000, 7000));
        qt::write_file(path("storm.keys"), joined(keys, 7000, 10000));
        tmux_->run({"load-buffer", "-b", "storm", path("storm.keys")});
        tmux_->run({"paste-buffer", "-d", "-b", "storm", "-t", "0"});
    }

    // Warm-up keys, a look at the process, the storm, and a second look.
    void storm(const Mix& mix) {
        std::mt19937 rng(20240607);
        paste_storm(storm_keys(rng, 500, mix));  // warm-up: first use of every path
        ASSERT_TRUE(wait_idle(400)) << ft::dump(*tmux_);
        const ft::ProcInfo before = ft::proc_info(pid());
        ASSERT_TRUE(before.alive);

        paste_storm(storm_keys(rng, 10000, mix));
        ASSERT_TRUE(wait_idle(400, 30000)) << "the program is still busy" << ft::dump(*tmux_);
        const ft::ProcInfo after = ft::proc_info(pid());
        ASSERT_TRUE(after.alive) << "the program ended in the storm with exit code " << wait_exit()
                                 << ft::dump(*tmux_);
        EXPECT_EQ(after.fds, before.fds) << "open descriptors changed; waiting in " << after.wchan;
#ifndef STORM_ASAN
        EXPECT_LE(after.anon_kb - before.anon_kb, 64)
            << "anonymous memory " << before.anon_kb << " kB -> " << after.anon_kb << " kB";
        // File-backed pages of code first run in the storm count too.
        EXPECT_LE(after.rss_kb - before.rss_kb, 256)
            << "VmRSS " << before.rss_kb << " kB -> " << after.rss_kb << " kB";
#endif
        RecordProperty("rss_kb_before", int(before.rss_kb));
        RecordProperty("rss_kb_after", int(after.rss_kb));
    }

    // Every entry runs "true"; A is described as "Harmless".
    void harmless_menu() {
        std::vector<ft::Entry> entries;
        for (char l = 'A'; l <= 'P'; ++l)
            entries.push_back({l, l == 'A' ? "Harmless" : std::string("Entry ") + l, "true"});
        image_ = ft::menu_image("Storm Disk", entries);
        qt::write_file(menu_file(), image_);
    }

    void maintenance_storm();
    void expect_sentinel_stored();
};

// Every entry runs "true". No y (the exit answer), no F9, and none of
// the keys the terminal acts on itself while a command runs (it is then in
// its normal mode): Ctrl+Z stops the menu and its command together, as in
// any shell job; Ctrl+S stops all output, the menu's too, until Ctrl+Q;
// Ctrl+C and Ctrl+\ around commands have a test of their own.
TEST_F(Storm, MenuStillAnswers) {
    harmless_menu();
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, "", "", DRAIN));

    storm(
        {.excluded = "yY\x03\x11\x13\x1a\x1c", .f9 = false, .lone_esc = true, .entry_letters = 4});
    if (HasFatalFailure() || IsSkipped()) return;

    // Back to the menu from wherever the storm left it (n answers the exit
    // question and does nothing at the menu), then leave.
    tmux_->type("n");
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    EXPECT_EQ(tmux_->capture().find("Exit from this menu"), std::string::npos) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
    shell("STORM-END");
    expect_terminal_restored();
}

// A storm in the maintenance form, starting in the description field of
// entry A. It has no lone Esc (which would leave), so every Esc byte is
// part of a key's sequence.
void Storm::maintenance_storm() {
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("Description:      Harmless")) << ft::dump(*tmux_);
    storm({.excluded = "", .f9 = true, .lone_esc = false, .entry_letters = 10});
    if (HasFatalFailure() || IsSkipped()) return;

    // Close a help window the storm may have left open, store whatever is
    // in the fields, then load A, overtype it and store that, and leave.
    if (tmux_->capture().find("F1 or ESC to return") != std::string::npos) {
        tmux_->keys({"Escape"});
        ASSERT_TRUE(tmux_->wait_gone("F1 or ESC to return")) << ft::dump(*tmux_);
    }
    tmux_->keys({"F2"});
    ASSERT_TRUE(wait_idle());
    tmux_->type("aQQSENTINELQQ");
    ASSERT_TRUE(tmux_->wait_for("Description:      QQSENTINELQQ")) << ft::dump(*tmux_);
    tmux_->keys({"F2"});
    ASSERT_TRUE(tmux_->wait_for("A - QQSENTINELQQ")) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
}

// The display reads the terminal 512 bytes at a time. 170 F1 presses (the
// help window opened and closed 85 times), an x and Up make 514 bytes, so
// that the first read ends with the Esc of Up; the program is busy with the
// help windows for longer than the 25 ms a lone Esc waits. Up must still be
// Up: the rest of its sequence was waiting all along.
TEST_F(Storm, SplitSequence) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE));
    tmux_->type("a");
    ASSERT_TRUE(tmux_->wait_for("Description:      Harmless")) << ft::dump(*tmux_);
    std::string keys;
    for (int i = 0; i < 170; ++i) keys += "\x1bOP";
    keys += "x\x1b[A";
    ASSERT_EQ(keys.find("\x1b[A"), 511u);
    tmux_->type(keys);
    ASSERT_TRUE(wait_idle(300, 20000));
    ASSERT_TRUE(ft::alive(pid())) << "Up was taken for Esc: the program left with exit code "
                                  << wait_exit() << ft::dump(*tmux_);
    ASSERT_TRUE(tmux_->wait_for("Description:      xarmless")) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    EXPECT_TRUE(ft::same_bytes(qt::read_file(menu_file()), image_));
}

void Storm::expect_sentinel_stored() {
    const std::string file = qt::read_file(menu_file());
    ASSERT_EQ(file.size(), 1505u);
    EXPECT_EQ(file[1503], '@');
    EXPECT_EQ(file.substr(0, 12), "QQSENTINELQQ");
}

TEST_F(Storm, MaintenanceFormStillAnswers) {
    ASSERT_TRUE(start("quaredt", "QUARLO.CFG", MAINT_TITLE, "", "", DRAIN));
    maintenance_storm();
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_sentinel_stored();
    shell("STORM-END");
    expect_terminal_restored();
}

// The same form in the full menu's maintenance screen (F9); the menu then
// shows the stored entry.
TEST_F(Storm, MenuMaintenanceFormStillAnswers) {
    harmless_menu();
    ASSERT_TRUE(start("quarlo", "QUARLO.CFG", MENU_PROMPT, "", "", DRAIN));
    tmux_->keys({"F9"});
    ASSERT_TRUE(tmux_->wait_for(MAINT_TITLE)) << ft::dump(*tmux_);
    maintenance_storm();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(tmux_->wait_for(MENU_PROMPT)) << ft::dump(*tmux_);
    EXPECT_NE(tmux_->capture().find("A - QQSENTINELQQ"), std::string::npos) << ft::dump(*tmux_);
    tmux_->keys({"Escape"});
    ASSERT_TRUE(tmux_->wait_for("Exit from this menu (Y/N)?")) << ft::dump(*tmux_);
    tmux_->type("y");
    EXPECT_EQ(wait_exit(), 0) << ft::dump(*tmux_);
    expect_sentinel_stored();
    shell("STORM-END");
    expect_terminal_restored();
}

}  // namespace
