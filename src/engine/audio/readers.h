#pragma once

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

// `path` is only for the messages. A stream that is damaged midway ends there.
Result<AudioData> LoadWavCodec(ByteSpan file, std::string_view path);
Result<AudioData> LoadOpusCodec(ByteSpan file, std::string_view path);
Result<AudioData> LoadOggCodec(ByteSpan file, std::string_view path);

struct SoundLoader {
    std::string_view extension;
    Result<AudioData> (*load)(ByteSpan file, std::string_view path);
};

/// In the order in which the files of one pak are preferred.
inline constexpr SoundLoader soundLoaders[] = {
    {".wav", LoadWavCodec},
    {".opus", LoadOpusCodec},
    {".ogg", LoadOggCodec},
};

} // namespace Audio
