/*
 * Draws pictures, polygons and materials in window coordinates, and checks them to the pixel. Most
 * tests queue commands inside DrawFrame and read the finished picture; the one on bad polygons
 * looks at the command list and the vertex pool, since a refused call must leave both as they
 * were. The image of four coloured quarters shows which part of it landed where, and plain red
 * corners show the outline of polygons.
 */
#include <glm/ext/matrix_transform.hpp>

#include "canvas.h"
#include "common/format.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"

namespace {

using namespace Testing;

polyVert_t Corner(float x, float y) {
    return {{x, y, 0}, {0, 0}, {255, 0, 0, 255}};
}

TEST(Draw2D, PicturesLandOnTheirPixels) {
    Canvas canvas;
    const struct {
        const char* name;
        std::function<void()> draw;
        Area red;
        Area green;
    } cases[] = {
        {"stretched",
         [&] {
             // Each quarter of a picture 60 by 40 is 30 by 20, so red starts at 10 and green at
             // 40.
             Fill({10, 20, 60, 40}, canvas.quarters);
         },
         {10, 20, 30, 20},
         {40, 20, 30, 20}},
        {"part of the image",
         [&] { RE_StretchPic(10, 20, 60, 40, 0.5, 0, 1, 0.5, canvas.quarters); },
         {},
         {10, 20, 60, 40}},
        {"turned anticlockwise",
         [&] { RE_RotatedPic(100, 100, 60, 40, 0, 0, 1, 1, canvas.quarters, 90); },
         {110, 120, 20, 30},
         {110, 90, 20, 30}},
        {"clipped on all sides",
         [&] {
             // The region runs from 25, 30 to 50, 55. Red is cut to x 25 to 40 and green to 40 to
             // 50, from y 30 to 40; the second picture starts right at the edge, at 50, and must
             // not show.
             RE_SetClipRegion(Vec4(25, 30, 50, 55));
             Fill({10, 20, 60, 40}, canvas.quarters);
             Fill({50, 20, 60, 40}, canvas.quarters);
             RE_SetClipRegion(std::nullopt);
         },
         {25, 30, 15, 10},
         {40, 30, 10, 10}},
        {"scissored from the bottom left, as the first thing in a frame",
         [&] {
             // The scissor counts from the bottom, so a start of HEIGHT - 30 and a height of 5
             // leave rows 25 to 29 from the top. The small picture drawn after it is switched off
             // stretches the green extent to 108 both ways.
             RE_ScissorSet(15, Canvas::HEIGHT - 30, 30, 5);
             RE_ScissorEnable(true);
             Fill({10, 20, 60, 40}, canvas.quarters);
             RE_ScissorEnable(false);
             RE_StretchPic(100, 100, 8, 8, 0.5, 0, 1, 0.5, canvas.quarters);
         },
         {15, 25, 25, 5},
         {40, 25, 68, 83}},
        {"transformed until the reset, however often it is set",
         [&] {
             // Each call replaces the transform: the corner 1, 1 lands at 100 + 2, 50 + 3, where
             // ten combined ones would throw it off the screen.
             for (int i = 0; i < 10; i++)
                 RE_SetMatrixTransform(glm::scale(glm::translate(Mat4(1), {100, 50, 0}), {2, 3, 1}));
             RE_StretchPic(1, 1, 10, 10, 0, 0, 0.5, 0.5, canvas.quarters);
             RE_ResetMatrixTransform();
             RE_ResetMatrixTransform();
             RE_StretchPic(1, 1, 10, 10, 0.5, 0, 1, 0.5, canvas.quarters);
         },
         {102, 53, 20, 30},
         {1, 1, 10, 10}},
        {"a fan",
         [&] {
             RE_2DPolyies(std::array{Corner(5, 5), Corner(25, 5), Corner(25, 15), Corner(5, 15)}, canvas.plain);
         },
         {5, 5, 20, 10},
         {}},
        {"indexed, moved, and with a triangle of each winding",
         [&] {
             // The triangle 0, 3, 2 runs the other way round from 0, 1, 2; losing either would
             // leave half of the rectangle.
             RE_2DPolyiesIndexed(std::array{Corner(0, 0), Corner(20, 0), Corner(20, 10), Corner(0, 10)},
                                 std::array{0, 1, 2, 0, 3, 2}, 7, 9, canvas.plain);
         },
         {7, 9, 20, 10},
         {}},
    };
    for (const auto& row : cases) {
        const Picture picture = canvas.DrawFrame(row.draw);
        EXPECT_EQ(picture.Extent(RED), row.red) << row.name;
        // An extent alone would accept a picture with holes; a count equal to its area does not.
        EXPECT_EQ(picture.Count(RED), row.red.width * row.red.height) << row.name;
        EXPECT_EQ(picture.Extent(GREEN), row.green) << row.name;
    }
}

TEST(Draw2D, ColoursAreClampedAndGradientsRunDownwards) {
    Canvas canvas;
    const Picture picture = canvas.DrawFrame([&] {
        RE_SetColor({1.5, 0.5, -0.25, 1});
        Fill({0, 0, 10, 10}, canvas.plain);
        RE_SetColor(Color::Red);
        RE_StretchPicGradient(20, 0, 10, 200, 0, 0, 1, 1, canvas.plain, Color::Blue, 0);
    });
    // 1.5 and -0.25 are held to 255 and 0, and 0.5 * 255 = 127.5 is cut to 127.
    EXPECT_EQ(picture.At(5, 5), (Rgb{255, 127, 0}));
    EXPECT_TRUE(IsNear(picture.At(25, 0), RED));
    // Row 50 of 200 is a quarter of the way from red to blue.
    EXPECT_TRUE(IsNear(picture.At(25, 50), {191, 0, 64}));
    EXPECT_TRUE(IsNear(picture.At(25, 199), BLUE));
}

TEST(Draw2D, StagesGiveTheComputedColour) {
    const Rgb background{100, 50, 200};
    const struct {
        const char* stage;
        Rgb expected;
    } cases[] = {
        {"map white\nrgbGen identity", WHITE},
        {"map white\nrgbGen vertex", {255, 127, 0}},
        {"map white\nrgbGen oneMinusVertex", {0, 128, 255}},
        {"map white\nrgbGen const ( 0.2 0.4 0.6 )", {51, 102, 153}},
        {"map white\nrgbGen entity", BLACK},
        {"map white\nrgbGen oneMinusEntity", WHITE},
        {"map white\nrgbGen wave sin 0.25 0.5 0.25 0", {191, 191, 191}},
        {"map white\nrgb 0.1 * 2", {51, 51, 51}},
        {"map white\ngreen 0.4", {0, 102, 0}},
        {"map red\nblendFunc add", {255, 50, 200}},
        {"map green\nblendFunc filter", {0, 50, 0}},
        {"map faint\nblendFunc blend", {139, 101, 214}},
        {"map white\nblendFunc blend\nalphaGen const 0.5", {177, 152, 227}},
        {"map white\nblendFunc blend\nalphaGen vertex", {139, 101, 214}},
        {"map white\nblendFunc GL_ONE_MINUS_DST_COLOR GL_ZERO", {155, 205, 55}},
        {"map white\nmaskGreen", {255, 50, 255}},
        {"map faint\nalphaFunc GT0", WHITE},
        {"map faint\nalphaFunc LT128", WHITE},
        {"map faint\nalphaFunc GE128", background},
        {"map white\nalphaFunc LT128", background},
        {"if 1 > 2\nmap white", background},
        {"if 2 > 1\nmap white", WHITE},
        {"nearest\nmap quarters", RED},
        {"nearest\nmap quarters\ntcMod scale 3 1", GREEN},
        {"nearest\nmap quarters\ntranslate 0, 0.5", BLUE},
        {"nearest\nmap quarters\nrotate 180", WHITE},
        {"animMap 0 green red", GREEN},
        {"map red\n}\n{\nmap blue\nblendFunc add", {255, 0, 255}},
    };

    std::vector<std::string> bodies;
    for (const auto& row : cases)
        bodies.push_back(Str::Format("{\n%s\n}", row.stage));
    Canvas canvas({}, bodies);
    for (const auto& row : cases) {
        // The handles are in the order of `cases`, so the row's place in the array is its index.
        // `row` must stay a reference, as a copy would have an address of its own.
        const int material = canvas.materials[&row - cases];
        const Picture picture = canvas.DrawFrame([&] {
            RE_SetColor(Color::ToFloats({100, 50, 200, 255}));
            Fill({0, 0, 20, 20}, canvas.plain);
            // The alpha becomes 64 of 255, which equals that of the faint image. Blending white
            // with it over the background's red gives 64 + 100 * 191 / 255 = 139.
            RE_SetColor({1, 0.5, 0, 0.252});
            Fill({0, 0, 20, 20}, material);
        });
        // The point 5, 5 is the middle of the top left quarter of the square, at 0.25, 0.25 in the
        // image, so it shows red unless a stage moves the coordinates.
        EXPECT_TRUE(IsNear(picture.At(5, 5), row.expected)) << row.stage;
    }
}

TEST(Draw2D, OnlyIndexedPolygonsIgnoreTheCulledSide) {
    Canvas canvas({}, {"cull back\n{\nmap red\n}"});
    const int material = canvas.materials[0];
    const Picture picture = canvas.DrawFrame([&] {
        Fill({50, 50, 10, 10}, material);
        RE_2DPolyiesIndexed(std::array{Corner(0, 0), Corner(20, 0), Corner(20, 10), Corner(0, 10)},
                            std::array{0, 1, 2, 0, 2, 3}, 0, 0, material);
        // A second picture after the polygon shows that culling is back in force once the polygon
        // is drawn.
        Fill({70, 50, 10, 10}, material);
    });
    EXPECT_EQ(picture.Extent(RED), (Area{0, 0, 20, 10}));
}

TEST(Draw2D, ARemappedMaterialKeepsItsBatchAndIsFollowedOnce) {
    Canvas canvas({}, {"{\nmap red\n}", "{\nmap green\n}", "{\nmap blue\n}"});
    R_RemapShader("material0", "material1", "");
    R_RemapShader("material1", "material2", "");

    const Picture picture = canvas.DrawFrame([&] {
        // One pixel each, 100 to a row, so none hides another and the count is exact. They are
        // 12000 vertices, which take two batches; a remap that broke the batch would take many
        // more.
        for (int i = 0; i < 3000; i++)
            Fill({i % 100, i / 100, 1, 1}, canvas.materials[0]);
    });
    EXPECT_EQ(picture.Count(GREEN), 3000);
    EXPECT_EQ(backEnd.pc.batches, 2);
}

TEST(Draw2D, BadPolygonsAreNotQueued) {
    Canvas canvas({.settings = {{"r_maxpolyverts", "12000"}}});
    const std::vector triangle(3, Corner(0, 0));
    const size_t before = R_CommandList().Size();

    RE_2DPolyies(std::span(triangle).first(2), canvas.plain);
    RE_2DPolyies(std::vector(SHADER_MAX_VERTEXES, Corner(0, 0)), canvas.plain);
    // In turn: an index past the three vertices, a negative one, too few for a triangle, none at
    // all, and more than r_maxpolyverts allows.
    for (const std::vector<int>& indexes : {std::vector{0, 1, 3}, {0, -1, 2}, {0, 1}, {}, std::vector(12003, 0)})
        RE_2DPolyiesIndexed(triangle, indexes, 0, 0, canvas.plain);
    EXPECT_EQ(R_CommandList().Size(), before);
    EXPECT_EQ(r_numPolyVerts + r_numPolyIndexes, 0);

    // The pool fills to its last vertex.
    for (int count : {9999, 2002, 2001, 3})
        RE_2DPolyies(std::vector(count, Corner(0, 0)), canvas.plain);
    // 9999 fit, 2002 would make 12001 and are refused, 2001 fill the pool to exactly 12000, and
    // the last 3 find no room. Two commands are queued.
    EXPECT_EQ(R_CommandList().Size(), before + 2);
    EXPECT_EQ(r_numPolyVerts, 12000);

    RE_ScissorSet(0, 0, -5, -5);
    Fill({0, 0, 1, 1}, 12345);
    EXPECT_TRUE(canvas.Log().Contains("R_GetShaderByHandle: out of range hShader '12345'"));
    // The negative scissor and the unknown material are queued commands, so a frame has to run
    // them.
    canvas.DrawFrame([] {});
}

TEST(Draw2D, ATransformDoesNotOutliveARestart) {
    Canvas canvas;
    RE_SetMatrixTransform(Mat4(2));
    canvas.Restart();
    // The transform was set before the restart, so this reset comes with none set since, and
    // running it must not throw.
    RE_ResetMatrixTransform();
    EXPECT_NO_THROW(GLimp_AwaitRenderThread());
}

} // namespace
