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

/// A renderer host with the material system, on that driver. The driver cannot run the tiled light renderer, so lights
/// take the other one; `extra` adds settings or overrides these.
inline RendererHost::Options MaterialSystemOnTheDriver(const RendererHost::Settings& extra = {}) {
    RendererHost::Settings settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}};
    for (const auto& [name, value] : extra)
        settings[name] = value;
    return {.settings = std::move(settings), .environment = BindlessDriver()};
}

} // namespace Testing
