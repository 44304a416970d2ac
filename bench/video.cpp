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
constexpr int SIDE = 64;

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
    std::smatch match;
    Bench::Check(std::regex_search(output, match, std::regex("rtime=([0-9.]+)s")), "ffmpeg gave no time");
    return std::stod(match[1]);
}

const Bench::Case videoDecode("video-decode", 1.5, [] {
    RoQInitTables();
    Testing::TempDir dir;
    const Bytes file = Testing::EncodeRoQ(Str::Format("testsrc2=s=%dx%d", SIDE, SIDE), FRAMES);
    const std::string path = dir.Write("v.roq", file);

    const std::vector<uint8_t> last = Decode(file);
    const Bytes theirs = Testing::DecodeRoQ(file);
    Bench::Check(theirs.size() == size_t{FRAMES} * last.size() &&
                     std::equal(last.begin(), last.end(), theirs.end() - last.size(),
                                [](uint8_t a, std::byte b) { return std::abs(a - int(b)) <= 3; }),
                 "the last frame differs from ffmpeg's");
    return Bench::CompareMeasured([&] { return Bench::Time([&] { Bench::DoNotOptimize(Decode(file)); }); },
                                  [&] { return FfmpegSeconds(path); });
});

} // namespace
