/*
 * Defines two material cvars and a test that holds only when light mapping and r_lightStyles are
 * both on.
 */
#include "engine/renderer/material/settings.h"

#include "engine/renderer/gl/settings.h"

Cvar::Cvar<bool> r_otMaterial("r_otMaterial", "Enable Ostrelle material compatibility", Cvar::NONE, false);
Cvar::Cvar<float> r_portalDefaultRange("r_portalDefaultRange", "Default portal range", Cvar::NONE, 1024);

bool LightStylesInUse() {
    return trSettings.lightMode == lightMode_t::MAP && r_lightStyles.Get();
}
