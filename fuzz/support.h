// Shared harness of the fuzz targets: a fresh headless PC on a private
// folder for every input, and the program's fatal end turned into a return.
//
// dos_exit is wrapped at link time (-Wl,--wrap): while fz::guarded runs a
// call, dos_exit jumps back into guarded with the exit code instead of ending
// the process. Elsewhere it ends the program as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/settings.h"

namespace fz {

// Prints the message and aborts (the fuzzer keeps the input).
[[noreturn]] void fail(const char* what, const std::string& detail = "");
#define FZ_CHECK(cond, detail) \
    ((cond) ? (void)0 : ::fz::fail(__FILE__ ":" FZ_STR(__LINE__) ": " #cond, (detail)))
#define FZ_STR(x) FZ_STR2(x)
#define FZ_STR2(x) #x

// The private folder of this process (removed at exit):
//   root()/c      drive C, current directory at its root
//   root()/d      drive D
//   root()/state  the kept BIOS data area
//   root()/printer.out  where "prn" writes
const std::string& root();
std::string drive_c();
std::string drive_d();
std::string state_dir();
std::string printer_file();

// Machine settings of every run: headless, drives C and D, the state folder,
// both printers to printer_file(), a fixed date.
pc::Settings base_settings();

// A fresh PC and DOS: memory, keys and BIOS data area as at power-on, DOS on
// drive C at its root, every file handle a previous input left open closed.
void reset_machine();

// Runs fn(arg). Returns -1 when it returned, else the code it gave dos_exit.
int guarded(void (*fn)(void*), void* arg);
template <class F>
int guarded(F& f) {
    return guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// Removes a file or a folder with everything in it.
void remove_all(const std::string& path);

// A 1505-byte configuration image: all zero but the marker.
std::string valid_config();

// Readable form of bytes for failure messages.
std::string show(std::string_view bytes);
// Where two byte strings differ: their sizes and the first difference with
// a little context.
std::string difference(std::string_view got, std::string_view want);

}  // namespace fz
