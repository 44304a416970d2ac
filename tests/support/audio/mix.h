#pragma once

#include <complex>

#include "common/math.h"
#include "standin/content/sound_files.h"

/// One side of a recording, at Content::Sound::RATE.
struct Channel {
    /// The amplitude of the tone of this pitch: the mean over tenths of a second, so that a small gap does no harm.
    float Level(float hertz) const {
        constexpr size_t WINDOW = Content::Sound::RATE / 10;
        double total = 0;
        for (size_t start = 0; start + WINDOW <= samples.size(); start += WINDOW) {
            std::complex<double> sum;
            for (size_t i = 0; i < WINDOW; i++)
                sum += std::polar<double>(1, 2 * PI * hertz * i / Content::Sound::RATE) * double{samples[start + i]};
            total += 2 * std::abs(sum) / WINDOW;
        }
        return static_cast<float>(total / (samples.size() / WINDOW));
    }

    float Peak() const {
        float peak = 0;
        for (float sample : samples)
            peak = std::max(peak, std::abs(sample));
        return peak;
    }

    std::vector<float> samples;
};

struct Mix {
    /// From stereo, of 16-bit samples or of unsigned 8-bit ones.
    explicit Mix(ByteSpan pcm, int byteDepth = 2) {
        auto read = [&](ByteReader& reader) {
            return byteDepth == 2 ? reader.Read<int16_t>() / 32768.0f : (reader.Read<uint8_t>() - 128) / 128.0f;
        };
        for (ByteReader reader(pcm); reader.Remaining() >= 2u * byteDepth;) {
            left.samples.push_back(read(reader));
            right.samples.push_back(read(reader));
        }
    }

    float Level(float hertz) const { return left.Level(hertz) + right.Level(hertz); }

    Channel left, right;
};

inline Content::Sound Tone(float hertz, float seconds, float amplitude = 0.5f) {
    Content::Sound sound;
    for (int i = 0; i < std::round(seconds * Content::Sound::RATE); i++)
        sound.samples.push_back(amplitude * std::sin(2 * PI * hertz * i / Content::Sound::RATE));
    return sound;
}
