#include "engine/renderer/formats/roq.h"
#include "fuzz/harness/fuzz.h"
#include "support/images/image_files.h"
#include "support/images/roq_files.h"

namespace {

/// Plays to the end, then once more from the start as the player loops it, checking the frame after each chunk.
void Play(roqVideo_t& video) {
    for (int pass = 0; pass < 2; pass++) {
        while (video.state == ROQ_PLAYING) {
            const roqChunk_t chunk = RoQInterrupt(video);
            Fuzz::Check(video.filePos <= video.fileData.size());
            if (chunk == roqChunk_t::FRAME) {
                Fuzz::Check(video.width > 0 && video.width % 16 == 0 && video.height > 0 && video.height % 16 == 0);
                Fuzz::Check(video.currentFrame.size() == size_t(video.height) * video.width * 4);
                Fuzz::Check(video.blockOffsets.size() == size_t(video.width / 16) * (video.height / 16) * 20);
                Fuzz::Check(video.newFrame && video.frameCount > 0);
            }
        }
        if (video.frameCount < 1)
            return;
        RoQRestart(video);
        Fuzz::Check(video.frameCount == -1 && !video.newFrame);
    }
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    static const bool tablesFilled = (RoQInitTables(), true);
    (void)tablesFilled;
    auto video = std::make_unique<roqVideo_t>();
    video->fileData = ToBytes(input);
    try {
        RoQReadHeader(*video);
        video->frameCount = -1;
        video->state = ROQ_PLAYING;
        Play(*video);
    } catch (const BadROQException&) {
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    using namespace Testing;
    // ffmpeg's encoder, on a still and on a moving picture. It never writes some block codes, so a last video put
    // together by hand has every code, and motion from either side of a block.
    const Bytes codebook = Join({Bytes(6 * 4, std::byte{90}), MakeBytes({0, 1, 2, 3, 3, 2, 1, 0})});
    const Bytes frames = Join({RoQChunk(0x1011, 0, MakeBytes({0xB1, 0xBB, 0, 1, 0, 3, 2, 1, 0, 0x88})),
                               RoQChunk(0x1020, 0, MakeBytes({0, 0})),
                               RoQChunk(0x1011, 0x01FF, MakeBytes({0xD5, 0x77, 0xF0, 1, 0x11, 0x88, 0x8F, 5}))});
    return {EncodeRoQ("testsrc2=s=32x32", 12), EncodeRoQ("testsrc=s=64x48", 8),
            Join({RoQFileHeader(), RoQChunk(0x1001, 0, MakeBytes({32, 0, 16, 0})), RoQChunk(0x1002, 0x0402, codebook),
                  frames})};
}
