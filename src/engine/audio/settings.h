#pragma once

#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace Audio {

using UnitCvar = Cvar::Range<Cvar::Cvar<float>>;

extern Log::Logger audioLogs;

extern UnitCvar masterVolume;
extern UnitCvar musicVolume;
extern UnitCvar effectsVolume;

/// The gain for a volume between 0 and 1, on a curve that sounds even.
float VolumeToGain(float volume);

} // namespace Audio
