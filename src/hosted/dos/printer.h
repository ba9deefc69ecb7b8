// The printer device "prn": LPT1's port word in the BIOS data area selects
// the destination the machine settings give for that port.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace dos {

// Opens the destination of LPT1 for writing; returns a host descriptor, or
// -1 with `error` set (port word 0, no destination, open failure).
int printer_open(std::string& error);
// Closes a descriptor from printer_open (waits for a spooler command).
// Returns 0 when everything was delivered, -1 otherwise.
int printer_close(int fd);

// Whether a printer file of status `st` may be appended to for user `uid`: a
// regular file of that user's with one name, or a pipe of theirs, that no
// one else may write. Otherwise false, `why` the reason.
bool printer_file_usable(const struct stat& st, uid_t uid, std::string& why);

}  // namespace dos
