// The menu file listing: for any file that loads, the listing parses back
// into the same texts and formats again to the same listing; any text given
// as a listing parses or is refused, and what parses formats to a listing
// that parses to the same record.
//
// Input: byte 0 chooses the reading (even: a menu file, odd: a listing);
// the rest is the file or the listing.
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config.h"
#include "support.h"
#include "tools/listing.h"

namespace {

bool same_texts(const MenuConfig& a, const MenuConfig& b) {
    auto same = [](const char* x, const char* y, size_t width) {
        const size_t n = config_text_len(x, width);
        return n == config_text_len(y, width) && std::memcmp(x, y, n) == 0;
    };
    for (int k = 0; k < ENTRY_COUNT; ++k)
        if (!same(a.entries[k].desc, b.entries[k].desc, DESC_SIZE) ||
            !same(a.entries[k].command, b.entries[k].command, COMMAND_SIZE))
            return false;
    return same(a.disk_title, b.disk_title, TITLE_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const bool as_listing = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    --size;
    static MenuConfig in, out;
    std::string error;
    if (as_listing) {
        if (!listing_parse(std::string_view(bytes, size), in, error)) return 0;
    } else {
        std::memset(&in, 0, sizeof in);
        config_decode(bytes, size, &in);
        if (!config_valid(&in)) return 0;
    }
    const std::string text = listing_format(in);
    FZ_CHECK(listing_parse(text, out, error), "the listing does not parse: " + error);
    FZ_CHECK(same_texts(in, out), "the texts changed:\n" + text);
    FZ_CHECK(listing_format(out) == text, "a second listing differs:\n" + text);
    return 0;
}
