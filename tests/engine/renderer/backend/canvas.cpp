/*
 * Builds the small renderer that the 2D tests draw with. WithAssets writes the images and one
 * script of materials into the options before the base class is constructed; the constructor then
 * registers each material by the name the script gave it, and Fill draws one over an area.
 */
#include "canvas.h"

#include "common/format.h"
#include "support/images/image_files.h"

namespace Testing {

namespace {

RendererHost::Options WithAssets(RendererHost::Options options, const std::vector<std::string>& bodies) {
    std::string script =
        "plain\n{\n{\nmap white\nrgbGen vertex\n}\n}\n"
        "quarters\n{\n{\nnearest\nmap quarters\nrgbGen vertex\n}\n}\n";
    // The names count from 0 in the order of `bodies`; the constructor gets the same numbers from
    // the growing size of `materials`.
    for (size_t i = 0; i < bodies.size(); i++)
        script += Str::Format("material%d\n{\n%s\n}\n", i, bodies[i]);
    options.files.emplace_back("scripts/canvas.shader", script);

    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    options.files.insert(options.files.end(), {{"white.tga", MakeTga(2, 2, white)},
                                               {"red.tga", MakeTga(2, 2, red)},
                                               {"green.tga", MakeTga(2, 2, green)},
                                               {"blue.tga", MakeTga(2, 2, blue)},
                                               {"faint.tga", MakeTga(2, 2, {255, 255, 255, 64})},
                                               {"quarters.tga", MakeTga(2, 2, std::array{red, green, blue, white})}});
    return options;
}

} // namespace

Canvas::Canvas(Options options, const std::vector<std::string>& bodies)
    : RendererHost(WithAssets(std::move(options), bodies)),
      plain(RE_RegisterShader("plain", 0)),
      quarters(RE_RegisterShader("quarters", 0)) {
    for (const std::string& body : bodies) {
        materials.push_back(RE_RegisterShader(Str::Format("material%d", materials.size()), 0));
        // A handle of 0 fails the test here, with the body printed, rather than later as a wrong
        // colour.
        EXPECT_NE(materials.back(), 0) << body;
    }
    RE_SetColor(Color::White);
}

void Fill(const Area& area, int material) {
    RE_StretchPic(area.x, area.y, area.width, area.height, 0, 0, 1, 1, material);
}

} // namespace Testing
