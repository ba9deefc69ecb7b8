// The terminal key decoder on any byte stream, cut into any pieces that
// arrive at any times.
//
// Input: a list of events. Each begins with a control byte: its low four
// bits give the number of bytes that follow in this piece (0-15), its high
// four bits the time since the previous event (0-14 ms, or 15: a wait of
// 25-280 ms given by one more byte); the top bit of that extra byte makes
// the event an expire() call instead of a piece.
//
// The decoder must give exactly the keys of a second decoder fed the same
// bytes in one piece per stretch between two expiries, and never a key word
// of 0. The deadline must be the last piece's time plus ESC_DELAY_MS (or
// MOUSE_DELAY_MS for a mouse report begun) while bytes are held, and
// expire() at the deadline must leave nothing held.
// The mouse reports found must be those the second decoder finds.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/terminal/keydecode.h"
#include "support.h"

namespace {

std::string words(const std::vector<uint16_t>& keys) {
    std::string out;
    char buf[8];
    for (uint16_t k : keys) {
        std::snprintf(buf, sizeof buf, "%04X ", k);
        out += buf;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t DELAY = pc::KeyDecoder::ESC_DELAY_MS;
    constexpr int64_t MOUSE_DELAY = pc::KeyDecoder::MOUSE_DELAY_MS;
    pc::KeyDecoder split, whole;
    std::vector<uint16_t> split_keys, whole_keys;
    std::vector<uint8_t> stretch;  // bytes since the last expiry
    // What happened, formatted only when a check fails.
    struct Event {
        int64_t at;
        bool expire;
        size_t from, count;
    };
    std::vector<Event> events;
    auto trace = [&] {
        std::string out;
        for (const Event& e : events) {
            out += (e.expire ? "expire@" : "feed@") + std::to_string(e.at);
            if (!e.expire)
                out +=
                    "[" +
                    fz::show(std::string(reinterpret_cast<const char*>(data) + e.from, e.count)) +
                    "]";
            out += " ";
        }
        return out;
    };
    int64_t now = 1000;
    int64_t whole_now = 1000;

    // The reference decoder sees every stretch in one piece, then resolves it.
    auto end_stretch = [&](bool resolve) {
        whole.feed(stretch, whole_now, whole_keys);
        stretch.clear();
        if (resolve) {
            whole_now += 2 * MOUSE_DELAY;
            whole.expire(whole_now, whole_keys);
        }
    };

    size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        size_t count = control & 0x0F;
        unsigned gap = control >> 4;
        bool expire_call = false;
        if (gap == 15) {
            const uint8_t extra = i < size ? data[i++] : 0;
            gap = 25 + (extra & 0x7F) * 2;
            expire_call = (extra & 0x80) != 0;
        }
        now += gap;
        // Held bytes past their deadline are resolved by the feed or expire below.
        const bool expires = split.holding() && now >= *split.deadline();
        if (expires) end_stretch(true);
        if (expire_call) {
            events.push_back({now, true, 0, 0});
            split.expire(now, split_keys);
            FZ_CHECK(!expires || !split.holding(), trace());
            continue;
        }
        if (count > size - i) count = size - i;
        std::span<const uint8_t> piece(data + i, count);
        i += count;
        events.push_back({now, false, i - count, count});
        split.feed(piece, now, split_keys);
        stretch.insert(stretch.end(), piece.begin(), piece.end());
        if (split.holding()) {
            FZ_CHECK(split.deadline().has_value(), trace());
            FZ_CHECK(!count || *split.deadline() == now + DELAY ||
                         *split.deadline() == now + MOUSE_DELAY,
                     trace());
        } else {
            FZ_CHECK(!split.deadline().has_value(), trace());
        }
    }
    // The end: whatever is held is resolved at its deadline.
    if (split.holding()) {
        const int64_t at = *split.deadline();
        split.expire(at, split_keys);
        FZ_CHECK(!split.holding(), trace() + " expire at the deadline left bytes held");
    }
    end_stretch(true);

    for (uint16_t k : split_keys) FZ_CHECK(k != 0, trace() + "\nkeys " + words(split_keys));
    FZ_CHECK(split_keys == whole_keys,
             trace() + "\n pieces " + words(split_keys) + "\n  whole " + words(whole_keys));
    // Mouse reports among the keys come out alike too, each a cell of the
    // reports' range.
    const std::vector<pc::MouseEvent> split_mouse = split.take_mouse(),
                                      whole_mouse = whole.take_mouse();
    FZ_CHECK(split_mouse == whole_mouse, trace() + "\nmouse events differ");
    for (const pc::MouseEvent& e : split_mouse)
        FZ_CHECK(e.button >= 0 && e.button <= 2 && e.col >= 0 && e.row >= 0, trace());
    return 0;
}
