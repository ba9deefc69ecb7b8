// The help viewer on any help file: the index help_load builds, the chunks
// help_read_line gives, and what help_show writes into its window for topics
// chosen by name, at any window position, with any keys, with the window
// layer's allocations failing or not, called directly and as the F1 handler.
//
// Input: the first HEADER bytes steer the run (topics, positions, keys); the
// rest is the help file. A model of the file format (text-mode rule, chunks
// of at most 79 characters, headers, bodies) gives the expected index and
// window text; the screen and the cursor must be as before each help_show,
// with no window or allocation left behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/textmode.h"
#include "entry/help.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "support.h"
#include "window/window.h"

extern "C" void __real__Z8win_putcP6Windowi(Window* win, int ch);
extern "C" void __wrap__Z8win_putcP6Windowi(Window* win, int ch);

namespace {

constexpr size_t HEADER = 64;
constexpr size_t CHUNK = HELP_LINE_SIZE - 1;
constexpr char CLOSING_TEXT[] = " F1 or ESC to return";
constexpr uint16_t WORD_F1 = 0x3B00;
constexpr uint16_t WORD_ESC = 0x011B;
constexpr uint16_t WORD_Q = 0x1071;

// What help_show writes into windows, while recording.
bool recording = false;
std::string written;

struct RefTopic {
    std::string name;
    int height, width;
    size_t first, end;  // body chunks [first, end)
};

struct RefFile {
    std::vector<std::string> chunks;
    std::vector<bool> line_start;
    std::vector<RefTopic> topics;
};

RefFile model(const std::string& raw) {
    RefFile f;
    std::string chunk;
    for (char c : raw) {
        if (c == '\r') continue;
        if (c == 26) break;
        chunk += c == '\0' ? ' ' : c;
        if (c == '\n' || chunk.size() == CHUNK) {
            f.chunks.push_back(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty()) f.chunks.push_back(chunk);
    for (size_t i = 0; i < f.chunks.size(); ++i)
        f.line_start.push_back(i == 0 || f.chunks[i - 1].back() == '\n');

    const size_t n = f.chunks.size();
    // Every chunk counts as a line: one that begins with < after a full
    // chunk of a long line is a header too.
    auto header = [&](size_t i) { return f.chunks[i][0] == '<'; };
    size_t i = 0;
    while (i < n && !header(i)) ++i;  // lines before the first header
    while (f.topics.size() < HELP_MAX_TOPICS && i < n && f.chunks[i].rfind("<end>", 0) != 0) {
        RefTopic t;
        const std::string& h = f.chunks[i];
        for (size_t k = 1; k <= HELP_NAME_LEN && k < h.size() && h[k] != '\n'; ++k) t.name += h[k];
        t.name.resize(HELP_NAME_LEN, ' ');
        ++i;
        while (i < n && !f.line_start[i]) ++i;  // the rest of the header line
        t.first = i;
        t.height = 3;
        t.width = HELP_MIN_WIDTH;
        while (i < n && !header(i)) {
            ++t.height;
            t.width = std::max(t.width, int(f.chunks[i].size()) + 2);
            ++i;
        }
        t.end = i;
        f.topics.push_back(t);
    }
    return f;
}

// The code kbd_getkey gives for a key word; 0000h (left by Ctrl+Break) is
// no key at all.
int key_code(uint16_t word) {
    if (word & 0xFF) return word & 0xFF;
    return (word >> 8) ? ((word >> 8) | 0x80) : K_NONE;
}

bool closes(uint16_t word) {
    const int code = key_code(word);
    return code == K_F1 || code == K_ESC;
}

std::vector<uint16_t> drain_keys() {
    std::vector<uint16_t> left;
    while (pc::key_waiting()) {
        REGS r{};
        int86(0x16, &r, &r);
        left.push_back(r.ax);
    }
    return left;
}

std::string screen_bytes() {
    auto mem = pc::memory();
    return std::string(reinterpret_cast<const char*>(mem.data()) + (uint32_t(SEG_COLOUR_TEXT) << 4),
                       4000);
}

}  // namespace

void __wrap__Z8win_putcP6Windowi(Window* win, int ch) {
    if (recording) written += static_cast<char>(ch);
    __real__Z8win_putcP6Windowi(win, ch);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER) return -1;
    fz::reset_machine();
    FuzzedDataProvider steer(data, HEADER);
    const std::string raw(reinterpret_cast<const char*>(data) + HEADER, size - HEADER);
    const bool present = steer.ConsumeIntegralInRange<int>(0, 7) != 0;
    const std::string host = fz::drive_c() + "/HELP.HLP";
    fz::remove_all(host);
    if (present) fz::write_file(host, raw);
    const RefFile ref = model(present ? raw : std::string());

    // A fresh program: nothing loaded yet.
    help_file = -1;
    help_file_name[0] = '\0';
    help_count = 0;
    help_current = 0;
    kbd_hot_handler = nullptr;
    kbd_in_hot_handler = 0;
    win_fail_allocs_after(-1);

    help_load("HELP.HLP");
    FZ_CHECK(kbd_hot_handler == help_show && kbd_hot_key == K_F1, "F1 not armed");
    FZ_CHECK(help_count == int(ref.topics.size()), "help_count " + std::to_string(help_count) +
                                                       ", model " +
                                                       std::to_string(ref.topics.size()));
    for (int t = 0; t < help_count; ++t) {
        const HelpTopic& got = help_topics[t];
        const RefTopic& want = ref.topics[size_t(t)];
        const std::string what = "topic " + std::to_string(t) + " '" + fz::show(want.name) + "'";
        FZ_CHECK(std::string(got.name) == want.name, what + ": name '" + fz::show(got.name) + "'");
        FZ_CHECK(got.height == std::min(want.height, 32767),
                 what + ": height " + std::to_string(got.height));
        FZ_CHECK(got.width == want.width, what + ": width " + std::to_string(got.width));
        FZ_CHECK(got.offset >= 0 && size_t(got.offset) <= raw.size(),
                 what + ": offset " + std::to_string(got.offset));
    }

    // The chunks from the start of the file, into a buffer of exactly its size.
    if (help_file >= 0) {
        FZ_CHECK(text_seek(help_file, 0) == 0, "seek");
        auto buf = std::make_unique<char[]>(HELP_LINE_SIZE);
        for (size_t c = 0;; ++c) {
            const int n = help_read_line(buf.get());
            if (n == 0) {
                FZ_CHECK(c == ref.chunks.size(), "chunks end after " + std::to_string(c));
                FZ_CHECK(std::strcmp(buf.get(), "<end>") == 0, "no <end> at the end");
                break;
            }
            FZ_CHECK(c < ref.chunks.size() && std::string(buf.get()) == ref.chunks[c] &&
                         size_t(n) == ref.chunks[c].size(),
                     "chunk " + std::to_string(c) + " '" + fz::show(buf.get()) + "'");
        }
    } else {
        FZ_CHECK(!present, "help file not opened");
    }

    const int rounds = steer.ConsumeIntegralInRange<int>(1, 4);
    for (int round = 0; round < rounds; ++round) {
        // The topic: one of the file's, a cut-off name, none, or any 8 bytes.
        std::string topic;
        const char* topic_arg = nullptr;
        const int how = steer.ConsumeIntegralInRange<int>(0, 4);
        const size_t pick = steer.ConsumeIntegral<uint8_t>();
        if (how <= 1 && !ref.topics.empty()) {
            topic = ref.topics[pick % ref.topics.size()].name;
        } else if (how == 2 && !ref.topics.empty()) {
            topic = ref.topics[pick % ref.topics.size()].name.substr(0, pick % HELP_NAME_LEN);
        } else if (how != 3) {
            topic = steer.ConsumeBytesAsString(HELP_NAME_LEN);
        }
        if (how != 3) topic_arg = topic.c_str();
        const int col = steer.ConsumeIntegralInRange<int>(-10, 100);
        const int row = steer.ConsumeIntegralInRange<int>(-10, 40);
        help_select(topic_arg, col, row);

        int want_current = help_count;
        if (topic_arg)
            for (int t = 0; t < help_count; ++t)
                if (std::strncmp(help_topics[t].name, topic_arg, HELP_NAME_LEN) == 0) {
                    want_current = t;
                    break;
                }
        FZ_CHECK(help_current == want_current, "help_select chose " + std::to_string(help_current));
        FZ_CHECK(help_win_col == col && help_win_row == row, "help_select position");

        const bool hot = steer.ConsumeBool();
        const int fail_after = steer.ConsumeIntegralInRange<int>(-1, 1);
        std::vector<uint16_t> keys;
        for (int k = steer.ConsumeIntegralInRange<int>(0, 6); k > 0; --k)
            keys.push_back(steer.ConsumeIntegral<uint16_t>());

        // A screen to be restored, and the cursor somewhere on it.
        auto mem = pc::memory();
        for (size_t b = 0; b < 4000; ++b)
            mem[(uint32_t(SEG_COLOUR_TEXT) << 4) + b] = static_cast<uint8_t>(b * 7 + size_t(round));
        scr_gotoxy(5 + round, 7);
        const std::string before = screen_bytes();
        int16_t cur_col = 0, cur_row = 0, after_col = -1, after_row = -1;
        scr_getxy(&cur_col, &cur_row);
        const int live = win_allocs_live();

        const bool shown = help_current >= 0 && help_current < help_count && fail_after < 0;
        std::string want_text;
        if (shown) {
            const HelpTopic& ht = help_topics[help_current];
            const RefTopic& t = ref.topics[size_t(help_current)];
            const int lines = ht.height - 3;
            const int visible = std::min<int>(ht.height, WIN_SCREEN_ROWS) - 3;
            const int skip = lines > visible ? lines - visible : 0;
            for (int l = 0; l < lines && t.first + size_t(l) < t.end; ++l) {
                if (l < skip) continue;
                const std::string& chunk = ref.chunks[t.first + size_t(l)];
                want_text += chunk;
                if (chunk.back() != '\n') want_text += '\n';
            }
            want_text += CLOSING_TEXT;
        }

        std::vector<uint16_t> want_left;
        written.clear();
        recording = true;
        win_fail_allocs_after(fail_after);
        if (hot) {
            // F1 read by the waiting code: the handler runs inside kbd_getkey.
            for (uint16_t& k : keys)
                if (closes(k)) k = 0x2D78;  // 'x'
            pc::push_key(WORD_F1);
            for (uint16_t k : keys) pc::push_key(k);
            pc::push_key(WORD_ESC);
            pc::push_key(WORD_Q);
            const int got = kbd_getkey();
            int want = 'q';
            if (!shown) {
                want = keys.empty() ? K_ESC : key_code(keys[0]);
                want_left.assign(keys.begin() + (keys.empty() ? 0 : 1), keys.end());
                if (!keys.empty()) want_left.push_back(WORD_ESC);
                want_left.push_back(WORD_Q);
            }
            FZ_CHECK(got == want, "kbd_getkey gave " + std::to_string(got) + " after F1, want " +
                                      std::to_string(want));
        } else {
            std::vector<uint16_t> queue = keys;
            queue.push_back(WORD_ESC);
            for (uint16_t k : queue) pc::push_key(k);
            kbd_in_hot_handler = 1;
            help_show();
            kbd_in_hot_handler = 0;
            // Keys are read up to the first F1 or Esc, that one included.
            size_t first = 0;
            if (shown)
                while (!closes(queue[first])) ++first;
            want_left.assign(queue.begin() + (shown ? long(first) + 1 : 0), queue.end());
        }
        win_fail_allocs_after(-1);
        recording = false;

        FZ_CHECK(written == want_text,
                 "window text\n got " + fz::show(written) + "\nwant " + fz::show(want_text));
        FZ_CHECK(drain_keys() == want_left, "keys left over differ");
        FZ_CHECK(win_top == nullptr && win_bottom == nullptr, "a window was left open");
        FZ_CHECK(win_allocs_live() == live, "window allocations leaked");
        FZ_CHECK(screen_bytes() == before, "the screen under the help window was not restored");
        scr_getxy(&after_col, &after_row);
        FZ_CHECK(after_col == cur_col && after_row == cur_row, "the cursor was not put back");
    }

    // Loading the same name again changes nothing.
    const int16_t count = help_count, current = help_current;
    const int stream = help_file;
    help_load("HELP.HLP");
    FZ_CHECK(help_count == count && help_current == current && help_file == stream,
             "a second help_load of the same name reloaded");
    return 0;
}
