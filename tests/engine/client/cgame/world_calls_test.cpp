#include "abi/cgame_syscalls.h"
#include "engine/client/re.h"
#include "module_end.h"

namespace {

using namespace CGameCall;
using testing::ElementsAre;
using testing::IsEmpty;

/// A renderer whose map is a line of points along x: a point sees those within 100 units, and a decal of three
/// points or more makes one fragment of three points.
struct WorldCalls : ModuleEnd {
    WorldCalls() {
        re.MarkFragments = [](std::span<const Vec3> polygon, Vec3, std::span<Vec3> points,
                              std::span<markFragment_t> fragments) {
            if (polygon.size() < 3 || points.size() < 3 || fragments.empty())
                return 0;
            std::copy_n(polygon.begin(), 3, points.begin());
            fragments[0] = {0, 3};
            return 1;
        };
        re.inPVS = [](Vec3 a, Vec3 b) { return std::abs(a.x - b.x) <= 100; };
        re.GetEntityToken = []() -> std::optional<std::string_view> { return "worldspawn"; };
        re.LightForPoint = [](Vec3) -> std::optional<LightSample> { return std::nullopt; };
        re.GetTextureSize = [](int, int&, int&) {};
    }
    ~WorldCalls() override { re = {}; }

    const std::vector<Vec3> triangle = {Vec3(1), Vec3(2), Vec3(3)};
};

} // namespace

TEST_F(WorldCalls, ADecalSendsItsWholeBufferAndABatchOnlyThePointsItUses) {
    const auto [points, fragments] = Call<CG_R_MARK_FRAGMENTS>(triangle, Vec3(0, 0, -1), 10, 4);
    EXPECT_EQ(points.size(), 10u);
    EXPECT_EQ(points[2], Vec3(3));
    EXPECT_EQ(fragments.size(), 1u);
    EXPECT_THAT(std::get<0>(Call<CG_R_MARK_FRAGMENTS>(triangle, Vec3(0, 0, -1), 0, 4)), IsEmpty());

    const std::vector<MarkRequest> requests = {{triangle, Vec3(0, 0, -1)}, {{Vec3(1)}, Vec3(0, 0, -1)}};
    const std::vector<MarkResult> results = Call<CG_R_MARK_FRAGMENTS_BATCH>(10, 4, requests);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].first, triangle);
    EXPECT_EQ(results[0].second.size(), 1u);
    EXPECT_THAT(results[1].first, IsEmpty());
    EXPECT_THAT(results[1].second, IsEmpty());
    EXPECT_THAT(Call<CG_R_MARK_FRAGMENTS_BATCH>(10, 4, std::vector<MarkRequest>()), IsEmpty());

    // A maximum that no buffer can have does not reach the renderer.
    EXPECT_NE(Refusal<CG_R_MARK_FRAGMENTS>(triangle, Vec3(0, 0, -1), -1, 4), "");
    EXPECT_NE(Refusal<CG_R_MARK_FRAGMENTS_BATCH>(10, INT32_MAX, requests), "");
}

TEST_F(WorldCalls, AskTheRendererAboutTheMap) {
    const std::vector<Vec3> others = {Vec3(50, 0, 0), Vec3(500, 0, 0), Vec3(-100, 0, 0)};
    EXPECT_THAT(Call<CG_R_IN_PVS_BATCH>(Vec3(0), others), ElementsAre(true, false, true));
    EXPECT_THAT(Call<CG_R_IN_PVS_BATCH>(Vec3(0), std::vector<Vec3>()), IsEmpty());
    EXPECT_FALSE(Call<CG_R_IN_PVS>(Vec3(0), Vec3(101, 0, 0)));

    EXPECT_EQ(Call<CG_R_GET_ENTITY_TOKEN>(6), std::tuple(true, std::string("world")));
    EXPECT_EQ(Refusal<CG_R_GET_ENTITY_TOKEN>(0), "G_strncpyz: destsize < 1");

    // A map without a light grid, and a material without an image, answer zeros.
    EXPECT_EQ(Call<CG_R_LIGHT_FOR_POINT>(Vec3(0)), std::tuple(Vec3(0), Vec3(0), Vec3(0), 0));
    EXPECT_EQ(Call<CG_R_GET_TEXTURE_SIZE>(3), std::tuple(0, 0));
}
