// The two options every program answers, --help (also -h, and the
// platform's own help switch) and --version, given as its only argument.
// Plain C string calls: each program's main includes it on every platform
// and passes its own standard-output writer. The texts are the platform's,
// linked in with it (hosted_help.cpp, dos_help.cpp): each program names
// itself as its platform knows it.
#pragma once

#include <cstring>

#include "dos/dos.h"

// QUARLODECK_VERSION, a string literal, comes from the build (cmake/Version.cmake).
#ifndef QUARLODECK_VERSION
#error "QUARLODECK_VERSION is defined by the build"
#endif

// A program's name, as its platform calls it, and its usage text.
struct CliHelp {
    const char* name;
    const char* usage;
};

extern const CliHelp CLI_QUARLO, CLI_QUARLOP, CLI_QUAREDT, CLI_QUARLBL, CLI_PORTSWAP;
// The lines on the help and version switches, after every usage text.
extern const char CLI_SWITCHES[];

// When the one argument asks for help or the version, writes the usage text or the
// name and version with `put` and returns true: the caller then ends with
// exit code 0 before doing anything else. Otherwise returns false and
// writes nothing.
inline bool cli_answer(int argc, char** argv, const CliHelp& help, void (*put)(const char*)) {
    if (argc != 2 || argv[1] == nullptr) return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        dos_help_switch(argv[1])) {
        put(help.usage);
        put(CLI_SWITCHES);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        put(help.name);
        put(" (Quarlodeck) ");
        put(QUARLODECK_VERSION);
        put("\n");
        return true;
    }
    return false;
}
