/*
 * Turns rows of material text into parsed stages and checks the colour, texture matrix and
 * animation frame that each yields. The inputs are globals: the time, the entity and the light in
 * backEnd. Stages sets the first two, and the tests change them between calls. Results are read
 * back from tess, from the returned matrix or from glState.
 */
#include "engine/renderer/backend/stage_values.h"

#include "canvas.h"
#include "common/format.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/state.h"

namespace {

using namespace Testing;

/// One material for each row's stage, and an entity at a time of 1.25 seconds.
class Stages : public Canvas {
public:
    // The base class needs the material bodies before this object's own members exist, which is
    // why Bodies is static.
    explicit Stages(const auto& rows) : Canvas({}, Bodies(rows)) {
        // As fractions of 255 these are 0.2, 0.4, 0.6 and 0.8, the values that the colour rows
        // expect.
        entity_.e.shaderRGBA = {51, 102, 153, 204};
        entity_.e.shaderTexCoord = {0.2, 0.4};
        entity_.e.shaderTime = 0.25;
        backEnd.currentEntity = &entity_;
        backEnd.refdef.floatTime = 1.25;
    }

    // The row's number is also its material's number, so stages must be built from the same array
    // that a test loops over.
    const shaderStage_t& operator[](ptrdiff_t row) const { return R_GetShaderByHandle(materials[row])->stages.at(0); }

private:
    static std::vector<std::string> Bodies(const auto& rows) {
        std::vector<std::string> bodies;
        for (const auto& row : rows)
            bodies.push_back(Str::Format("{\n%s\n}", row.stage));
        return bodies;
    }

    trRefEntity_t entity_{};
};

TEST(StageValues, ColoursComeFromTimeEntityAndLight) {
    const struct {
        const char* stage;
        Vec4 color;
        std::optional<Vec4> underLight = {};
    } cases[] = {
        {"map white\ncolored", {0.2, 0.4, 0.6, 0.8}, Vec4(1, 0.5, 0, 1)},
        {"map white\nrgbGen oneMinusEntity\nalphaGen oneMinusEntity", {0.8, 0.6, 0.4, 0.2}, Vec4(0, 0.5, 1, 0)},
        {"map white\nred time - 1\nalpha parm3", {0.25, 0.4, 0.6, 0.8}, Vec4(0.25, 0.5, 0, 1)},
        {"map white\nrgb 0 - parm4\nalpha 7", {0.25, 0.25, 0.25, 1}},
        {"map white\nrgbGen vertex", {0, 0, 0, 0}},
        {"map white\nrgbGen wave sin 0 0.5 0 1\nalphaGen wave sawtooth 0 1 0 1", {0.5, 0.5, 0.5, 0.25}},
        {"map white\nrgbGen wave square 0 1 0.5 1\nalphaGen wave inversesawtooth 0 1 0 1", {0, 0, 0, 0.75}},
        {"map white\nrgbGen wave triangle 0 1 0 0.1\nalphaGen wave noise 0 0.5 0 1", {0.5, 0.5, 0.5, 0.5}},
    };
    const Stages stages(cases);
    trRefLight_t light{};
    // Red and blue lie outside 0 to 1 on purpose: the rows expect them clamped to 1 and 0.
    light.color = {2, 0.5, -1};

    for (const auto& row : cases) {
        backEnd.currentLight = nullptr;
        // The row's number is its distance from the start of the array, so the loop has to take
        // rows by reference; a copy would have an unrelated address.
        Tess_ComputeColor(stages[&row - cases]);
        EXPECT_LT(glm::distance(tess.stageColor, row.color), 0.01) << row.stage;
        backEnd.currentLight = &light;
        Tess_ComputeColor(stages[&row - cases]);
        // A row without underLight expects the light to change nothing.
        EXPECT_LT(glm::distance(tess.stageColor, row.underLight.value_or(row.color)), 0.01) << row.stage;
    }

    // With neither a light nor an entity to take a colour from, the stage falls back to opaque
    // white.
    backEnd.currentLight = nullptr;
    backEnd.currentEntity = nullptr;
    Tess_ComputeColor(stages[0]);
    EXPECT_EQ(tess.stageColor, Vec4(1));
}

TEST(StageValues, ModifiersMoveTheTextureCoordinates) {
    const Vec4 point(1, 0.25, 0, 1);
    // Scrolling wraps to 0 to 1: -0.2 * 1.25 = -0.25 becomes 0.75, so t goes from 0.25 to 1.
    // Stretch, centerScale, shear and both rotations work around (0.5, 0.5). In the last row the
    // later modifier reaches the coordinates first: (1 + 0.5) * 2 = 3, not 1 * 2 + 0.5.
    const struct {
        const char* stage;
        Vec2 moved;
    } cases[] = {
        {"map white\ntcMod transform 1 2 3 4 5 6", {6.75, 9}},
        {"map white\ntcMod turb 1 2 0.5 0.4", {1.25f + 0.5f * std::sin(1.0f), 0.3125f + 0.125f * std::sin(1.25f)}},
        {"map white\ntcMod scroll 1 -0.2", {1.25, 1}},
        {"map white\ntcMod scale 2 -4", {2, -1}},
        {"map white\ntcMod stretch square 0 0.5 0 1", {1.5, 0}},
        {"map white\ntcMod rotate 72", {0.25, 0}},
        {"map white\ntcMod entityTranslate", {1.25, 0.75}},
        {"map white\nscroll time, 0.5", {1.25, 0.75}},
        {"map white\nscale 2, parm1", {2, 0.1}},
        {"map white\ncenterScale 3, 2", {2, 0}},
        {"map white\nshear 2, 1", {0.5, 0.75}},
        {"map white\nrotate 90", {0.75, 1}},
        {"map white\ntcMod scale 2 2\ntcMod scroll 0.4 0", {3, 0.5}},
    };
    const Stages stages(cases);
    for (const auto& row : cases) {
        const Vec2 moved = RB_CalcTexMatrix(stages[&row - cases].bundle[BUNDLE_COLOR]) * point;
        EXPECT_LT(glm::distance(moved, row.moved), 1e-4) << row.stage << ": " << moved.x << ' ' << moved.y;
    }

    backEnd.currentEntity = nullptr;
    // Row 6 is entityTranslate, which without an entity leaves the coordinates alone. Moving that
    // row means changing this index.
    EXPECT_EQ(RB_CalcTexMatrix(stages[6].bundle[BUNDLE_COLOR]), Mat4(1));
}

TEST(StageValues, AnimationsLoopAndAnyTimeNamesAFrame) {
    const struct {
        const char* stage;
    } cases[] = {{"animMap 2 red green blue white"}};
    const Stages stages(cases);
    const textureBundle_t& bundle = stages[0].bundle[BUNDLE_COLOR];

    // At two frames a second over four images, 2.5 seconds is step 5, which wraps to frame 1.
    // Negative time and NaN give frame 0, and a time too large for an integer must still give a
    // frame within the array.
    for (const auto& [time, frame] : {std::pair{0.49f, 0}, {1.25f, 2}, {2.5f, 1}, {-3.0f, 0}, {NAN, 0}, {1e30f, 3}}) {
        backEnd.refdef.floatTime = time;
        BindAnimatedImage(1, bundle);
        EXPECT_EQ(glState.boundTextures[1], bundle.image[frame]->glTextureName) << time;
    }
}

} // namespace
