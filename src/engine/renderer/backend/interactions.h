#pragma once

#include "engine/renderer/scene/light.h"

/// Draws each light of the view once more over the surfaces it reaches, inside its scissor.
void RB_RenderInteractions();

/// The same, each light after its shadow maps.
void RB_RenderInteractionsShadowMapped();

/// Puts the light's origin and attenuation in the space of the back end's current orientation.
void RB_SetupLightAttenuationForEntity(trRefLight_t& light, const trRefEntity_t& entity);
