// The sample game's video: bands of colour that drift across, with a pale disc that circles over them.

#include <cmath>

#include "common/math.h"
#include "standin/content/assets.h"
#include "standin/content/video_files.h"

namespace Content {
namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
/// Two seconds, after which it starts again where it began.
constexpr int FRAMES = 60;

std::array<uint8_t, 3> Hue(float turn) {
    std::array<uint8_t, 3> rgb;
    for (int channel = 0; channel < 3; channel++) {
        const float wave = 0.5f + 0.5f * std::cos(2 * PI * (turn - channel / 3.0f));
        rgb[channel] = static_cast<uint8_t>(40 + 200 * wave);
    }
    return rgb;
}

VideoFrame Paint(float phase) {
    VideoFrame frame{WIDTH, HEIGHT, {}};
    const float discX = WIDTH / 2 + 18 * std::cos(2 * PI * phase), discY = HEIGHT / 2 + 10 * std::sin(2 * PI * phase);
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            const bool inDisc = std::hypot(x + 0.5f - discX, y + 0.5f - discY) < 8;
            frame.pixels.push_back(inDisc ? std::array<uint8_t, 3>{235, 235, 220}
                                          : Hue(static_cast<float>(x) / WIDTH + phase));
        }
    }
    return frame;
}

} // namespace

void AddVideos(Pak& pak) {
    std::vector<VideoFrame> frames;
    for (int i = 0; i < FRAMES; i++)
        frames.push_back(Paint(static_cast<float>(i) / FRAMES));
    pak.Add("video/screen.roq", WriteRoQ(frames));
}

} // namespace Content
