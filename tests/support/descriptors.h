#pragma once

#include <filesystem>
#include <fstream>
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

/// How many mappings of shared memory objects this process has.
inline int MappedSharedMemory() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        count += line.find(" /dev/shm/") != line.npos;
    return count;
}

} // namespace Testing
