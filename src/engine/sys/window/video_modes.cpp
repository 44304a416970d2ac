/*
 * Turns r_mode values into window sizes and sorts a display's sizes for printing. GLimp_ModeSize
 * and R_ListModes_f share one table of numbered modes, so what is listed is what can be chosen.
 * GLimp_FormatModes orders its input with GLimp_CompareModes, independently of that table.
 */
#include "engine/sys/window/video_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/format.h"
#include "engine/sys/window/log.h"

namespace {

constexpr size_t MAX_DISPLAY_MODES = 128;
constexpr size_t MAX_MODE_LIST_LENGTH = 1023;
constexpr float ASPECT_EPSILON = 0.001f;

struct VideoMode {
    std::string_view description;
    VideoSize size;
};

// A row's position is its r_mode number, so inserting or moving rows changes what existing values
// select. R_MODE_FALLBACK counts on 640x480 standing at index 3.
constexpr VideoMode r_vidModes[] = {
    {" 320x240", {320, 240}},
    {" 400x300", {400, 300}},
    {" 512x384", {512, 384}},
    {" 640x480", {640, 480}},
    {" 800x600", {800, 600}},
    {" 960x720", {960, 720}},
    {"1024x768", {1024, 768}},
    {"1152x864", {1152, 864}},
    {"1280x720  (16:9)", {1280, 720}},
    {"1280x768  (16:10)", {1280, 768}},
    {"1280x800  (16:10)", {1280, 800}},
    {"1280x1024", {1280, 1024}},
    {"1360x768  (16:9)", {1360, 768}},
    {"1440x900  (16:10)", {1440, 900}},
    {"1680x1050 (16:10)", {1680, 1050}},
    {"1600x1200", {1600, 1200}},
    {"1920x1080 (16:9)", {1920, 1080}},
    {"1920x1200 (16:10)", {1920, 1200}},
    {"2048x1536", {2048, 1536}},
    {"2560x1600 (16:10)", {2560, 1600}},
};

} // namespace

std::optional<VideoSize> GLimp_ModeSize(int mode, VideoSize custom, VideoSize desktop) {
    if (mode == R_MODE_DESKTOP) {
        if (desktop.height < 1) {
            desktop = r_vidModes[R_MODE_FALLBACK].size;
            glconfigLog.Warn("Cannot determine display resolution, assuming %dx%d", desktop.width, desktop.height);
        }
        glconfigLog.Notice("Display resolution: %dx%d", desktop.width, desktop.height);
        return desktop;
    }
    // An empty custom size falls through to the range check, which -1 fails, so the result is
    // none.
    if (mode == R_MODE_CUSTOM && custom.width > 0 && custom.height > 0)
        return custom;
    if (mode >= 0 && mode < std::ssize(r_vidModes))
        return r_vidModes[mode].size;
    return std::nullopt;
}

void R_ListModes_f() {
    // More lines of one format than suppression would let through.
    auto log = Log::defaultLogger.WithoutSuppression();
    for (int mode = 0; mode < std::ssize(r_vidModes); mode++)
        log.Notice("Mode %-2d: %s", mode, r_vidModes[mode].description);
}

// Both heights must be nonzero. For a 1.778 display, 1280x720 comes before 1024x768, whose aspect
// is off by 0.444.
int GLimp_CompareModes(VideoSize a, VideoSize b, float displayAspect) {
    const auto aspectError = [&](VideoSize mode) {
        return std::abs(static_cast<float>(mode.width) / static_cast<float>(mode.height) - displayAspect);
    };
    const float difference = aspectError(a) - aspectError(b);
    if (std::abs(difference) > ASPECT_EPSILON)
        return difference > 0 ? 1 : -1;

    // The products are taken in 64 bits so that they cannot overflow, and clamping to -1..1 keeps
    // the sign when the result is narrowed to int.
    const int64_t extraPixels = int64_t{a.width} * a.height - int64_t{b.width} * b.height;
    return static_cast<int>(std::clamp<int64_t>(extraPixels, -1, 1));
}

std::string GLimp_FormatModes(std::span<const VideoSize> modes, float displayAspect) {
    // An insertion sort, because std::sort needs a strict order.
    std::vector<VideoSize> sorted;
    // The count is capped first because span::first must not be asked for more elements than there
    // are.
    for (VideoSize mode : modes.first(std::min(modes.size(), MAX_DISPLAY_MODES))) {
        const auto comesLater = [&](VideoSize other) { return GLimp_CompareModes(mode, other, displayAspect) < 0; };
        // Inserts before the first mode that should follow, so modes that compare equal keep their
        // incoming order.
        sorted.insert(std::find_if(sorted.begin(), sorted.end(), comesLater), mode);
    }

    std::string text;
    for (VideoSize mode : sorted) {
        const std::string entry = Str::Format("%ux%u ", mode.width, mode.height);
        // The trailing blank counts towards the limit. A mode that does not fit is skipped, but
        // the loop goes on, since a shorter entry may still fit.
        if (text.size() + entry.size() <= MAX_MODE_LIST_LENGTH)
            text += entry;
        else
            glconfigLog.Warn("No room to list mode %ux%u", mode.width, mode.height);
    }
    return text;
}
