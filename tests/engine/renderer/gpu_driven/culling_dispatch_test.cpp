#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bindless_driver.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "read_back.h"

namespace {

using Testing::RendererHost;

// The records of the culling programs, with two commands to a surface.
struct SurfaceDescriptor {
    Vec3 origin;
    float radius;
    std::array<uint32_t, 2> commands;
    std::array<uint32_t, 2> padding;
};

struct SurfaceCommand {
    uint32_t enabled;
    uint32_t count;
    uint32_t firstIndex;
    uint32_t baseInstance;
};

constexpr uint32_t COUNTERS = MAX_COMMAND_COUNTERS * MAX_VIEWFRAMES;
constexpr float RING = 50;

/// A camera at the origin with a field of view of 90 degrees, turned by `yaw` degrees from looking down -z.
MaterialView Looking(float yaw) {
    const float side = std::sqrt(0.5f), c = std::cos(glm::radians(yaw)), s = std::sin(glm::radians(yaw));
    const auto turned = [&](Vec3 n) { return Vec3(c * n.x + s * n.z, n.y, -s * n.x + c * n.z); };
    MaterialView view;
    view.frustum = {plane_t{turned({side, 0, -side}), 0}, plane_t{turned({-side, 0, -side}), 0},
                    plane_t{turned({0, side, -side}), 0}, plane_t{turned({0, -side, -side}), 0},
                    plane_t{turned({0, 0, -1}), 3},       plane_t{turned({0, 0, 1}), -1e6f}};
    return view;
}

/// What the culling program decides of a sphere, on the CPU.
bool Outside(const MaterialView& view, const SurfaceDescriptor& surface) {
    for (int i = 0; i < FRUSTUM_NEAR + 1; i++) {
        if (glm::dot(view.frustum[i].normal, surface.origin) - view.frustum[i].dist < -surface.radius)
            return true;
    }
    return false;
}

template <typename T>
void Fill(GLBuffer& buffer, GLenum target, const std::vector<T>& values, size_t words) {
    buffer.Bind(target);
    buffer.AllocateData(target, static_cast<uint32_t>(words), GL_DYNAMIC_COPY);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data());
}

/// A world of surfaces on a ring around the origin, one command each, in one material, and one portal on the ring
/// straight ahead of a camera that looks down -z.
class CullingDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(glConfig2.materialSystemInUse);
        GLSL_InitWorldShaders(2);
        Cvar::SetValueForce("r_lockpvs", "0");
    }

    void TearDown() override {
        R_ShutdownMaterialBuffers();
        R_InitMaterialBuffers();
        Cvar::SetValueForce("r_lockpvs", "0");
        materialSystem = {};
    }

    void Build(uint32_t surfaces, uint32_t portals) {
        MaterialSystem& system = materialSystem = {};
        system.worldMaterialsBuilt = true;
        system.totalDrawSurfs = surfaces;
        system.totalBatchCount = (surfaces + 63) / 64;
        system.surfaceCommandsCount = system.totalBatchCount * 64;
        system.totalPortals = portals;

        surfaces_.clear();
        std::vector<SurfaceCommand> commands;
        for (uint32_t i = 0; i < surfaces; i++) {
            const float angle = glm::radians((i + 0.5f) * 360 / surfaces);
            surfaces_.push_back({{RING * std::sin(angle), 0, -RING * std::cos(angle)}, 1, {i + 1, 0}, {}});
            commands.push_back({0, 3, 3 * i, i});
        }
        Fill(surfaceDescriptorsSSBO, GL_SHADER_STORAGE_BUFFER, surfaces_, surfaces_.size() * 8 + 8);
        const size_t commandWords = size_t{system.surfaceCommandsCount} * MAX_VIEWFRAMES * 4;
        std::vector<SurfaceCommand> everyView;
        for (int v = 0; v < MAX_VIEWFRAMES; v++) {
            everyView.insert(everyView.end(), commands.begin(), commands.end());
            everyView.resize(everyView.size() + system.surfaceCommandsCount - commands.size());
        }
        Fill(surfaceCommandsSSBO, GL_SHADER_STORAGE_BUFFER, everyView, commandWords);
        Fill(culledCommandsBuffer, GL_SHADER_STORAGE_BUFFER, std::vector<uint32_t>{},
             size_t{system.surfaceCommandsCount} * MAX_VIEWFRAMES * 5);
        Fill(surfaceBatchesUBO, GL_UNIFORM_BUFFER, std::vector<uint32_t>(MAX_SURFACE_COMMAND_BATCHES * 2), 4 * 2048);
        ClearCounters();

        if (portals == 0)
            return;
        std::vector<PortalSurface> records;
        for (int k = 0; k < MAX_VIEWFRAMES; k++)
            records.push_back({{Vec3(0, 0, -RING), 8}, 0, -1, {}});
        portalSurfacesSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
        portalSurfacesSSBO.AllocateStorage(GL_SHADER_STORAGE_BUFFER, 80, MAX_FRAMES, records.data());
        portalSurfacesSSBO.MapAll(GL_SHADER_STORAGE_BUFFER);
    }

    void ClearCounters() {
        Fill(atomicCommandCountersBuffer, GL_ATOMIC_COUNTER_BUFFER, std::vector<uint32_t>(COUNTERS), COUNTERS);
    }

    /// The views of the coming culling, as the front end queues them, with r_lockpvs as `lockPvs`.
    static WorldCulling Record(const std::vector<MaterialView>& views, int lockPvs = 0) {
        WorldCulling culling{
            .frame = materialSystem.nextFrame, .viewCount = static_cast<uint32_t>(views.size()), .lockPvs = lockPvs};
        for (size_t v = 0; v < views.size(); v++)
            culling.views[v] = {views[v].origin, views[v].frustum};
        return culling;
    }

    /// Which surfaces view `v` of frame `frame` left enabled.
    std::vector<bool> Enabled(uint32_t frame, uint32_t v) const {
        const uint32_t size = materialSystem.surfaceCommandsCount;
        const std::vector<SurfaceCommand> commands = Testing::ReadBack<SurfaceCommand>(
            surfaceCommandsSSBO.Id(), size_t{size} * (frame * MAX_VIEWS + v), surfaces_.size());
        std::vector<bool> enabled;
        for (const SurfaceCommand& command : commands)
            enabled.push_back(command.enabled != 0);
        return enabled;
    }

    std::vector<bool> Expected(const MaterialView& view) const {
        std::vector<bool> enabled;
        for (const SurfaceDescriptor& surface : surfaces_)
            enabled.push_back(!Outside(view, surface));
        return enabled;
    }

    RendererHost host_{Testing::MaterialSystemOnTheDriver()};
    std::vector<SurfaceDescriptor> surfaces_;
};

// Each recorded view is culled at its own offset, the gathering counts what it enabled, and a portal is one more
// group past the surfaces' own, which 130 surfaces round up to 3.
TEST_F(CullingDispatch, CullsEachRecordedViewAtItsOwnOffset) {
    for (auto [surfaces, portals] : {std::pair{128u, 0u}, {130u, 1u}}) {
        Build(surfaces, portals);
        const std::vector<MaterialView> views = {Looking(0), Looking(90), Looking(180)};
        ASSERT_EQ(materialSystem.nextFrame, 1u);
        materialSystem.CullSurfaces(Record(views));
        EXPECT_EQ(materialSystem.currentFrame, 1u);
        EXPECT_EQ(materialSystem.nextFrame, 0u);

        const std::vector<uint32_t> counters =
            Testing::ReadBack<uint32_t>(atomicCommandCountersBuffer.Id(), 0, COUNTERS);
        for (uint32_t v = 0; v < views.size(); v++) {
            const std::vector<bool> expected = Expected(views[v]);
            EXPECT_EQ(Enabled(1, v), expected) << surfaces << " surfaces, view " << v;
            EXPECT_EQ(counters[MAX_COMMAND_COUNTERS * (MAX_VIEWS + v)],
                      std::count(expected.begin(), expected.end(), true))
                << "view " << v;
        }
        EXPECT_EQ(std::count(counters.begin(), counters.end(), 0u), COUNTERS - 3) << "only frame 1's three views";

        if (portals != 0) {
            // The area of frame 1: ahead of view 0 at the ring's distance, and behind the other two.
            const auto* records =
                reinterpret_cast<const PortalSurface*>(portalSurfacesSSBO.MapAll(GL_SHADER_STORAGE_BUFFER));
            glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
            glFinish();
            EXPECT_FLOAT_EQ(records[MAX_VIEWS + 0].distance, RING);
            EXPECT_EQ(records[MAX_VIEWS + 1].distance, -1.0f);
            EXPECT_EQ(records[MAX_VIEWS + 2].distance, -1.0f);
            EXPECT_EQ(records[0].distance, -1.0f) << "frame 0 is not culled";
        }
    }
}

TEST_F(CullingDispatch, TheRingTurnsOnceForEachCulling) {
    Build(64, 0);
    materialSystem.CullSurfaces(Record({Looking(0)}));
    materialSystem.CullSurfaces(Record({Looking(180)}));
    EXPECT_EQ(materialSystem.currentFrame, 0u);
    EXPECT_EQ(materialSystem.nextFrame, 1u);
    EXPECT_EQ(Enabled(1, 0), Expected(Looking(0)));
    EXPECT_EQ(Enabled(0, 0), Expected(Looking(180)));

    // Nothing is culled while the world is left to the ordinary path.
    materialSystem.worldRefused = true;
    materialSystem.CullSurfaces(Record({Looking(0)}));
    EXPECT_EQ(materialSystem.nextFrame, 1u);
}

// r_lockpvs 1 freezes what is culled where it stands; 2 freezes nothing; 0 lets the views go again, from the frame
// after the one that sees it.
TEST_F(CullingDispatch, LockingTheViewFreezesWhatIsCulled) {
    Build(64, 0);
    const MaterialView ahead = Looking(0), behind = Looking(180);
    const auto cull = [&](const MaterialView& view, int lock) {
        materialSystem.CullSurfaces(Record({view, view}, lock));
        return std::pair{Enabled(materialSystem.currentFrame, 0), Enabled(materialSystem.currentFrame, 1)};
    };
    struct Step {
        int lock;
        const MaterialView& view;
        const MaterialView& first;
        const MaterialView& second;
    };
    for (const Step& step : {Step{2, ahead, ahead, ahead}, Step{2, behind, behind, behind},
                             Step{1, ahead, ahead, ahead}, Step{1, behind, ahead, ahead}, Step{2, behind, ahead, ahead},
                             Step{0, behind, ahead, behind}, Step{0, behind, behind, behind}}) {
        const auto [first, second] = cull(step.view, step.lock);
        EXPECT_EQ(first, Expected(step.first)) << "r_lockpvs " << step.lock;
        EXPECT_EQ(second, Expected(step.second)) << "r_lockpvs " << step.lock << ", the second view";
    }
}

} // namespace
