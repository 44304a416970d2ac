// Decoding a RoQ video against libavcodec's decoder of the same frames.

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/format.h"
#include "engine/renderer/formats/roq.h"
#include "harness/bench.h"
#include "support/images/roq_files.h"

namespace {

constexpr int FRAMES = 3000;
/// The size of a video on a wall. The encoder takes seconds for each second of it, so a short clip is encoded and
/// played over and over in one stream.
constexpr int SIDE = 256;
constexpr int CLIP_FRAMES = 60;

/// The clip's frames `times` over, after its header and dimensions chunk. Both decoders read the same chunks, so the
/// frames still agree wherever a loop begins.
Bytes Repeat(const Bytes& clip, int times) {
    const auto chunkEnd = [&](size_t at) {
        const auto byte = [&](size_t i) { return std::to_integer<size_t>(clip.at(at + i)); };
        return at + ROQ_CHUNK_HEADER + (byte(2) | byte(3) << 8 | byte(4) << 16);
    };
    const size_t framesStart = chunkEnd(ROQ_CHUNK_HEADER);
    Bench::Check(framesStart <= clip.size(), "the clip has no dimensions chunk");
    Bytes file(clip.begin(), clip.begin() + static_cast<ptrdiff_t>(framesStart));
    for (int n = 0; n < times; n++)
        file.insert(file.end(), clip.begin() + static_cast<ptrdiff_t>(framesStart), clip.end());
    return file;
}

/// The last frame.
std::vector<uint8_t> Decode(const Bytes& file) {
    auto video = std::make_unique<roqVideo_t>();
    video->fileData = file;
    RoQReadHeader(*video);
    video->frameCount = -1;
    video->state = ROQ_PLAYING;
    while (video->state == ROQ_PLAYING)
        RoQInterrupt(*video);
    Bench::Check(video->frameCount == FRAMES, "frames are missing");
    return std::move(video->currentFrame);
}

/// The frames of a file as the library takes them: each quad chunk with the codebook before it. No sound is in it.
std::vector<ByteSpan> Packets(const Bytes& file) {
    constexpr uint16_t CODEBOOK = 0x1002, QUADS = 0x1011;
    std::vector<ByteSpan> packets;
    size_t start = 0;
    for (size_t at = ROQ_CHUNK_HEADER; at + ROQ_CHUNK_HEADER <= file.size();) {
        const auto byte = [&](size_t i) { return std::to_integer<size_t>(file[at + i]); };
        const size_t id = byte(0) | byte(1) << 8,
                     end = at + ROQ_CHUNK_HEADER + (byte(2) | byte(3) << 8 | byte(4) << 16);
        Bench::Check(end <= file.size(), "a chunk is cut short");
        if (id == CODEBOOK) {
            start = at;
        } else if (id == QUADS) {
            const size_t first = start ? start : at;
            packets.push_back(ByteSpan(file).subspan(first, end - first));
            start = 0;
        }
        at = end;
    }
    return packets;
}

/// libavcodec's own RoQ decoder, in this process, with one thread and no conversion of its planes.
class LibraryDecoder {
public:
    LibraryDecoder() {
        context_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_ROQ));
        Bench::Check(context_ != nullptr, "libavcodec has no RoQ decoder");
        context_->width = context_->height = SIDE;
        context_->thread_count = 1;
        Bench::Check(avcodec_open2(context_, nullptr, nullptr) == 0, "libavcodec did not open its decoder");
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        last_ = av_frame_alloc();
    }
    ~LibraryDecoder() {
        av_frame_free(&last_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }

    /// Decodes every frame and leaves the last one in the decoder. The packets are copied, since the library reads
    /// past their end.
    void Decode(const Bytes& file) {
        avcodec_flush_buffers(context_);
        int frames = 0;
        for (const ByteSpan packet : Packets(file)) {
            buffer_.assign(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            std::memcpy(buffer_.data(), packet.data(), packet.size());
            packet_->data = buffer_.data();
            packet_->size = static_cast<int>(packet.size());
            Bench::Check(avcodec_send_packet(context_, packet_) == 0, "libavcodec refused a frame");
            while (avcodec_receive_frame(context_, frame_) == 0) {
                av_frame_unref(last_);
                av_frame_move_ref(last_, frame_);
                frames++;
            }
        }
        Bench::Check(frames == FRAMES, "libavcodec missed frames");
    }

    /// The last frame as RGBA rows, from its full-range YCbCr planes.
    std::vector<uint8_t> LastFrame() const {
        Bench::Check(last_->format == AV_PIX_FMT_YUVJ444P && last_->width == SIDE,
                     Str::Format("an unexpected picture of format %d", last_->format));
        std::vector<uint8_t> rgba;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                const auto plane = [&](int p) { return float(last_->data[p][y * last_->linesize[p] + x]); };
                const float luma = plane(0), cb = plane(1) - 128, cr = plane(2) - 128;
                for (const float c : {luma + 1.402f * cr, luma - 0.344136f * cb - 0.714136f * cr, luma + 1.772f * cb})
                    rgba.push_back(static_cast<uint8_t>(std::clamp(std::lround(c), 0l, 255l)));
                rgba.push_back(255);
            }
        }
        return rgba;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* last_ = nullptr;
    std::vector<uint8_t> buffer_;
};

const Bench::Case videoDecode("video-decode", 1.2, [] {
    RoQInitTables();
    const Bytes file =
        Repeat(Testing::EncodeRoQ(Str::Format("testsrc2=s=%dx%d", SIDE, SIDE), CLIP_FRAMES), FRAMES / CLIP_FRAMES);

    LibraryDecoder library;
    const std::vector<uint8_t> last = Decode(file);
    library.Decode(file);
    const std::vector<uint8_t> theirs = library.LastFrame();
    Bench::Check(theirs.size() == last.size() && std::equal(last.begin(), last.end(), theirs.begin(),
                                                            [](int a, int b) { return std::abs(a - b) <= 3; }),
                 "the last frame differs from libavcodec's");
    return Bench::Compare([&] { Bench::DoNotOptimize(Decode(file)); }, [&] { library.Decode(file); });
});

} // namespace
