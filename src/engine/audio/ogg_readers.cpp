// Vorbis and Opus. Both libraries get only a read function, so they take the file as a stream that cannot seek.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

/// Brings the frames of Vorbis's layouts of 3 to 8 channels down to stereo. A centre or rear centre speaker goes to
/// both sides at half power, a side or rear one to its own side at half power, and the low-frequency channel to
/// neither. Each side is then scaled so that its weights sum to 1, so that a full-scale surround file cannot clip.
class StereoDownmix {
public:
    static constexpr int MAX_CHANNELS = 8;

    /// Nothing for a count whose order Vorbis does not define.
    static std::optional<StereoDownmix> Of(int channels) {
        if (channels < 3 || channels > MAX_CHANNELS)
            return std::nullopt;
        return StereoDownmix(std::span(LAYOUTS[channels - 3]).first(channels));
    }

    /// Interleaved frames of 16-bit samples, to stereo ones; the result lasts until the next call.
    ByteSpan Apply(ByteSpan frames) {
        const size_t channels = weights_.size();
        stereo_.clear();
        for (ByteReader input(frames); input.Remaining() >= channels * BYTE_DEPTH;) {
            float left = 0, right = 0;
            for (const Speaker& speaker : weights_) {
                const float sample = input.Read<int16_t>();
                left += speaker.left * sample;
                right += speaker.right * sample;
            }
            stereo_.push_back(SaturateCast<int16_t>(std::lround(left)));
            stereo_.push_back(SaturateCast<int16_t>(std::lround(right)));
        }
        return std::as_bytes(std::span(stereo_));
    }

private:
    struct Speaker {
        float left, right;
    };
    static constexpr float HALF = 0.70710678f;
    static constexpr Speaker L{1, 0}, R{0, 1}, C{HALF, HALF}, SL{HALF, 0}, SR{0, HALF}, LFE{0, 0};
    /// By count, from 3, in the order in which Vorbis stores them.
    static constexpr std::array<std::array<Speaker, MAX_CHANNELS>, MAX_CHANNELS - 2> LAYOUTS = {{
        {L, C, R},
        {L, R, SL, SR},
        {L, C, R, SL, SR},
        {L, C, R, SL, SR, LFE},
        {L, C, R, SL, SR, C, LFE},
        {L, C, R, SL, SR, SL, SR, LFE},
    }};

    explicit StereoDownmix(std::span<const Speaker> layout) : weights_(layout.begin(), layout.end()) {
        Speaker sum{0, 0};
        for (const Speaker& speaker : layout) {
            sum.left += speaker.left;
            sum.right += speaker.right;
        }
        for (Speaker& speaker : weights_)
            speaker = {speaker.left / sum.left, speaker.right / sum.right};
    }

    std::vector<Speaker> weights_;
    std::vector<int16_t> stereo_;
};

/// What one read of a decoder gives: samples, nothing at the end, or word of a link unlike the first.
struct Block {
    ByteSpan samples;
    bool otherFormat = false;
};

/// Gathers the blocks that `decode` gives until it gives an empty one, holding no more than `maxBytes`. A chain is
/// played whole or not at all: a link whose rate or channels differ from the first's refuses the file.
SoundResult Gather(AudioData data, std::string_view path, uint64_t maxBytes, auto decode) {
    Bytes& samples = data.rawSamples;
    for (;;) {
        const Block block = decode();
        if (block.otherFormat)
            return SoundFailure("The links chained in %s differ in rate or channels.", path);
        if (block.samples.empty())
            return data;
        const uint64_t size = samples.size() + block.samples.size();
        if (size > INT32_MAX)
            return SoundFailure("Error while reading %s", path);
        if (size > maxBytes)
            return SoundFailure::PassesBound();
        // Grown as a vector grows, but never past the bound.
        if (size > samples.capacity())
            samples.reserve(std::min<uint64_t>(std::max<uint64_t>(size, 2 * samples.capacity()), maxBytes));
        samples.insert(samples.end(), block.samples.begin(), block.samples.end());
    }
}

} // namespace

SoundResult LoadOggCodec(ByteSpan file, std::string_view path, uint64_t maxBytes) {
    OggVorbis_File vorbis{};
    ScopeExit clear([&] { ov_clear(&vorbis); });
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, {.read_func = OggCallbackRead}) != 0)
        return SoundFailure("Error while reading %s", path);
    if (ov_streams(&vorbis) != 1)
        return SoundFailure("Unsupported number of streams in %s.", path);
    if (!ov_info(&vorbis, 0))
        return SoundFailure("Could not read vorbis_info in %s.", path);

    const vorbis_info first = *ov_info(&vorbis, 0);
    std::optional<StereoDownmix> downmix = StereoDownmix::Of(first.channels);
    if (first.channels > 2 && !downmix)
        return SoundFailure("%s has an unsupported number of channels.", path);

    std::array<char, 4096> buffer;
    int link = 0;
    auto read = [&] {
        constexpr int LOW_BYTE_FIRST = 0, SIGNED = 1;
        return ov_read(&vorbis, buffer.data(), buffer.size(), LOW_BYTE_FIRST, BYTE_DEPTH, SIGNED, &link);
    };
    const AudioData format{SaturateCast<int>(first.rate), BYTE_DEPTH, std::min(first.channels, 2)};
    return Gather(format, path, maxBytes, [&]() -> Block {
        const int previousLink = link;
        long size = read();
        // The library reports a gap where one link of a chain ends; any other gap ends the sound, as an error does.
        if (size == OV_HOLE) {
            size = read();
            size = link == previousLink ? 0 : size;
        }
        if (size <= 0)
            return {};
        const vorbis_info* info = ov_info(&vorbis, -1);
        if (info->rate != first.rate || info->channels != first.channels)
            return {.otherFormat = true};
        const ByteSpan block = std::as_bytes(std::span(buffer).first(size));
        return {downmix ? downmix->Apply(block) : block};
    });
}

SoundResult LoadOpusCodec(ByteSpan file, std::string_view path, uint64_t maxBytes) {
    constexpr int RATE = 48000;
    constexpr int LONGEST_PACKET = RATE * 120 / 1000;

    const OpusFileCallbacks callbacks{.read = OpusCallbackRead};
    std::unique_ptr<OggOpusFile, decltype(&op_free)> opus(op_open_callbacks(&file, &callbacks, nullptr, 0, nullptr),
                                                          op_free);
    if (!opus)
        return SoundFailure("Error while reading %s", path);
    const OpusHead* head = op_head(opus.get(), -1);
    if (!head)
        return SoundFailure("Could not read OpusHead in %s", path);
    if (head->stream_count != 1)
        return SoundFailure("Only one stream is supported in Opus files: %s", path);
    const int channels = head->channel_count;
    if (channels != 1 && channels != 2)
        return SoundFailure("Only mono and stereo Opus files are supported: %s", path);

    std::vector<int16_t> buffer(channels * LONGEST_PACKET);
    // Every link is decoded at the same rate, so only its channels can differ.
    return Gather({RATE, BYTE_DEPTH, channels}, path, maxBytes, [&]() -> Block {
        const int frames = op_read(opus.get(), buffer.data(), static_cast<int>(buffer.size()), nullptr);
        if (frames <= 0)
            return {};
        if (op_channel_count(opus.get(), -1) != channels)
            return {.otherFormat = true};
        return {std::as_bytes(std::span(buffer).first(frames * channels))};
    });
}

} // namespace Audio
