#pragma once

#include "support/renderer/renderer_host.h"

namespace Testing {

/// What puts a renderer host on the driver with bindless textures. Its libraries must come first in the search path
/// of the whole process, which the tests' CMake list sees to.
inline RendererHost::Settings BindlessDriver() {
    const std::string driver = BINDLESS_DRIVER;
    return {{"VK_ICD_FILENAMES", driver + "/usr/share/vulkan/icd.d/lvp_icd.json"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"GALLIUM_DRIVER", "zink"},
            {"MESA_LOADER_DRIVER_OVERRIDE", "zink"}};
}

} // namespace Testing
