#pragma once

#include "support/renderer/bindless_driver.h"
#include "support/renderer/renderer_host.h"

namespace Testing {

/// A renderer host with the material system, on that driver. The driver cannot run the tiled light renderer, so lights
/// take the other one; `extra` adds settings or overrides these.
inline RendererHost::Options MaterialSystemOnTheDriver(const RendererHost::Settings& extra = {}) {
    RendererHost::Settings settings = {{"r_materialSystem", "1"}, {"r_realtimeLightingRenderer", "0"}};
    for (const auto& [name, value] : extra)
        settings[name] = value;
    return {.settings = std::move(settings), .environment = BindlessDriver()};
}

} // namespace Testing
