// Vorbis and Opus. Both libraries get only a read function, so they take the file as a stream that cannot seek.

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "common/saturate.h"
#include "common/scope_exit.h"
#include "engine/audio/readers.h"

namespace Audio {
namespace {

constexpr int BYTE_DEPTH = sizeof(int16_t);

/// Moves up to `size` bytes off the front of the ByteSpan that `source` points to.
size_t ReadFrom(void* source, void* destination, size_t size) {
    ByteSpan& rest = *static_cast<ByteSpan*>(source);
    size = std::min(size, rest.size());
    std::copy_n(rest.begin(), size, static_cast<std::byte*>(destination));
    rest = rest.subspan(size);
    return size;
}

size_t OggCallbackRead(void* destination, size_t size, size_t count, void* source) {
    // The library takes a short read with errno set for a failure.
    errno = 0;
    return size == 0 ? 0 : (ReadFrom(source, destination, size * count) + size - 1) / size;
}

int OpusCallbackRead(void* source, unsigned char* destination, int size) {
    return static_cast<int>(ReadFrom(source, destination, std::max(size, 0)));
}

/// Gathers the blocks that `decode` gives until it gives an empty one.
Result<AudioData> Gather(AudioData data, std::string_view path, auto decode) {
    for (ByteSpan block; !(block = decode()).empty();) {
        if (data.rawSamples.size() + block.size() > INT32_MAX)
            return Failure("Error while reading %s", path);
        data.rawSamples.insert(data.rawSamples.end(), block.begin(), block.end());
    }
    return data;
}

} // namespace

Result<AudioData> LoadOggCodec(ByteSpan file, std::string_view path) {
    OggVorbis_File vorbis{};
    ScopeExit clear([&] { ov_clear(&vorbis); });
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, {.read_func = OggCallbackRead}) != 0)
        return Failure("Error while reading %s", path);
    if (ov_streams(&vorbis) != 1)
        return Failure("Unsupported number of streams in %s.", path);
    if (!ov_info(&vorbis, 0))
        return Failure("Could not read vorbis_info in %s.", path);

    const vorbis_info first = *ov_info(&vorbis, 0);
    std::array<char, 4096> buffer;
    return Gather({SaturateCast<int>(first.rate), BYTE_DEPTH, first.channels}, path, [&] {
        constexpr int LOW_BYTE_FIRST = 0, SIGNED = 1;
        long size = ov_read(&vorbis, buffer.data(), buffer.size(), LOW_BYTE_FIRST, BYTE_DEPTH, SIGNED, nullptr);
        // A chained stream may go on in another format.
        const vorbis_info* link = ov_info(&vorbis, -1);
        bool usable = size > 0 && link->rate == first.rate && link->channels == first.channels;
        return std::as_bytes(std::span(buffer).first(usable ? size : 0));
    });
}

Result<AudioData> LoadOpusCodec(ByteSpan file, std::string_view path) {
    constexpr int RATE = 48000;
    constexpr int LONGEST_PACKET = RATE * 120 / 1000;

    const OpusFileCallbacks callbacks{.read = OpusCallbackRead};
    std::unique_ptr<OggOpusFile, decltype(&op_free)> opus(op_open_callbacks(&file, &callbacks, nullptr, 0, nullptr),
                                                          op_free);
    if (!opus)
        return Failure("Error while reading %s", path);
    const OpusHead* head = op_head(opus.get(), -1);
    if (!head)
        return Failure("Could not read OpusHead in %s", path);
    if (head->stream_count != 1)
        return Failure("Only one stream is supported in Opus files: %s", path);
    const int channels = head->channel_count;
    if (channels != 1 && channels != 2)
        return Failure("Only mono and stereo Opus files are supported: %s", path);

    std::vector<int16_t> buffer(channels * LONGEST_PACKET);
    return Gather({RATE, BYTE_DEPTH, channels}, path, [&] {
        int frames = op_read(opus.get(), buffer.data(), static_cast<int>(buffer.size()), nullptr);
        bool usable = frames > 0 && op_channel_count(opus.get(), -1) == channels;
        return std::as_bytes(std::span(buffer).first(usable ? frames * channels : 0));
    });
}

} // namespace Audio
