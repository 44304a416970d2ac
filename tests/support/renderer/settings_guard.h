#pragma once

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "support/core/cvar_guard.h"

namespace Testing {

/// Notes every cvar and what the renderer made of its settings and of the driver (glConfig, glConfig2, trSettings), and
/// gives them back when it goes, the cvars first: for a fixture that changes these without a RendererHost, which gives
/// back the cvars alone. It needs nothing but the renderer's settings to be linked.
class SettingsGuard {
    /// Given back after the cvars, whose callbacks may change them.
    struct Former {
        ~Former() {
            glConfig = config;
            glConfig2 = config2;
            trSettings = settings;
        }

        glconfig_t config = glConfig;
        glconfig2_t config2 = glConfig2;
        trSettings_t settings = trSettings;
    };

    Former former_;
    CvarGuard cvars_;
};

} // namespace Testing
