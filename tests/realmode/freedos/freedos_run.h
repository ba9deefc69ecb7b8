// Runs DOS programs on a real DOS kernel: a copy of a boot diskette (FreeDOS
// or MS-DOS 4.00) with the programs added, booted in QEMU. Keys are typed through QEMU's
// machine protocol; screens, the cursor and the BIOS data area are read from
// guest memory; each parallel port prints into a file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace freedos {

// A DOS kernel the runs boot, and what it shows in words of its own: the one
// place the tests look up where two kernels differ.
struct Kernel {
    const char* name;        // in test names
    const char* variable;    // the environment variable naming its boot diskette
    const char* configured;  // the diskette named when configuring, "" for none
    const char* prompt;      // COMMAND.COM's prompt on A: with no PROMPT set
    const char* retry;       // the Retry choice of DOS's critical-error question
};

// The kernels whose diskette was named when configuring.
std::vector<Kernel> kernels();

// What the test does to the machine, in order.
struct Step {
    enum Kind {
        KEYS,       // a key script; <Snap> waits until the program waits for a key,
                    // then takes the screen; the key word 0000h is Ctrl+Break
        WAIT_TEXT,  // until `text` shows on the screen
        EJECT,      // the diskette out of drive `text` ("A" or "B")
        INSERT,     // the run's diskette back into drive `text`, writable
        PAUSE,      // `text` milliseconds
    } kind;
    std::string text;
};

struct Spec {
    const Kernel* kernel = nullptr;              // booted from its diskette
    std::string command;                         // the DOS command line AUTOEXEC.BAT runs
    std::vector<std::string> before;             // AUTOEXEC.BAT lines before it
    std::vector<Step> steps;                     // done while the command runs
    std::map<std::string, std::string> files;    // name on A: -> bytes
    int printers = 2;                            // parallel ports: LPT1 at 378h, LPT2 at 278h
    bool drive_b = true;                         // a second drive, with no medium
    std::map<std::string, std::string> b_files;  // if any: a diskette in B: with these
    bool read_only = false;                      // A: write-protected
    int timeout_s = 30;
};

struct Run {
    int status = -1;  // the command's errorlevel, -1 when unknown or the run did not end
    std::vector<qt::Dump> screens;     // each <Snap>, then the screen at the end
    std::vector<uint16_t> lpt1, lpt2;  // the printer port words at each snap
    std::string printed[2];            // what LPT1 and LPT2 printed
    std::shared_ptr<qt::TempDir> dir;  // the run's files: the diskette image a.img
    std::string log;                   // what went wrong, and QEMU's output
    bool ended = false;                // AUTOEXEC.BAT came to its end
    // A file of A: (or of B: as "B:NAME"), "" when missing.
    std::string file(const std::string& name) const;
    bool has(const std::string& name) const;
};

// The kernel's diskette, QEMU and the DOS build at hand; otherwise false and
// what is missing.
bool available(const Kernel& kernel, std::string& why);
Run run(const Spec& spec);

}  // namespace freedos
