// The full build's exit window on a real terminal: quarlo runs in a private
// tmux server of 80 x 25; the pane is read back with its colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

// Runs quarlo inside its own tmux server, types keys into it and compares the captured pane cell
// by cell. Tmux sends its commands through sh(); parse_pane() splits a capture into rows of Cell,
// with apply_sgr() carrying the current colours from one character to the next. The program draws
// in its own time, so the test waits for a known text before it captures. The menu captured first
// is the reference for the screen after N.
struct Cell {
    std::string ch;        // UTF-8
    int fg = -1, bg = -1;  // colour index, -1 default
    bool bold = false;
};
using Pane = std::vector<std::vector<Cell>>;

// Returns standard output only. The exit status is dropped and a failed popen() gives an empty
// string, so callers judge by the text and add 2>&1 where errors matter.
std::string sh(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Applies one colour sequence to `st`, parameters from left to right. "1;37" gives bold and colour
// 7, "97" gives colour 15, and "38;5;12" gives colour 12. An empty list counts as a single 0 and
// resets everything.
void apply_sgr(const std::string& params, Cell& st) {
    std::vector<int> v;
    int cur = 0;
    bool any = false;
    // The added ';' flushes the last number.
    for (char c : params + ";") {
        if (c == ';' || c == ':') {
            v.push_back(any ? cur : 0);
            cur = 0;
            any = false;
        } else if (c >= '0' && c <= '9') {
            cur = cur * 10 + (c - '0');
            any = true;
        }
    }
    for (size_t i = 0; i < v.size(); ++i) {
        const int p = v[i];
        if (p == 0)
            st = Cell{};
        else if (p == 1)
            st.bold = true;
        else if (p == 22)
            st.bold = false;
        else if (p >= 30 && p <= 37)
            st.fg = p - 30;
        else if (p == 39)
            st.fg = -1;
        else if (p >= 40 && p <= 47)
            st.bg = p - 40;
        else if (p == 49)
            st.bg = -1;
        else if (p >= 90 && p <= 97)
            st.fg = p - 90 + 8;
        else if (p >= 100 && p <= 107)
            st.bg = p - 100 + 8;
        else if ((p == 38 || p == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            (p == 38 ? st.fg : st.bg) = v[i + 2];
            // Skips the 5 and the index; otherwise the 1 in "38;5;1" would also switch bold on.
            i += 2;
        }
    }
}

// One Cell per character, not per byte. A newline at the end opens one more, empty row, so a pane
// may have more rows than the screen.
Pane parse_pane(const std::string& text) {
    Pane pane(1);
    Cell st;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            pane.emplace_back();
            st = Cell{};  // each captured line starts afresh
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
            // Only sequences ending in 'm' carry colours; others are skipped. In an unfinished one
            // j reaches the end of the text, which also ends the loop.
            if (j < text.size() && text[j] == 'm') apply_sgr(text.substr(i + 2, j - i - 2), st);
            i = j + 1;
        } else if (c == 0x1B) {
            i += 2;
        } else {
            // The lead byte gives the length: a frame character such as ┌ starts with 0xE2 and
            // takes 3 bytes.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            Cell cell = st;
            cell.ch = text.substr(i, len);
            pane.back().push_back(cell);
            i += len;
        }
    }
    return pane;
}

// Starts the server on construction and kills it on destruction. The private socket keeps it apart
// from the user's own sessions. `dir` must outlive the object, since the socket lies in it.
class Tmux {
   public:
    // The server's socket and its options file live in `dir`.
    Tmux(const std::string& command, const std::string& dir) : socket_(dir + "/tmux.sock") {
        const std::string conf = dir + "/tmux.conf";
        // Options come from the file, so that they hold from the first moment.
        qt::write_file(conf, "set -g status off\nset -g remain-on-exit on\n");
        // With the status line off, all 25 rows belong to the pane. remain-on-exit keeps the pane
        // after quarlo ends, so that dead() still has something to ask. A failed start is not
        // reported here; it shows as a timeout in wait_for().
        sh(tmux() + " -f " + quote(conf) + " new-session -d -x 80 -y 25 -s t " + quote(command) +
           " 2>&1");
    }
    ~Tmux() { sh(tmux() + " kill-server 2>/dev/null"); }
    // `k` is left unquoted on purpose: the shell splits "x Enter n" into three keys.
    void keys(const std::string& k) { sh(tmux() + " send-keys -t t " + k); }
    std::string text() { return sh(tmux() + " capture-pane -p -t t 2>/dev/null"); }
    Pane pane() { return parse_pane(sh(tmux() + " capture-pane -p -e -t t")); }
    std::string dead() { return sh(tmux() + " display -p -t t '#{pane_dead}'"); }
    // Waits until the pane's text contains `what`.
    bool wait_for(const std::string& what, int ms = 5000) {
        // Looks at once and then every 50 ms, up to 100 times by default.
        for (int t = 0; t < ms; t += 50) {
            if (text().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

   private:
    std::string tmux() const { return "tmux -S " + quote(socket_); }
    std::string socket_;
};

// `n` counts cells, not bytes. A missing row or a short one gives a shorter string instead of
// reading past the end.
std::string row_chars(const Pane& p, int row, int col, int n) {
    std::string s;
    if (row >= static_cast<int>(p.size())) return s;
    for (int i = col; i < col + n && i < static_cast<int>(p[row].size()); ++i) s += p[row][i].ch;
    return s;
}

TEST(QuarloExitTmux, ExitWindowOverTheMenuOnATerminal) {
    const std::string quarlo = qt::bin("quarlo");
    if (!qt::file_exists(quarlo)) GTEST_SKIP() << "quarlo is not in this build";
    if (sh("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";

    qt::TempDir dir;
    std::string image = qt::valid_config();
    qt::set_text(image, '*', "Terminal Disk");
    qt::set_text(image, 'C', "An entry under the window", "true");
    qt::write_file(dir / "QUARLO.CFG", image);
    qt::write_file(
        dir / "pc.ini",
        "[video]\ndisplay = terminal\nadapter = colour\n[state]\ndir = " + dir.path + "\n");
    const std::string run = "cd " + quote(dir.path) +
                            " && env -u NO_COLOR QUARLO_PC=" + quote(dir / "pc.ini") +
                            " COMSPEC=/bin/sh TERM=tmux-256color " + quote(quarlo);
    Tmux tmux(run, dir.path);
    if (!tmux.wait_for("Terminal Disk")) {
        const std::string shown = tmux.text();
        // The same command is run again outside tmux to read its reason. Only a build without the
        // terminal display is skipped; any other cause fails the test.
        if (sh(run + " </dev/null 2>&1").find("no terminal display") != std::string::npos)
            GTEST_SKIP() << "no terminal display in this build";
        FAIL() << "the menu did not show:\n" << shown;
    }
    const Pane menu = tmux.pane();
    ASSERT_GE(menu.size(), 25u);
    ASSERT_EQ(menu[4][1].bg, 4) << "menu bars are blue";  // sanity of the colour reading

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Exit from this menu (Y/N)?")) << tmux.text();
    const Pane prompt = tmux.pane();
    // Two corners and 38 lines make the full width of 40.
    EXPECT_EQ(
        row_chars(prompt, 5, 20, 40), "┌" + [] {
            std::string s;
            for (int i = 0; i < 38; ++i) s += "─";
            return s;
        }() + "┐");
    EXPECT_EQ(row_chars(prompt, 9, 20, 4), "│   ");
    EXPECT_EQ(row_chars(prompt, 9, 24, 26), "Exit from this menu (Y/N)?");
    EXPECT_EQ(row_chars(prompt, 13, 20, 1), "└");
    EXPECT_EQ(row_chars(prompt, 13, 59, 1), "┘");
    // Bright white on black over the whole window.
    for (int y = 5; y < 14; ++y)
        for (int x = 20; x < 60; ++x) {
            const Cell& c = prompt[y][x];
            // Bright white may come back as colour 15 or as bold 7, and black as colour 0 or as
            // the terminal's default.
            ASSERT_TRUE(c.fg == 15 || (c.fg == 7 && c.bold)) << x << "," << y << " fg " << c.fg;
            ASSERT_TRUE(c.bg == 0 || c.bg == -1) << x << "," << y << " bg " << c.bg;
        }
    EXPECT_EQ(row_chars(prompt, 2, 0, 80), row_chars(menu, 2, 0, 80));

    tmux.keys("x Enter n");
    ASSERT_TRUE(tmux.wait_for("Press the letter")) << tmux.text();
    // The awaited text can be there before the whole screen is repainted.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Pane after = tmux.pane();
    for (int y = 0; y < 25; ++y) {
        // Equal text also means equally many cells, so the colour loop below can index `after` by
        // the menu's row length.
        ASSERT_EQ(row_chars(after, y, 0, 80), row_chars(menu, y, 0, 80)) << "row " << y;
        for (int x = 0; x < 80 && x < static_cast<int>(menu[y].size()); ++x) {
            ASSERT_EQ(after[y][x].fg, menu[y][x].fg) << x << "," << y;
            ASSERT_EQ(after[y][x].bg, menu[y][x].bg) << x << "," << y;
        }
    }

    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_for("Exit from this menu"));
    tmux.keys("y");
    // Ending takes a moment after the key, so the pane is polled for about five seconds.
    for (int t = 0; t < 100 && tmux.dead().find('1') == std::string::npos; ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(tmux.dead().find('1'), std::string::npos) << "quarlo did not end on Y";
}

}  // namespace
