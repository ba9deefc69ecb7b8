// The headless display: keys from a script, the screen dumped as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc {

std::unique_ptr<Backend> make_headless_backend();

// Parses a key script ("ab<Esc><F1><0x3b00>") into BIOS key words: each
// character as the keyboard types it, named keys in angle brackets; <Snap>
// gives KEY_SNAP. Returns false on a token it does not know.
bool parse_key_script(std::string_view script, std::string& error, std::vector<uint16_t>& out);

}  // namespace pc
