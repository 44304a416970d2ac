// The sample game's sounds, each a function of the time in seconds.

#include <random>

#include "common/math.h"
#include "standin/content/assets.h"
#include "standin/content/sound_files.h"

namespace Content {
namespace {

Sound Synthesise(float seconds, auto wave) {
    Sound sound;
    for (int i = 0; i < seconds * Sound::RATE; i++)
        sound.samples.push_back(wave(static_cast<float>(i) / Sound::RATE));
    return sound;
}

float Tone(float hertz, float time) {
    return std::sin(2 * PI * hertz * time);
}

/// Rises from 0 and falls back to it over `length`.
float Swell(float time, float length) {
    return std::sin(PI * time / length);
}

/// Noise without what lies much above a frequency.
class Rumble {
public:
    float operator()(float hertz) {
        float white = 2.0f * random_() / random_.max() - 1;
        float share = 2 * PI * hertz / Sound::RATE;
        level_ += (white - level_) * share;
        return level_ / std::sqrt(share);
    }

private:
    std::minstd_rand random_;
    float level_ = 0;
};

} // namespace

void AddSounds(Pak& pak) {
    Rumble rumble;
    auto step = [&](float t) { return (0.25f * rumble(900) + 0.3f * Tone(85, t)) * std::exp(-35 * t); };
    auto jump = [&](float t) {
        return (0.15f * rumble(400 + 5000 * t) + 0.2f * Tone(140 + 250 * t, t)) * Swell(t, 0.2f);
    };
    auto door = [&](float t) { return (0.4f * rumble(120) + 0.15f * Tone(55, t) * Tone(9, t)) * Swell(t, 0.9f); };
    // Whole numbers of cycles, so that it loops without a click.
    auto hum = [](float t) { return (0.05f * Tone(220, t) + 0.03f * Tone(331, t)) * (0.8f + 0.2f * Tone(2, t)); };
    auto wind = [&](float t) { return 0.12f * rumble(250 + 200 * Swell(t, 4)) * Swell(t, 4); };

    pak.Add("sound/null.wav", WriteWav({{0}}));
    pak.Add("sound/step.wav", WriteWav(Synthesise(0.15f, step)));
    pak.Add("sound/jump.wav", WriteWav(Synthesise(0.2f, jump)));
    pak.Add("sound/hum.wav", WriteWav(Synthesise(1, hum)));
    pak.Add("sound/door.ogg", WriteVorbis(Synthesise(0.9f, door)));
    pak.Add("sound/wind.opus", WriteOpus(Synthesise(4, wind)));
}

} // namespace Content
