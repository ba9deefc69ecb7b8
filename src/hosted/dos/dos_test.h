// Test hooks of the hosted DOS.
#pragma once

#include <map>
#include <string>

// Replaces the drive table (empty: C = "/") and sets each drive's current
// directory from `cwd_host` as at start-up; closes every text stream and
// forgets buffered console output. Current drive C (or the first mapped).
void dos_reset_for_test(const std::map<char, std::string>& drives, const std::string& cwd_host);
