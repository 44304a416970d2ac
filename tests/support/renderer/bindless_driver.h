#pragma once

#include <map>
#include <string>

namespace Testing {

/// Where the driver with bindless textures is unpacked: the build names it BINDLESS_DRIVER.
inline std::string BindlessDriverFolder() {
    return BINDLESS_DRIVER;
}

/// What puts a process on that driver. Its libraries must also come first in the process's search path: the tests'
/// CMake list sees to that for a renderer host, and a child process takes `LD_LIBRARY_PATH` from
/// BindlessDriverLibraries.
inline std::map<std::string, std::string> BindlessDriver() {
    return {{"VK_ICD_FILENAMES", BindlessDriverFolder() + "/usr/share/vulkan/icd.d/lvp_icd.json"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"GALLIUM_DRIVER", "zink"},
            {"MESA_LOADER_DRIVER_OVERRIDE", "zink"}};
}

/// The folder of the driver's libraries.
inline std::string BindlessDriverLibraries() {
    return BindlessDriverFolder() + "/usr/lib/x86_64-linux-gnu";
}

} // namespace Testing
