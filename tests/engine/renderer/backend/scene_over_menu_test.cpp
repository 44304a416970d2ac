#include "canvas.h"

namespace {

using namespace Testing;

/// A yellow square 40 units across, 100 units ahead of an eye at the origin that looks along x.
std::vector<polyVert_t> SquareAhead() {
    std::vector<polyVert_t> square;
    for (Vec2 corner : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)})
        square.push_back({{100, corner.x * 20, corner.y * 20}, {0, 0}, {255, 255, 0, 255}});
    return square;
}

/// A scene of one polygon, without the world, over the whole window.
void DrawWithoutWorld(Canvas& canvas, int material, const std::vector<polyVert_t>& polygon) {
    refdef_t view{};
    view.width = RendererHost::WIDTH;
    view.height = RendererHost::HEIGHT;
    view.fovX = view.fovY = 90;
    view.viewAxis = Axis(1);
    view.rdflags = REFDEF_NOWORLD;
    canvas.re.AddPolyToSceneVX(material, polygon);
    canvas.re.RenderScene(view);
}

// The interface shows models over the menu in such scenes, which have no camera pass to bring them to the window.
TEST(SceneWithoutWorld, ShowsOverWhatIsDrawnAlready) {
    Canvas canvas({}, {"cull none\n{\nmap $whiteimage\nrgbGen vertex\n}"});
    const std::vector<polyVert_t> square = SquareAhead();
    const Picture picture = canvas.DrawFrame([&] {
        Fill({0, 0, RendererHost::WIDTH, RendererHost::HEIGHT}, canvas.quarters);
        DrawWithoutWorld(canvas, canvas.materials[0], square);
    });
    EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), {255, 255, 0}));
    EXPECT_TRUE(IsNear(picture.At(4, 4), RED));
    EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH - 4, RendererHost::HEIGHT - 4), WHITE));
}

// A screen stage's program is made only with bloom, which is off; a sky has no cube to be drawn on without a map.
TEST(SceneWithoutWorld, WhatCannotBeDrawnDrawsNothing) {
    Canvas canvas({}, {"cull none\n{\nstage screenMap\nmap $whiteimage\n}", "skyparms - 512 -\n{\nmap $whiteimage\n}"});
    const std::vector<polyVert_t> square = SquareAhead();
    for (int material : canvas.materials) {
        const Picture picture = canvas.DrawFrame([&] {
            Fill({0, 0, RendererHost::WIDTH, RendererHost::HEIGHT}, canvas.quarters);
            DrawWithoutWorld(canvas, material, square);
        });
        // Within the square, and in the red quarter.
        EXPECT_TRUE(IsNear(picture.At(RendererHost::WIDTH / 2 - 10, RendererHost::HEIGHT / 2 - 10), RED)) << material;
    }
}

} // namespace
