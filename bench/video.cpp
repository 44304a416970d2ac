// Decoding a RoQ video against ffmpeg's own decoding and conversion to RGBA, as it reports its time.

#include <algorithm>
#include <regex>

#include "common/format.h"
#include "engine/renderer/formats/roq.h"
#include "harness/bench.h"
#include "support/images/roq_files.h"
#include "support/temp_dir.h"

namespace {

constexpr int FRAMES = 3000;
/// The size of a video on a wall. ffmpeg's encoder takes seconds for each second of it, so a short clip is encoded and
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

double FfmpegSeconds(const std::string& path) {
    const std::string output =
        Testing::Shell("ffmpeg -nostdin -benchmark -threads 1 -i '" + path + "' -pix_fmt rgba -f null - 2>&1");
    Bench::Check(std::regex_search(output, std::regex(Str::Format("frame= *%d ", FRAMES))), "ffmpeg missed frames");
    std::smatch match;
    Bench::Check(std::regex_search(output, match, std::regex("rtime=([0-9.]+)s")), "ffmpeg gave no time");
    return std::stod(match[1]);
}

/// ffmpeg's last frame as RGBA rows; the whole video would not fit in memory as pictures.
Bytes FfmpegLastFrame(const std::string& path) {
    return ToBytes(Testing::Shell(
        Str::Format("ffmpeg -v quiet -i '%s' -f rawvideo -pix_fmt rgba - | tail -c %d", path, SIDE * SIDE * 4)));
}

const Bench::Case videoDecode("video-decode", 1.5, [] {
    RoQInitTables();
    Testing::TempDir dir;
    const Bytes file =
        Repeat(Testing::EncodeRoQ(Str::Format("testsrc2=s=%dx%d", SIDE, SIDE), CLIP_FRAMES), FRAMES / CLIP_FRAMES);
    const std::string path = dir.Write("v.roq", file);

    const std::vector<uint8_t> last = Decode(file);
    const Bytes theirs = FfmpegLastFrame(path);
    Bench::Check(
        theirs.size() == last.size() && std::equal(last.begin(), last.end(), theirs.begin(),
                                                   [](uint8_t a, std::byte b) { return std::abs(a - int(b)) <= 3; }),
        "the last frame differs from ffmpeg's");
    return Bench::CompareMeasured([&] { return Bench::Time([&] { Bench::DoNotOptimize(Decode(file)); }); },
                                  [&] { return FfmpegSeconds(path); });
});

} // namespace
