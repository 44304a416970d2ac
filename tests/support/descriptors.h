#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace Testing {

/// The descriptors that a process has open. Those of this process include the one that lists them.
inline std::set<int> OpenDescriptors(const std::string& process = "self") {
    std::set<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd"))
        descriptors.insert(std::stoi(entry.path().filename()));
    return descriptors;
}

} // namespace Testing
