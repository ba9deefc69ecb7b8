// The printer device "prn": LPT1's port word in the BIOS data area selects
// the destination the machine settings give for that port.
#pragma once

#include <string>

namespace dos {

// Opens the destination of LPT1 for writing; returns a host descriptor, or
// -1 with `error` set (port word 0, no destination, open failure).
int printer_open(std::string& error);
// Closes a descriptor from printer_open (waits for a spooler command).
// Returns 0 when everything was delivered, -1 otherwise.
int printer_close(int fd);

}  // namespace dos
