#pragma once

#include <map>
#include <string>

#include "engine/audio/al_objects.h"

namespace Audio::AL {

using ReverbPresets = std::map<std::string, ReverbEffectPreset, std::less<>>;

/// OpenAL's published presets, under their names in lower case.
const ReverbPresets& Presets();

/// Null when there is none of exactly this name.
const ReverbEffectPreset* GetPresetByName(std::string_view name);

} // namespace Audio::AL
