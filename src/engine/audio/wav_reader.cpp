/*
 * Reads a WAV file with one or two channels of 8 or 16 bits into AudioData. It expects the format
 * chunk right after the file's header, then looks for the data chunk, and takes no more samples
 * than the file has. Failures come back as a message or, when the samples exceed the caller's
 * bound, as PassesBound, which Decode in samples.cpp reports differently.
 */
#include <algorithm>

#include "engine/audio/readers.h"

namespace Audio {
namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

constexpr size_t LABEL_OFFSET = 8;
constexpr size_t FIRST_CHUNK_OFFSET = 12;
constexpr size_t TAG_SIZE = 4;

struct FormatChunk {
    char tag[TAG_SIZE];
    uint32_t size;
    uint16_t format;
    uint16_t channels;
    int32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};
// The struct is read straight from the file, tag and size included, so padding would shift its
// fields.
static_assert(sizeof(FormatChunk) == 24);

std::string_view TagAt(ByteSpan file, size_t offset) {
    return AsText(ByteReader(file).Seek(offset).Take(TAG_SIZE));
}

/// The offset of the data chunk, or npos.
size_t FindData(ByteSpan file) {
    for (ByteReader reader(file); reader.Seek(std::max(reader.Position(), FIRST_CHUNK_OFFSET)).Ok();) {
        size_t offset = reader.Position();
        if (AsText(reader.Take(TAG_SIZE)) == "data")
            return offset;
        uint64_t size = reader.Read<uint32_t>();
        // A chunk of odd size is followed by a padding byte. A format chunk at 12 with 16 bytes
        // leads to 12 + 8 + 16 = 36.
        reader.Skip(size + size % 2);
    }
    // Some writers get the sizes of their chunks wrong.
    return AsText(file).find("data", FIRST_CHUNK_OFFSET + sizeof(FormatChunk));
}

} // namespace

SoundResult LoadWavCodec(ByteSpan file, std::string_view path, uint64_t maxBytes) {
    if (TagAt(file, LABEL_OFFSET) != "WAVE")
        return SoundFailure("The format label in %s is not \"WAVE\".", path);
    if (TagAt(file, FIRST_CHUNK_OFFSET) != "fmt ")
        return SoundFailure("The Chunk1ID in %s is not \"fmt\".", path);

    ByteReader reader(file);
    auto format = reader.Seek(FIRST_CHUNK_OFFSET).Read<FormatChunk>();
    if (reader.Ok() && format.channels != 1 && format.channels != 2)
        return SoundFailure("%s has an unsupported number of channels.", path);
    bool pcm = format.format == FORMAT_PCM || format.format == FORMAT_EXTENSIBLE;
    if (reader.Ok() && (!pcm || (format.bitsPerSample != 8 && format.bitsPerSample != 16)))
        return SoundFailure("%s has an unsupported bytedepth.", path);
    if (!reader.Seek(FindData(file)).Ok())
        return SoundFailure("Could not find the data chunk in %s", path);

    reader.Skip(TAG_SIZE);
    // Read as signed, so a declared size of 2 GiB or more turns negative and is refused below.
    int64_t declared = reader.Read<int32_t>();
    int byteDepth = format.bitsPerSample / 8;
    int64_t size = std::min<int64_t>(declared, reader.Remaining());
    // Drops an incomplete last frame: 16-bit stereo has 2 * 2 = 4 bytes a frame, so 1003 bytes
    // become 1000.
    size -= size % (byteDepth * format.channels);
    if (format.sampleRate <= 0 || size <= 0)
        return SoundFailure("Error in reading %s.", path);
    if (static_cast<uint64_t>(size) > maxBytes)
        return SoundFailure::PassesBound();
    return AudioData{format.sampleRate, byteDepth, format.channels, ToBytes(reader.Take(size))};
}

} // namespace Audio
