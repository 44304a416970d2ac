#include "engine/audio/settings.h"

#include <cmath>

namespace Audio {

Log::Logger audioLogs("audio");

UnitCvar masterVolume("audio.volume.master", "the global audio volume", Cvar::ARCHIVE, 0.8f, 0, 1);
UnitCvar musicVolume("audio.volume.music", "the volume of the music", Cvar::NONE, 0.8f, 0, 1);
UnitCvar effectsVolume("audio.volume.effects", "the volume of the effects", Cvar::NONE, 0.8f, 0, 1);

float VolumeToGain(float volume) {
    // At volume 0 rounding may leave a little below zero, which OpenAL would refuse.
    return std::max(std::pow(10.0f, (volume * volume - 0.1871081f) * 0.33333334f) - 0.8662248f, 0.0f);
}

} // namespace Audio
