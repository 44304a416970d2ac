#pragma once

#include <optional>
#include <span>
#include <string>

struct VideoSize {
    int width = 0;
    int height = 0;

    bool operator==(const VideoSize&) const = default;
};

constexpr int R_MODE_DESKTOP = -2;
constexpr int R_MODE_CUSTOM = -1;
constexpr int R_MODE_FALLBACK = 3; ///< 640x480, for when the mode asked for fails.

/// The size that a value of r_mode stands for; none for an unknown mode or an empty custom size.
std::optional<VideoSize> GLimp_ModeSize(int mode, VideoSize custom, VideoSize desktop);

/// Logs the numbered modes.
void R_ListModes_f();

/// Negative when a comes first: the mode nearer to the display's aspect, else the smaller one.
/// Near aspects count as equal, so this is no strict order.
int GLimp_CompareModes(VideoSize a, VideoSize b, float displayAspect);

/// The first 128 modes, sorted, as "640x480 800x600 " in at most 1023 characters.
std::string GLimp_FormatModes(std::span<const VideoSize> modes, float displayAspect);
