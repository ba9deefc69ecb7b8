// The headless display: keys from a script, the screen dumped as text.
#pragma once

#include <memory>

#include "pc/machine.h"

namespace pc {

std::unique_ptr<Backend> make_headless_backend();

}  // namespace pc
