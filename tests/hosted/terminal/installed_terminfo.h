// The compiled terminal descriptions installed on this machine, for the
// tests that go through every one of them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace terminfo_dirs {

inline const char* const FOLDERS[] = {"/usr/share/terminfo", "/lib/terminfo"};

struct Entry {
    std::string folder, name, path;
};

// Every compiled description in the installed folders, in a fixed order.
inline std::vector<Entry> entries() {
    namespace fs = std::filesystem;
    std::vector<Entry> out;
    for (const char* folder : FOLDERS) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        for (const auto& sub : fs::directory_iterator(folder)) {
            if (!sub.is_directory()) continue;
            for (const auto& file : fs::directory_iterator(sub.path()))
                if (file.is_regular_file())
                    out.push_back({folder, file.path().filename().string(), file.path().string()});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return out;
}

}  // namespace terminfo_dirs
