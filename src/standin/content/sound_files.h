#pragma once

#include "common/bytes.h"

namespace Content {

/// Interleaved samples between -1 and 1, at the one rate that all three formats can hold.
struct Sound {
    static constexpr int RATE = 48000;

    int Frames() const { return static_cast<int>(samples.size()) / channels; }

    std::vector<float> samples;
    int channels = 1;
};

Bytes WriteWav(const Sound& sound);
Bytes WriteVorbis(const Sound& sound);
Bytes WriteOpus(const Sound& sound);

} // namespace Content
