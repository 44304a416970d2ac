#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"

namespace Audio {

/// Whole frames of interleaved samples: unsigned if they have one byte, signed if they have two.
struct AudioData {
    int sampleRate;
    int byteDepth;
    int numberOfChannels;
    /// Small enough for an int to count.
    Bytes rawSamples;
};

/// Why a reader gave no sound.
struct SoundFailure : Failure {
    using Failure::Failure;

    /// The samples would have passed the bytes that the reader was allowed, and it stopped before it held more.
    static SoundFailure PassesBound() {
        SoundFailure failure("");
        failure.passesBound = true;
        return failure;
    }

    bool passesBound = false;
};

using SoundResult = Result<AudioData, SoundFailure>;

// `path` is only for the messages. A stream that is damaged midway ends there. A sound whose samples would hold more
// than `maxBytes` is refused as soon as the reader sees that, before it allocates more.
SoundResult LoadWavCodec(ByteSpan file, std::string_view path, uint64_t maxBytes = UINT64_MAX);
SoundResult LoadOpusCodec(ByteSpan file, std::string_view path, uint64_t maxBytes = UINT64_MAX);
SoundResult LoadOggCodec(ByteSpan file, std::string_view path, uint64_t maxBytes = UINT64_MAX);

struct SoundLoader {
    std::string_view extension;
    SoundResult (*load)(ByteSpan file, std::string_view path, uint64_t maxBytes);
};

/// In the order in which the files of one pak are preferred.
inline constexpr SoundLoader soundLoaders[] = {
    {".wav", LoadWavCodec},
    {".opus", LoadOpusCodec},
    {".ogg", LoadOggCodec},
};

} // namespace Audio
