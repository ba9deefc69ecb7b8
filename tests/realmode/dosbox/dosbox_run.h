// Runs DOS programs in a headless DOSBox: a folder mounted as C:, keys fed
// by QKEYS from a key script, screens from video memory at each <Snap>.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace dosbox {

struct Spec {
    std::string command;                       // the DOS command line run after QKEYS
    std::string keys;                          // key script as for the hosted headless display
    std::map<std::string, std::string> files;  // name on C: -> bytes
    std::vector<std::string> before;           // more autoexec lines before QKEYS
    bool mono = false;                         // machine=hercules: mode 7 at B000h
    std::string cycles = "fixed 20000";
    int timeout_s = 60;
};

struct Run {
    int status = -1;  // the command's errorlevel (0 to 255), -1 when unknown
    std::vector<qt::Dump> screens;
    std::vector<uint16_t> lpt1, lpt2;  // the printer port words at each snap
    std::string date;                  // DOS's date at the first snap, YYYY-MM-DD
    std::shared_ptr<qt::TempDir> dir;  // C: after the run
    std::string file(const std::string& name) const;
    bool has(const std::string& name) const;
    std::string log;  // what DOSBox printed, for failure messages
};

// True when the DOS build and DOSBox are at hand.
bool available(std::string& why);
Run run(const Spec& spec);

}  // namespace dosbox
