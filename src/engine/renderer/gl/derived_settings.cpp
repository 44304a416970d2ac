/*
 * Latches the renderer's settings at its start and derives from them the values that depend on
 * several settings at once. The results go to trSettings and to glConfig2.reflectionMapping.
 * Registration and latching must come first, because the helpers read the cvars through Get().
 */
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"

trSettings_t trSettings;

namespace {

bool StaticReflectionsUsable() {
    if (!r_reflectionMapping.Get())
        return false;

    const struct {
        bool blocked;
        std::string_view reason;
    } conflicts[] = {
        {!r_normalMapping.Get(), "without normal mapping, make sure you enable r_normalMapping"},
        {!r_deluxeMapping.Get(), "without deluxe mapping, make sure you enable r_deluxeMapping"},
        {!r_specularMapping.Get(), "without specular mapping, make sure you enable r_specularMapping"},
        {r_physicalMapping.Get() != 0, "with physical mapping, make sure you disable r_physicalMapping"},
    };

    bool usable = true;
    // Runs through the whole table without stopping at the first conflict, so the user sees every
    // setting to change at once.
    for (const auto& conflict : conflicts) {
        if (conflict.blocked) {
            Log::Warn("Unable to use static reflections %s", conflict.reason);
            usable = false;
        }
    }
    return usable;
}

// Fullbright and grid lighting count as cheats. When cheats are off, the cvar itself is set back
// to MAP and latched at once for the Get() at the end. The debug views then override the mode
// without changing the cvar, and the map views win over vertex colors.
lightMode_t SettleLightMode() {
    const auto wanted = static_cast<lightMode_t>(r_lightMode.Get());
    const bool cheat = wanted == lightMode_t::FULLBRIGHT || wanted == lightMode_t::GRID;
    if (cheat && !Cvar::CheatsAllowed()) {
        r_lightMode.Set(static_cast<int>(lightMode_t::MAP));
        Cvar::Latch(r_lightMode);
    }

    if (r_showNormalMaps.Get() || r_showMaterialMaps.Get() || r_showLightMaps.Get() || r_showDeluxeMaps.Get())
        return lightMode_t::MAP;
    return r_showVertexColors.Get() ? lightMode_t::VERTEX : static_cast<lightMode_t>(r_lightMode.Get());
}

} // namespace

void R_RegisterSettings() {
    LegacySetting::RegisterAll();
    R_LatchSettings(LatchPoint::RENDERER_START);

    // Both resolution arrays run from ultra at index 0 to low at index 4.
    trSettings = {
        .lightMode = SettleLightMode(),
        .shadowMapResolutions = {r_shadowMapSizeUltra.Get(), r_shadowMapSizeVeryHigh.Get(), r_shadowMapSizeHigh.Get(),
                                 r_shadowMapSizeMedium.Get(), r_shadowMapSizeLow.Get()},
        .sunShadowMapResolutions = {r_shadowMapSizeSunUltra.Get(), r_shadowMapSizeSunVeryHigh.Get(),
                                    r_shadowMapSizeSunHigh.Get(), r_shadowMapSizeSunMedium.Get(),
                                    r_shadowMapSizeSunLow.Get()},
    };
    glConfig2.reflectionMapping = StaticReflectionsUsable();
}
