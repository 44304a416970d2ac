#include "engine/renderer/backend/autosprite.h"

#include "canvas.h"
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

} // namespace
