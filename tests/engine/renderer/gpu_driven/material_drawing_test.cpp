#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bindless_driver.h"
#include "common/math.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/depth_pyramid.h"
#include "engine/renderer/backend/frame.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/render.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/scene/render_view.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "read_back.h"
#include "support/core/log_capture.h"
#include "support/renderer/driver_hook.h"

namespace {

using Testing::RendererHost;

constexpr uint32_t FRAME_COUNTERS = MAX_VIEWS * MAX_COMMAND_COUNTERS;

std::vector<uint32_t> ReadCounters() {
    return Testing::ReadBack<uint32_t>(atomicCommandCountersBuffer.Id(), 0, MAX_FRAMES * FRAME_COUNTERS);
}

/// How many of the counters of frame `frame` hold `value`.
long CountersOf(const std::vector<uint32_t>& counters, uint32_t frame, uint32_t value) {
    const auto first = counters.begin() + frame * FRAME_COUNTERS;
    return std::count(first, first + FRAME_COUNTERS, value);
}

/// The material system's record as a world without materials leaves it, with counters that hold 7.
struct EmptyWorld {
    EmptyWorld() {
        GLSL_InitWorldShaders(4);
        const std::vector<uint32_t> sevens(MAX_FRAMES * FRAME_COUNTERS, 7);
        atomicCommandCountersBuffer.Bind(GL_ATOMIC_COUNTER_BUFFER);
        atomicCommandCountersBuffer.AllocateStorage(GL_ATOMIC_COUNTER_BUFFER, FRAME_COUNTERS, MAX_FRAMES,
                                                    sevens.data());
        materialSystem.worldMaterialsBuilt = true;
    }
    ~EmptyWorld() { materialSystem = MaterialSystem(); }
};

TEST(MaterialDrawing, TheFirstViewOfAFrameClearsTheCountersOfTheNextCulling) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    EmptyWorld world;
    materialSystem.frameStart = true;

    // Without the world nothing is done, and the frame's work waits for the world to be drawn again.
    Cvar::SetValueForce("r_drawworld", "0");
    materialSystem.RenderMaterials(2, 2, 0);
    EXPECT_TRUE(materialSystem.frameStart);
    EXPECT_EQ(CountersOf(ReadCounters(), 1, 7), FRAME_COUNTERS);
    Cvar::SetValueForce("r_drawworld", "1");

    for (uint32_t next : {1u, 0u}) {
        materialSystem.nextFrame = next;
        materialSystem.frameStart = true;
        materialSystem.RenderMaterials(2, 2, 0);
        EXPECT_FALSE(materialSystem.frameStart);
        const std::vector<uint32_t> counters = ReadCounters();
        EXPECT_EQ(CountersOf(counters, next, 0), FRAME_COUNTERS) << next;
        EXPECT_EQ(CountersOf(counters, 1 - next, next == 1 ? 7 : 0), FRAME_COUNTERS) << "the frame being drawn";
    }

    // Later views of the frame leave the counters alone.
    constexpr uint32_t SEVEN = 7;
    atomicCommandCountersBuffer.Bind(GL_COPY_WRITE_BUFFER);
    glClearBufferData(GL_COPY_WRITE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &SEVEN);
    materialSystem.RenderMaterials(3, 4, 0);
    materialSystem.RenderMaterials(5, 22, 1);
    EXPECT_EQ(CountersOf(ReadCounters(), 0, 7), FRAME_COUNTERS);
}

TEST(MaterialDrawing, TheCullingClearsTheCountersThatNoDrawnWorldCleared) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    EmptyWorld world;
    materialSystem.nextFrame = 1;
    materialSystem.frameStart = true;
    Cvar::SetValueForce("r_drawworld", "0");
    materialSystem.RenderMaterials(2, 2, 0);
    materialSystem.CullSurfaces(WorldCulling{.frame = 1});
    Cvar::SetValueForce("r_drawworld", "1");
    const std::vector<uint32_t> counters = ReadCounters();
    EXPECT_EQ(CountersOf(counters, 1, 0), FRAME_COUNTERS) << "the frame culled";
    EXPECT_EQ(CountersOf(counters, 0, 7), FRAME_COUNTERS) << "the frame being drawn";
}

TEST(MaterialDrawing, AMaterialSetsItsStateAndLeavesNoPolygonOffsetBehind) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    EmptyWorld world;
    Material& material = materialSystem.materialPacks[1].materials.emplace_back();
    material.key = {.stateBits = STATE_DEPTHMASK_TRUE | STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE,
                    .cullType = int32_t(cullType_t::TWO_SIDED),
                    .usePolygonOffset = true};
    backEnd.currentEntity = nullptr;
    backEnd.viewParms.world.modelViewMatrix = Mat4(2);
    Cvar::SetValueForce("r_offsetFactor", "-3");

    // Its program is missing, so it draws nothing; it is drawn as one of the frame's all the same.
    materialSystem.RenderMaterials(3, 4, 0);
    EXPECT_EQ(glState.stateBits, material.key.stateBits);
    EXPECT_EQ(glState.faceCulling, cullType_t::TWO_SIDED);
    EXPECT_EQ(glState.polygonOffsetFactor, -3.0f);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(backEnd.currentEntity, &tr.worldEntity);
    EXPECT_EQ(glState.ModelViewMatrix(), Mat4(2));
    ASSERT_EQ(materialSystem.renderedMaterials.size(), 1u);
    EXPECT_EQ(materialSystem.renderedMaterials[0], &material);
    Cvar::SetValueForce("r_offsetFactor", "-1");
}

TEST(MaterialDrawing, FindsEachMaterialsCommandsAndCountForItsFrameAndView) {
    // 3 batches of commands per view: view 2 of frame 1 begins at command (10 + 2) x 192.
    constexpr uint32_t COMMANDS = 3 * 64;
    EXPECT_EQ(SurfaceCommandsOffset(0, 0, COMMANDS), 0u);
    EXPECT_EQ(SurfaceCommandsOffset(1, 2, COMMANDS), 12u * COMMANDS);
    EXPECT_EQ(IndirectCommandsOffset(0, 0, COMMANDS, 0), 0u);
    EXPECT_EQ(IndirectCommandsOffset(1, 2, COMMANDS, 2), 20u * (12 * COMMANDS + 128));
    EXPECT_EQ(IndirectCommandsOffset(0, 9, COMMANDS, 1), 20u * (9 * COMMANDS + 64));

    EXPECT_EQ(DrawCountOffset(0, 0, 5), 20u);
    EXPECT_EQ(DrawCountOffset(1, 3, 63), 4u * (64 * 13 + 63));
    // The last counter of the last view of the second frame is the last word of the 5120 bytes.
    EXPECT_EQ(DrawCountOffset(1, 9, 63), 5120u - 4);
}

TEST(MaterialDrawing, ShowsGlobalMaterialsInTheirColours) {
    struct Case {
        int mode;
        uint32_t pack;
        uint32_t id;
        bool colourable;
        bool drawn;
        std::optional<Vec3> colour;
    };
    constexpr float LOW = 0.25f, HIGH = 0.75f;
    // 2 depth, 4 opaque and 2 translucent materials.
    const uint32_t sizes[MATERIAL_PACKS] = {2, 4, 2};
    const Case cases[] = {
        {0, 1, 0, true, true, {}},
        // The depth pack and the other kinds of program are drawn as they are.
        {3, 0, 1, true, true, {}},
        {1, 0, 1, true, true, {}},
        {3, 2, 0, false, true, {}},
        {1, 2, 0, false, true, {}},
        {3, 1, 0, true, true, Vec3{HIGH, LOW, LOW}},
        {3, 1, 3, true, true, Vec3{LOW, HIGH, HIGH}},
        {3, 2, 1, true, true, Vec3{HIGH, HIGH, LOW}},
        {2, 2, 1, true, false, {}},
        {1, 2, 1, true, false, {}},
        // t = 4 / 8: red whole, green halved, no blue.
        {2, 1, 3, true, true, Vec3{LOW, HIGH * 0.5f, 0}},
        {1, 1, 1, true, true, Vec3{LOW, HIGH, HIGH}},
        // 6 x 2 / 2 is past the six colours, and wraps.
        {1, 1, 2, true, true, Vec3{HIGH, LOW, LOW}},
    };
    for (const Case& c : cases) {
        const DebugColouring result = DebugMaterialColouring(c.mode, c.pack, c.id, sizes, c.colourable);
        const std::string what =
            std::to_string(c.mode) + " pack " + std::to_string(c.pack) + " id " + std::to_string(c.id);
        EXPECT_EQ(result.drawn, c.drawn) << what;
        ASSERT_EQ(result.colour.has_value(), c.colour.has_value()) << what;
        if (c.colour) {
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR((*result.colour)[i], (*c.colour)[i], 1e-5f) << what << " component " << i;
        }
    }

    // Without depth materials there is nothing to divide by, and every opaque material still gets a colour.
    const uint32_t noDepth[MATERIAL_PACKS] = {0, 9, 0};
    for (uint32_t id = 0; id < 9; id++)
        EXPECT_TRUE(DebugMaterialColouring(1, 1, id, noDepth, true).colour) << id;
}

/// A driver with room for a few resident handles: what does not fit stays out.
struct FewResidentHandles {
    static constexpr size_t ROOM = 2;
    static inline std::vector<GLuint64> resident;

    FewResidentHandles() { resident.clear(); }

    const Testing::DriverHook<__glewMakeTextureHandleResidentARB> make{[](GLuint64 handle) {
        if (resident.size() < ROOM && std::find(resident.begin(), resident.end(), handle) == resident.end())
            resident.push_back(handle);
    }};
    const Testing::DriverHook<__glewMakeTextureHandleNonResidentARB> drop{
        [](GLuint64 handle) { std::erase(resident, handle); }};
    const Testing::DriverHook<__glewIsTextureHandleResidentARB> is{[](GLuint64 handle) -> GLboolean {
        return std::find(resident.begin(), resident.end(), handle) != resident.end();
    }};
};

TEST(MaterialDrawing, AMaterialKeepsTheTexturesItSharesWithTheMaterialsItEvicts) {
    const FewResidentHandles driver;
    std::array<image_t, 3> images{};
    for (size_t i = 0; i < images.size(); i++)
        images[i].bindlessHandle = 100 + i;
    Material first, second;
    first.id = 4;
    first.textures = {&images[0], &images[1]};
    second.textures = {&images[0], &images[2]};

    // Materials outside any world's packs: there are no others to take room from.
    MaterialPacks none;
    Testing::LogCapture log;
    EXPECT_TRUE(MakeTexturesResident(first, {}, none, 0));
    EXPECT_EQ(FewResidentHandles::resident, (std::vector<GLuint64>{100, 101}));
    Material* const drawn[] = {&first};
    EXPECT_TRUE(MakeTexturesResident(second, drawn, none, 0));
    // The shared texture went with the first material's, and came back for the second.
    EXPECT_EQ(FewResidentHandles::resident, (std::vector<GLuint64>{100, 102}));
    for (const image_t* image : second.textures)
        EXPECT_TRUE(image->bindlessResident) << image->bindlessHandle;
    EXPECT_FALSE(images[1].bindlessResident);
    EXPECT_FALSE(first.texturesResident);
    EXPECT_TRUE(second.texturesResident);
    EXPECT_EQ(log.Count("Making material 4 textures non-resident (2)"), 1);
    EXPECT_FALSE(log.Contains("Not enough texture space"));

    // A texture given up elsewhere, to make room for another, comes back when its material is drawn.
    glMakeTextureHandleNonResidentARB(images[2].bindlessHandle);
    images[2].bindlessResident = false;
    MakeTexturesResident(second, {}, none, 0);
    EXPECT_TRUE(images[2].bindlessResident);
    EXPECT_EQ(FewResidentHandles::resident, (std::vector<GLuint64>{100, 102}));

    // More textures than there is room for: the material is left out, rather than sample one that is not resident.
    Material third;
    third.textures = {&images[0], &images[1], &images[2]};
    Material* const drawnAll[] = {&first, &second};
    EXPECT_FALSE(MakeTexturesResident(third, drawnAll, none, 0));
    EXPECT_EQ(log.Count("Not enough texture space! Some textures may be missing"), 1);
    EXPECT_TRUE(third.texturesResident);
    EXPECT_FALSE(images[2].bindlessResident);
}

} // namespace

namespace {

/// The yard from the court's corner, on the frame after the one that the culling first saw.
Testing::Picture DrawYard(RendererHost& host) {
    Testing::Picture picture;
    for (int frame = 0; frame < 3; frame++)
        picture = host.DrawFrame([&] { host.re.RenderScene(Testing::CourtView()); });
    return picture;
}

int DifferentPixels(const Testing::Picture& a, const Testing::Picture& b, int tolerance) {
    int different = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        different += !Testing::IsNear(a.pixels[i], b.pixels[i], tolerance);
    return different;
}

TEST(MaterialDrawing, TheYardLooksAsTheOrdinaryPathDrawsItWithBindlessTextures) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    host.files.MountBuilt("map-yard");
    host.Restart({{"r_materialSystem", "0"}, {"r_preferBindlessTextures", "1"}});
    host.re.LoadWorldMap("maps/yard.bsp");
    const Testing::Picture ordinary = DrawYard(host);
    ASSERT_FALSE(glConfig2.materialSystemInUse);

    // Its waving banner has a depth pass of its own, whose blocks the first view of each frame rewrites.
    for (const char* occlusion : {"0", "1"}) {
        host.Restart({{"r_materialSystem", "1"}, {"r_gpuOcclusionCulling", occlusion}});
        host.Log().Clear();
        host.re.LoadWorldMap("maps/yard.bsp");
        const Testing::Picture gpuDriven = DrawYard(host);
        ASSERT_TRUE(host.Log().Contains("Generated ")) << host.Log().Text();
        ASSERT_TRUE(materialSystem.DrawsWorld());
        // A few pixels on the edges of triangles may be rasterized either way.
        EXPECT_LE(DifferentPixels(gpuDriven, ordinary, 8), 16) << "occlusion culling " << occlusion;
    }

    // A start without it leaves nothing pointing at the material system.
    host.Restart({{"r_materialSystem", "0"}});
    host.re.LoadWorldMap("maps/yard.bsp");
    EXPECT_EQ(DifferentPixels(DrawYard(host), ordinary, 8), 0);
    EXPECT_FALSE(R_PrepareWorldMaterials || R_TextureRenewed || RB_StartWorldMaterialFrame || RB_RenderWorldMaterials ||
                 RB_CullWorldSurfaces || r_gpuWorldViews.drawsWorld || r_gpuWorldViews.takeCulling);
}

/// The yard while the view turns a third of the way round each frame, with no wait for the render thread between
/// frames, then the picture of the court's corner drawn right after a frame that looked the other way: each frame
/// draws what the culling of the one before let through.
Testing::Picture DrawYardTurning(RendererHost& host) {
    constexpr int FRAMES = 6;
    refdef_t view = Testing::CourtView();
    for (int frame = 0; frame < FRAMES; frame++) {
        view.viewAxis = AnglesToAxis({4, 35.0f + 180.0f + 120.0f * float(frame - (FRAMES - 1)), 0});
        host.re.BeginFrame();
        host.re.RenderScene(view);
        host.re.EndFrame(nullptr, nullptr);
    }
    return host.DrawFrame([&] { host.re.RenderScene(Testing::CourtView()); });
}

// The render thread culls each frame from the views that travelled with that frame's commands, while the front end
// records the next: what it draws is what the single-threaded path draws.
TEST(MaterialDrawing, TheRenderThreadCullsTheViewsOfItsOwnFrame) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    host.files.MountBuilt("map-yard");
    host.re.LoadWorldMap("maps/yard.bsp");
    const Testing::Picture still = DrawYard(host);

    std::array<Testing::Picture, 2> turning;
    for (const bool smp : {false, true}) {
        // The render thread starts with a new window. Checking for GL errors would wait for it at each frame's start.
        host.Restart({{"r_smp", smp ? "1" : "0"}, {"r_checkGLErrors", "0"}}, true);
        host.re.LoadWorldMap("maps/yard.bsp");
        turning[smp] = DrawYardTurning(host);
        ASSERT_EQ(GLimp_RenderThreadRunning(), smp);
        ASSERT_TRUE(materialSystem.DrawsWorld());
    }
    EXPECT_GT(DifferentPixels(turning[0], still, 8), 1000) << "the last culling looked the other way";
    // The render thread alone shifts a sliver at the right edge by a pixel, in the ordinary path too; a culling of
    // another frame's views would change a thousand.
    EXPECT_LE(DifferentPixels(turning[1], turning[0], 8), 64);
}

TEST(MaterialDrawing, TrianglesAndGlobalMaterialsShowOverTheWorld) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    const Testing::Picture plain = DrawYard(host);
    ASSERT_EQ(plain.Count({0, 0, 255}), 0);

    Cvar::SetValueForce("r_showTris", "1");
    const Testing::Picture lines = DrawYard(host);
    Cvar::SetValueForce("r_showTris", "0");
    // Lines over the world, which still shows between them.
    EXPECT_GT(lines.Count({0, 0, 255}), 1000);
    EXPECT_LT(lines.Count({0, 0, 255}), RendererHost::WIDTH * RendererHost::HEIGHT / 2);

    host.Restart({{"r_showGlobalMaterials", "3"}});
    host.re.LoadWorldMap("maps/yard.bsp");
    const Testing::Picture coloured = DrawYard(host);
    EXPECT_GT(DifferentPixels(coloured, plain, 8), RendererHost::WIDTH * RendererHost::HEIGHT / 4);
    EXPECT_EQ(coloured.Count({0, 0, 255}), 0);
}

} // namespace
