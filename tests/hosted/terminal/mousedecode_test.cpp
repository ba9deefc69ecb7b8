// Mouse reports in the terminal's byte stream to mouse events, beside keys.
#include "pc/terminal/mousedecode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/terminal/keydecode.h"

namespace {

using pc::MouseEvent;

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Report {
    const char* bytes;
    std::vector<MouseEvent> events;
};

// Coordinates in reports count from 1; events from 0.
const std::vector<Report> REPORTS = {
    {"\x1b[<0;6;5M", {{0, true, 5, 4}}},
    {"\x1b[<0;6;5m", {{0, false, 5, 4}}},
    {"\x1b[<2;80;25M", {{2, true, 79, 24}}},
    {"\x1b[<1;1;1m", {{1, false, 0, 0}}},
    {"\x1b[<16;10;3M", {{0, true, 9, 2}}},  // with Ctrl
    {"\x1b[<200;300;120M", {}},             // an extra button
    {"\x1b[<32;10;3M", {}},                 // motion with the left button
    {"\x1b[<35;10;3M", {}},                 // motion, no button
    {"\x1b[<64;10;3M", {}},                 // wheel
    {"\x1b[<0;0;3M", {}},                   // no column 0
    {"\x1b[<0;10M", {}},                    // too few numbers
    {"\x1b[<0;10;3;4M", {}},                // too many
    {"\x1b[<0;10;3x", {}},                  // another final byte
    {"\x1b[<-1;5;5M", {}},                  // malformed: dropped whole
    {"\x1b[<0 ;5;5M", {}},
    {"\x1b[M !!", {{0, true, 0, 0}}},  // the older form
    // The older form's release does not say which button: the one pressed.
    {"\x1b[M\x22\x2a\x25\x1b[M#\x2a\x25", {{2, true, 9, 4}, {2, false, 9, 4}}},
    {"\x1b[M!\x2a\x25\x1b[M#\x2b\x25", {{1, true, 9, 4}, {1, false, 10, 4}}},
    {"\x1b[M \x2a\x25\x1b[M#\x2a\x25", {{0, true, 9, 4}, {0, false, 9, 4}}},
    {"\x1b[M#\x2a\x25", {}},  // a release without its press
    {"\x1b[M`!!", {}},        // wheel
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
        EXPECT_EQ(show(d.take_mouse()), show(r.events));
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
        want.insert(want.end(), r.events.begin(), r.events.end());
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

// A report split by more than the Esc delay still completes, and one whose
// rest never comes in time is dropped whole: no byte of a report is a key.
TEST(MouseReports, SplitReportsAreNeverTyped) {
    struct Split {
        const char* first;
        int64_t gap_ms;
        const char* rest;
        std::vector<MouseEvent> events;
    } cases[] = {
        {"\x1b[<0;6;", 30, "5M", {{0, true, 5, 4}}},
        {"\x1b[<", 400, "0;6;5m", {{0, false, 5, 4}}},
        {"\x1b[M", 30, " !!", {{0, true, 0, 0}}},
        {"\x1b[M !", 900, "!", {{0, true, 0, 0}}},
        {"\x1b[<0;6;", 1500, "5M", {}},
        {"\x1b[<", 1500, "0;6;5M", {}},
        {"\x1b[M", 1500, " !!", {}},
        {"\x1b[M ", 1500, "!!", {}},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first) + " " + std::to_string(c.gap_ms));
        pc::KeyDecoder d;
        std::vector<uint16_t> keys;
        d.feed(bytes_of(c.first), 1000, keys);
        ASSERT_TRUE(d.deadline().has_value());
        d.expire(1000 + c.gap_ms, keys);  // the display waits until the gap ends
        d.feed(bytes_of(c.rest), 1000 + c.gap_ms, keys);
        d.feed(bytes_of("b"), 1000 + c.gap_ms + 10, keys);
        d.expire(1000 + c.gap_ms + 5000, keys);
        EXPECT_EQ(keys, (std::vector<uint16_t>{0x3062}));
        EXPECT_EQ(show(d.take_mouse()), show(c.events));
    }
    // A report's introducer waits no longer than its own delay.
    pc::KeyDecoder d;
    std::vector<uint16_t> keys;
    d.feed(bytes_of("\x1b[<0"), 1000, keys);
    EXPECT_EQ(d.deadline(), 1000 + pc::KeyDecoder::MOUSE_DELAY_MS);
    d.expire(1000 + pc::KeyDecoder::MOUSE_DELAY_MS, keys);
    EXPECT_FALSE(d.holding());
    // Its rest is dropped whenever it comes; what follows is typed.
    d.feed(bytes_of("5M5M"), 1000 + 3 * pc::KeyDecoder::MOUSE_DELAY_MS, keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x0635, 0x324D}));
}

}  // namespace
