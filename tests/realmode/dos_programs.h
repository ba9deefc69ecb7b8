// The DOS build both runners copy their programs from (QUARLO_DOS_DIR).
#pragma once

#include <span>
#include <string>

#include "support/support.h"

namespace dostest {

// True when every one of `programs` is in the DOS build; otherwise false and
// the first one missing.
inline bool programs_built(std::span<const char* const> programs, std::string& why) {
    for (const char* p : programs)
        if (!qt::file_exists(std::string(QUARLO_DOS_DIR) + "/" + p)) {
            why = std::string("no ") + p + " in " QUARLO_DOS_DIR " (scripts/dos builds it)";
            return false;
        }
    return true;
}

}  // namespace dostest
