// Mouse reports in the terminal's byte stream to mouse events, beside keys.
#include "pc/mousedecode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pc/keydecode.h"

namespace {

using pc::MouseEvent;

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Report {
    const char* bytes;
    std::optional<MouseEvent> event;
};

// Coordinates in reports count from 1; events from 0.
const std::vector<Report> REPORTS = {
    {"\x1b[<0;6;5M", MouseEvent{0, true, 5, 4}},
    {"\x1b[<0;6;5m", MouseEvent{0, false, 5, 4}},
    {"\x1b[<2;80;25M", MouseEvent{2, true, 79, 24}},
    {"\x1b[<1;1;1m", MouseEvent{1, false, 0, 0}},
    {"\x1b[<16;10;3M", MouseEvent{0, true, 9, 2}},  // with Ctrl
    {"\x1b[<200;300;120M", std::nullopt},           // an extra button
    {"\x1b[<32;10;3M", std::nullopt},               // motion with the left button
    {"\x1b[<35;10;3M", std::nullopt},               // motion, no button
    {"\x1b[<64;10;3M", std::nullopt},               // wheel
    {"\x1b[<0;0;3M", std::nullopt},                 // no column 0
    {"\x1b[<0;10M", std::nullopt},                  // too few numbers
    {"\x1b[<0;10;3;4M", std::nullopt},              // too many
    {"\x1b[<0;10;3x", std::nullopt},                // another final byte
    {"\x1b[M !!", MouseEvent{0, true, 0, 0}},       // the older form
    {"\x1b[M\x22\x2a\x25", MouseEvent{2, true, 9, 4}},
    {"\x1b[M#\x2a\x25", MouseEvent{0, false, 9, 4}},  // release, button unsaid
    {"\x1b[M`!!", std::nullopt},                      // wheel
};

std::string show(const std::vector<MouseEvent>& events) {
    std::string s;
    for (const MouseEvent& e : events)
        s += std::to_string(e.button) + (e.pressed ? "+" : "-") + "@" + std::to_string(e.col) +
             "," + std::to_string(e.row) + " ";
    return s;
}

// Each report alone, between two keys: the keys stay keys, the report gives
// its event or nothing, and no byte of it becomes a key.
TEST(MouseReports, TableBetweenKeys) {
    for (const Report& r : REPORTS) {
        SCOPED_TRACE(testing::PrintToString(r.bytes));
        pc::KeyDecoder d;
        std::vector<uint16_t> keys;
        d.feed(bytes_of(std::string("a") + r.bytes + "b"), 1000, keys);
        EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x3062}));
        std::vector<MouseEvent> want;
        if (r.event) want.push_back(*r.event);
        EXPECT_EQ(show(d.take_mouse()), show(want));
        EXPECT_TRUE(d.take_mouse().empty());
        EXPECT_FALSE(d.holding());
    }
}

// Any split of a stream of reports and keys gives the same keys and events.
TEST(MouseReports, AnySplitGivesTheSameEvents) {
    std::string stream;
    std::vector<MouseEvent> want;
    std::vector<uint16_t> want_keys;
    for (const Report& r : REPORTS) {
        stream += std::string(r.bytes) + "x";
        if (r.event) want.push_back(*r.event);
        want_keys.push_back(0x2D78);
    }
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        pc::KeyDecoder d;
        std::vector<uint16_t> keys;
        std::vector<MouseEvent> got;
        int64_t now = 1000;
        for (size_t pos = 0; pos < stream.size();) {
            size_t n = std::min<size_t>(1 + rng() % 7, stream.size() - pos);
            d.feed(bytes_of(stream.substr(pos, n)), now, keys);
            pos += n;
            now += int64_t(rng() % 20);  // within the Esc delay
            d.expire(now, keys);
            for (const MouseEvent& e : d.take_mouse()) got.push_back(e);
        }
        ASSERT_EQ(show(got), show(want)) << "round " << round;
        ASSERT_EQ(keys, want_keys) << "round " << round;
    }
}

}  // namespace
