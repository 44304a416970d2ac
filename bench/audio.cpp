/*
 * Times the engine's Vorbis and Opus loaders against bare decoding loops over the same libraries,
 * on one synthetic minute of stereo sound that is encoded in memory first. Every round checks the
 * length of what it decoded, so a side that drops samples fails instead of looking fast. Only the
 * codec with the larger ratio is returned, which holds both to the one limit.
 */
#include <algorithm>
#include <cmath>
#include <random>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/readers.h"
#include "harness/bench.h"
#include "standin/content/sound_files.h"

namespace {

constexpr size_t MINUTE_SAMPLES = 60 * Content::Sound::RATE * 2;

/// A minute of a stereo tone in noise.
Content::Sound Minute() {
    std::minstd_rand random;
    Content::Sound sound{.channels = 2};
    for (size_t i = 0; i < MINUTE_SAMPLES; i++)
        sound.samples.push_back(0.4f * std::sin(i % 48000 * 0.03f) + 0.1f * random() / random.max());
    return sound;
}

// The bare loops decode into one small buffer, and return how many samples passed through it.

size_t BareVorbis(Bytes& file) {
    OggVorbis_File vorbis;
    ov_open(fmemopen(file.data(), file.size(), "r"), &vorbis, nullptr, 0);
    char buffer[4096];
    size_t bytes = 0;
    for (long count; (count = ov_read(&vorbis, buffer, sizeof(buffer), 0, 2, 1, nullptr)) > 0;)
        bytes += count;
    // This also closes the stream from fmemopen, which ov_open took over.
    ov_clear(&vorbis);
    return bytes / 2;
}

size_t BareOpus(Bytes& file) {
    OggOpusFile* opus = op_open_memory(reinterpret_cast<unsigned char*>(file.data()), file.size(), nullptr);
    // Holds 120 ms of stereo at 48 kHz, the longest that an Opus packet can be.
    opus_int16 buffer[2 * 5760];
    size_t frames = 0;
    for (int count; (count = op_read(opus, buffer, std::size(buffer), nullptr)) > 0;)
        frames += count;
    op_free(opus);
    // op_read counts samples per channel, so stereo doubles them.
    return frames * 2;
}

Bench::Figures Decode(Bytes file, decltype(Audio::LoadOggCodec) ours, size_t bare(Bytes&)) {
    return Bench::Compare(
        [&] {
            // The size is in bytes, two for each 16-bit sample.
            Bench::Check(ours(file, "minute", UINT64_MAX)->rawSamples.size() == MINUTE_SAMPLES * 2, "wrong length");
        },
        [&] { Bench::Check(bare(file) == MINUTE_SAMPLES, "the yardstick has the wrong length"); });
}

const Bench::Case decode("audio-decode", 1.2, [] {
    Content::Sound minute = Minute();
    Bench::Figures vorbis = Decode(Content::WriteVorbis(minute), Audio::LoadOggCodec, BareVorbis);
    Bench::Figures opus = Decode(Content::WriteOpus(minute), Audio::LoadOpusCodec, BareOpus);
    return vorbis.ours / vorbis.yardstick > opus.ours / opus.yardstick ? vorbis : opus;
});

} // namespace
