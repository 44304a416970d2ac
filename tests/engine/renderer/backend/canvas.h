#pragma once

#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/draw_2d.h"
#include "support/renderer/renderer_host.h"

namespace Testing {

inline constexpr Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

/// A renderer with the images "white", "red", "green", "blue", "faint" (white, of alpha 64) and "quarters" (red and
/// green above blue and white), and the materials "plain" and "quarters", which show theirs times the vertex colour.
class Canvas : public RendererHost {
public:
    /// `bodies` are further materials: the text between the braces of each.
    explicit Canvas(Options options = {}, const std::vector<std::string>& bodies = {});

    int plain;
    int quarters;
    std::vector<int> materials; ///< The handles of `bodies`.
};

/// The whole of a material, over an area.
void Fill(const Area& area, int material);

} // namespace Testing
