#include "engine/renderer/backend/autosprite.h"

#include "canvas.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/scene/tr.h"

namespace {

using namespace Testing;

/// With plain uploads, the streaming arrays are ordinary memory that a test may read.
class Autosprite : public ::testing::Test {
protected:
    Autosprite()
        : canvas_({.settings = {{"r_arb_map_buffer_range", "0"}, {"r_arb_buffer_storage", "0"}}},
                  {"deformVertexes autosprite\n{\nmap $whiteimage\n}"}) {
        backEnd.currentEntity = &tr.worldEntity;
        backEnd.viewParms.orientation.axis = Axis(1);
        Tess_Begin(Tess_StageIteratorDummy, R_GetShaderByHandle(canvas_.materials[0]), nullptr, false, -1, 0, false);
    }
    ~Autosprite() override { Tess_Clear(); }

    /// Squares of side 2 in the plane x = 0, lying along z, each two triangles.
    static void AddSquares(int vertexes, int indexes) {
        for (int i = 0; i < vertexes; i++) {
            const Vec3 corner(0, i % 4 == 1 || i % 4 == 2 ? 2 : 0, (i % 4 >= 2 ? 2 : 0) + 10 * (i / 4));
            Tess_AddVertex({corner, {255, 255, 255, 255}, QTANGENT_IDENTITY, Vec4(0)});
        }
        for (int i = 0; i < indexes; i++)
            tess.indexArray[tess.numIndexes++] = i / 6 * 4 + std::array{0, 1, 2, 0, 2, 3}[i % 6];
    }

    Canvas canvas_;
};

TEST_F(Autosprite, OnlyQuadsAreTurned) {
    const struct {
        int vertexes, indexes;
        uint32_t keptVertexes, keptIndexes;
        const char* warning;
    } cases[] = {
        {8, 12, 8, 12, nullptr},
        {6, 6, 0, 0, "had odd vertex count"},
        {8, 6, 0, 0, "had odd index count"},
    };
    for (const auto& c : cases) {
        Tess_Clear();
        Tess_MapVBOs(true);
        AddSquares(c.vertexes, c.indexes);
        canvas_.Log().Clear();
        Tess_AutospriteDeform(1);
        EXPECT_EQ(tess.numVertexes, c.keptVertexes) << c.vertexes;
        EXPECT_EQ(tess.numIndexes, c.keptIndexes) << c.vertexes;
        if (c.warning) {
            EXPECT_EQ(canvas_.Log().Count(c.warning), 1) << c.warning;
        }
    }
}

// A square of side 2 has a diagonal of 2 sqrt 2, and turns into a sprite of the same size around its centre.
TEST_F(Autosprite, ASpriteKeepsTheSizeOfItsSquare) {
    Tess_MapVBOs(true);
    AddSquares(4, 6);
    Tess_AutospriteDeform(1);
    ASSERT_EQ(tess.numVertexes, 4u);
    const Vec3 centre(0, 1, 1);
    EXPECT_NEAR(glm::length(tess.vertexArray[0].position - centre), std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(glm::length(tess.vertexArray[0].position - tess.vertexArray[2].position), 2 * std::sqrt(2.0f), 1e-4f);
}

// An autosprite2 quad keeps its long side and turns about it: toward the view's direction, or by default the eye's
// position. The eye stands off to one side, so only facing it turns the quad out of its plane.
TEST_F(Autosprite, Autosprite2FacesTheViewDirectionOrTheEye) {
    backEnd.viewParms.orientation.origin = Vec3(-10, 20, 5);
    for (auto [style, turned] : {std::pair{"0", false}, {"1", true}, {"2", true}}) {
        RunCommands(std::string("set r_autosprite2Style ") + style);
        Tess_Clear();
        Tess_MapVBOs(true);
        for (const Vec3 corner : {Vec3(0, 0, 0), Vec3(0, 2, 0), Vec3(0, 2, 10), Vec3(0, 0, 10)})
            Tess_AddVertex({corner, {255, 255, 255, 255}, QTANGENT_IDENTITY, Vec4(0)});
        for (const uint32_t index : {0, 1, 2, 0, 2, 3})
            tess.indexArray[tess.numIndexes++] = index;
        Tess_AutospriteDeform(2);

        float outOfPlane = 0;
        for (uint32_t i = 0; i < tess.numVertexes; i++)
            outOfPlane = std::max(outOfPlane, std::abs(tess.vertexArray[i].position.x));
        EXPECT_EQ(outOfPlane > 0.1f, turned) << "style " << style << " (2 is out of range)";
    }
    EXPECT_EQ(Cvar::GetValue("r_autosprite2Style"), "1");
    EXPECT_NE(RunCommands("r_autosprite2Style")
                  .find("display autosprite2 surfaces facing (0) in view direction or (1) toward viewer"),
              std::string::npos);
}

} // namespace
