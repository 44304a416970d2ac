/*
 * Runs the renderer's compute programs on the driver and checks their results against answers
 * worked out on the CPU. Two groups of tests share the helpers. The depth pyramid tests either
 * drive the reduction passes by hand or let whole frames build the pyramid, then read its levels
 * back and compare them with a plain C++ reduction. The culling test fills small buffers, clears
 * the counters, culls against a synthetic pyramid and gathers the surviving commands into indirect
 * draws, so each step works on what the one before left in the buffers. The helpers pass textures
 * along through the GL's current bindings, which makes the order of calls matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "bindless_driver.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/glsl/uniforms.h"
#include "engine/renderer/image/tr_images.h"
#include "read_back.h"

namespace {

using Testing::CourtView;
using Testing::RendererHost;

// One level of a pyramid on the CPU, row by row with width * height texels, as glTexSubImage2D and
// glGetTexImage lay it out.
struct Level {
    int width;
    int height;
    std::vector<float> texels;

    // Does no bounds check, so callers must keep x and y inside the level.
    float At(int x, int y) const { return texels[y * width + x]; }
};

/// What the next level of the pyramid holds: each texel the maximum of those below it, a last odd column or row
/// folded into its neighbour.
Level Reduced(const Level& below) {
    // Halving rounds down but stops at 1, so 37 x 23 goes to 18 x 11, 9 x 5, 4 x 2, 2 x 1 and 1 x
    // 1.
    Level level{std::max(below.width / 2, 1), std::max(below.height / 2, 1), {}};
    for (int y = 0; y < level.height; y++) {
        for (int x = 0; x < level.width; x++) {
            // A level 37 wide reduces to 18, whose last texel, x = 17, covers columns 34 to 36
            // rather than 34 and 35. If the level below is one texel wide, lastX is 0 and just
            // that column is read, where 2 * x + 1 would run past it.
            const int lastX = x == level.width - 1 ? below.width - 1 : 2 * x + 1;
            const int lastY = y == level.height - 1 ? below.height - 1 : 2 * y + 1;
            // Zero is a neutral start for the maximum because the depths are not negative.
            float depth = 0;
            for (int j = 2 * y; j <= lastY; j++) {
                for (int i = 2 * x; i <= lastX; i++)
                    depth = std::max(depth, below.At(i, j));
            }
            // Texels are appended in row order, which is the order that At() indexes.
            level.texels.push_back(depth);
        }
    }
    return level;
}

// Leaves the new texture bound to the active unit, and GpuPyramid uploads its depth picture
// through that binding. R32F keeps the floats unchanged, so results can be compared exactly. The
// caller deletes the texture.
GLuint FloatTexture(int width, int height, int levels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_R32F, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

/// Runs the passes of the depth pyramid as the renderer does, from a depth picture, and reads every level back.
std::vector<Level> GpuPyramid(const Level& depth) {
    // The longer side decides the length of the chain: 64 x 32 gives 7 levels, 37 x 23 gives 6 and
    // 5 x 1 gives 3, each ending at a single texel.
    const int levels = static_cast<int>(std::floor(std::log2(std::max(depth.width, depth.height)))) + 1;
    const GLuint source = FloatTexture(depth.width, depth.height, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, depth.width, depth.height, GL_RED, GL_FLOAT, depth.texels.data());
    const GLuint pyramid = FloatTexture(depth.width, depth.height, levels);

    // Creating the pyramid has left it bound, so the source is bound again, explicitly on unit 0,
    // for the first pass to read.
    GLShader& program = *gl_depthReductionShader;
    program.BindProgram();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    int width = depth.width, height = depth.height;
    // Here level is the one read and level + 1 the one written; -1 stands for the source picture,
    // which fills level 0. With 7 levels it runs from -1 to 5, seven dispatches.
    for (int level = -1; level + 1 < levels; level++) {
        // The size is that of the level written. The first pass keeps the full size, since level 0
        // is as large as the source; the halving starts with the pass that writes level 1.
        if (level >= 0) {
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
        // The driver crashes on an image unit with nothing bound, even one that the pass does not read.
        glBindImageTexture(1, pyramid, std::max(level, 0), GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(2, pyramid, level + 1, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        program.Set(u_InitialDepthLevel, level < 0);
        program.Set(u_ViewWidth, static_cast<uint32_t>(width));
        program.Set(u_ViewHeight, static_cast<uint32_t>(height));
        // Rounds up to whole groups of eight, so a width of 37 gives 5 groups and the last 5
        // columns are still covered.
        glDispatchCompute((width + 7) / 8, (height + 7) / 8, 1);
        // The image bit makes this level visible to the next pass, which reads it as an image; the
        // texture update bit does so for glGetTexImage after the loop.
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    }

    std::vector<Level> result;
    glBindTexture(GL_TEXTURE_2D, pyramid);
    for (int level = 0; level < levels; level++) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // The vector needs its full size first, because glGetTexImage writes straight into its
        // memory.
        result.push_back({w, h, std::vector<float>(size_t(w) * h)});
        glGetTexImage(GL_TEXTURE_2D, level, GL_RED, GL_FLOAT, result.back().texels.data());
    }
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &pyramid);
    return result;
}

TEST(DepthPyramid, HoldsTheMaximumOfEveryTexelBelow) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    // The fixed seed gives the same random sequence in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depths(0, 1);
    // The sizes cover even halving, odd sides in both directions, and pictures one texel high or
    // wide, where one side stays at 1 while the other shrinks.
    for (auto [width, height] : {std::pair{64, 32}, {37, 23}, {5, 1}, {1, 7}, {9, 9}}) {
        Level depth{width, height, {}};
        for (int i = 0; i < width * height; i++)
            depth.texels.push_back(depths(random));
        const std::vector<Level> pyramid = GpuPyramid(depth);
        // The expected chain is reduced from the CPU's own levels and not from those read back, so
        // a wrong level on the GPU can't alter what is expected of the next.
        Level expected = depth;
        for (size_t level = 0; level < pyramid.size(); level++) {
            EXPECT_EQ(pyramid[level].width, expected.width) << width << 'x' << height << " level " << level;
            EXPECT_EQ(pyramid[level].texels, expected.texels) << width << 'x' << height << " level " << level;
            expected = Reduced(expected);
        }
        EXPECT_EQ(pyramid.back().texels.size(), 1u);
        EXPECT_EQ(pyramid.back().texels[0], *std::max_element(depth.texels.begin(), depth.texels.end()));
    }
}

// Reads a texture whose number of levels the caller need not know: a level that doesn't exist
// reports a width of 0, which ends the loop. The barrier comes first so that image writes by
// compute passes are visible to glGetTexImage.
std::vector<Level> ReadLevels(GLuint texture) {
    std::vector<Level> levels;
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (int level = 0;; level++) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0)
            return levels;
        levels.push_back({width, height, std::vector<float>(size_t(width) * height)});
        glGetTexImage(GL_TEXTURE_2D, level, GL_RED, GL_FLOAT, levels.back().texels.data());
    }
}

TEST(DepthPyramid, IsBuiltFromEachSceneWithOcclusionCulling) {
    RendererHost host(Testing::MaterialSystemOnTheDriver({{"r_gpuOcclusionCulling", "1"}}));
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    // The world is drawn from the culling of the frame before, so the first frame has none.
    for (int frame = 0; frame < 2; frame++)
        host.DrawFrame([&] { host.re.RenderScene(CourtView()); });

    const std::vector<Level> pyramid = ReadLevels(trImages.depthImage->glTextureName);
    ASSERT_EQ(static_cast<int>(pyramid.size()), trImages.depthImageLevels);
    EXPECT_EQ(pyramid[0].width, RendererHost::WIDTH);
    // A picture of one uniform depth would pass the reduction check below trivially, so the depths
    // must differ.
    const auto [nearest, farthest] = std::minmax_element(pyramid[0].texels.begin(), pyramid[0].texels.end());
    EXPECT_LT(*nearest, *farthest) << "the court's depth";
    for (size_t level = 1; level < pyramid.size(); level++)
        EXPECT_EQ(pyramid[level].texels, Reduced(pyramid[level - 1]).texels) << "level " << level;

    // A locked view keeps the pyramid of the frame before, and without occlusion culling none is built.
    for (auto [name, value] : {std::pair{"r_lockpvs", "1"}, {"r_gpuOcclusionCulling", "0"}}) {
        // The former value is put back at the end of each turn, so the second case changes only
        // its own setting.
        const std::string former = Cvar::GetValue(name);
        Cvar::SetValueForce(name, value);
        // Lies above the depth range of 0 to 1, so a rebuilt texel can't be mistaken for a marked
        // one. Marking level 0 is enough, as a build would write it.
        constexpr float MARK = 2;
        glClearTexImage(trImages.depthImage->glTextureName, 0, GL_RED, GL_FLOAT, &MARK);
        host.DrawFrame([&] { host.re.RenderScene(CourtView()); });
        const std::vector<float> level0 = ReadLevels(trImages.depthImage->glTextureName)[0].texels;
        EXPECT_EQ(std::count(level0.begin(), level0.end(), MARK), std::ssize(level0)) << name;
        Cvar::SetValueForce(name, former);
    }
}

// The culling samples the pyramid even with occlusion culling off, and the driver reads a pyramid sampled before its
// first build wrongly once that is turned on (docs/drivers.md): the first frame builds it whatever the settings.
TEST(DepthPyramid, IsBuiltOnTheFirstFrameWithoutOcclusionCulling) {
    RendererHost host(Testing::MaterialSystemOnTheDriver({{"r_gpuOcclusionCulling", "0"}}));
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    // The first frame draws no world, so its depth is the far plane's; later frames leave the pyramid as it is.
    for (auto [frame, expected] : {std::pair{1, 1.0f}, {2, 2.0f}}) {
        constexpr float MARK = 2;
        // Marks each level before each frame: a level that the first frame missed would still hold
        // 2, and the second frame can't pass on leftovers of the first.
        for (int level = 0; level < trImages.depthImageLevels; level++)
            glClearTexImage(trImages.depthImage->glTextureName, level, GL_RED, GL_FLOAT, &MARK);
        host.DrawFrame([&] { host.re.RenderScene(CourtView()); });
        const std::vector<Level> pyramid = ReadLevels(trImages.depthImage->glTextureName);
        for (size_t level = 0; level < pyramid.size(); level++) {
            EXPECT_EQ(std::count(pyramid[level].texels.begin(), pyramid[level].texels.end(), expected),
                      std::ssize(pyramid[level].texels))
                << "frame " << frame << " level " << level;
        }
    }
}

// The records of the culling programs, as the std430 layout lays them out with two commands to a surface.
struct SurfaceDescriptor {
    // In std430 a vec3 is aligned to 16 bytes and the float fills its fourth slot. The two
    // commands bring the size to 24, which the padding rounds up to 32, the stride of the array.
    Vec3 origin;
    float radius;
    // Numbers of commands counted from 1, with 0 for none: the test's surface with {1, 2} enables
    // commands[0] and commands[1].
    std::array<uint32_t, 2> commands;
    std::array<uint32_t, 2> padding;
};
static_assert(sizeof(SurfaceDescriptor) == 32);

// Four words, 16 bytes, the stride used for the upload. The culling writes enabled; the other
// fields are carried into the IndirectCommand when the commands are gathered.
struct SurfaceCommand {
    uint32_t enabled;
    uint32_t count;
    uint32_t firstIndex;
    uint32_t baseInstance;
};

// The order of the fields is the one that the GL prescribes for indirect indexed draws.
struct IndirectCommand {
    uint32_t count;
    uint32_t instanceCount;
    uint32_t firstIndex;
    int32_t baseVertex;
    uint32_t baseInstance;
};
static_assert(sizeof(IndirectCommand) == 20);

constexpr uint32_t COUNTERS = 64 * 20;

// With null data the storage is allocated but its contents are undefined. The caller deletes the
// buffer.
GLuint Buffer(GLenum target, GLuint binding, const void* data, size_t size) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(size), data, GL_DYNAMIC_COPY);
    glBindBufferBase(target, binding, buffer);
    return buffer;
}

/// A camera at the origin that looks down -z with a field of view of 90 degrees, the world being its view space.
void CullMainView(bool occlusion, uint32_t surfaces) {
    GLShader& cull = *gl_cullShader;
    cull.BindProgram();
    // Gives the side planes unit normals, so that plane distances can be compared with a radius. A
    // point is inside where dot(normal, point) >= w: for the surface at (30, 0, -10) the second
    // plane gives about -14.1, far beyond its radius of 1, while the near plane gives 10 - 3 = 7
    // for the one at (0, 0, -10).
    const float side = std::sqrt(0.5f);
    const std::array<Vec4, 6> frustum = {Vec4{side, 0, -side, 0},  Vec4{-side, 0, -side, 0}, Vec4{0, side, -side, 0},
                                         Vec4{0, -side, -side, 0}, Vec4{0, 0, -1, 3},        Vec4{0, 0, 1, -1e6f}};
    cull.Set(u_Frame, 0u);
    cull.Set(u_ViewID, 0u);
    cull.Set(u_TotalDrawSurfs, surfaces);
    cull.Set(u_SurfaceCommandsOffset, 0u);
    cull.Set(u_Frustum, frustum);
    cull.Set(u_UseFrustumCulling, true);
    cull.Set(u_UseOcclusionCulling, occlusion);
    cull.Set(u_CameraPosition, Vec3(0));
    cull.Set(u_ModelViewMatrix, Mat4(1));
    cull.Set(u_FirstPortalGroup, 1u);
    cull.Set(u_TotalPortals, 0u);
    // The view has the size of level 0 of the test's pyramid.
    cull.Set(u_ViewWidth, 16u);
    cull.Set(u_ViewHeight, 16u);
    // Both projection scales are 1 / tan(45 degrees) = 1, which agrees with the 90 degree frustum
    // above.
    cull.Set(u_P00, 1.0f);
    cull.Set(u_P11, 1.0f);
    glDispatchCompute(1, 1, 1);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT);
}

/// Sets every texel of a pyramid of 16 x 16 texels to one depth.
void Fill(GLuint pyramid, float depth) {
    glBindTexture(GL_TEXTURE_2D, pyramid);
    // The sides run 16, 8, 4, 2, 1. The pyramid stays bound to the active unit afterwards, ready
    // for the culling to sample.
    for (int level = 0, side = 16; level < 5; level++, side /= 2) {
        const std::vector<float> texels(size_t(side) * side, depth);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RED, GL_FLOAT, texels.data());
    }
}

TEST(Culling, EnablesTheCommandsOfTheSurfacesInSightAndGathersThemByMaterial) {
    RendererHost host(Testing::MaterialSystemOnTheDriver());
    ASSERT_TRUE(glConfig2.materialSystemInUse);
    GLSL_InitWorldShaders(2);
    ASSERT_NE(gl_cullShader, nullptr);

    // In front; to the right, outside; behind; far in front and smaller than a texel. The last case leaves the
    // commands for the gathering.
    const std::vector<SurfaceDescriptor> surfaces = {{{0, 0, -10}, 1, {1, 2}, {}},
                                                     {{30, 0, -10}, 1, {3, 0}, {}},
                                                     {{0, 0, 10}, 1, {4, 0}, {}},
                                                     {{0, 0, -1000}, 0.01f, {5, 0}, {}}};
    std::vector<SurfaceCommand> commands(64);
    // Each command gets values of its own, so it can be recognised after the gathering: command 4
    // has count 15, firstIndex 400 and baseInstance 4.
    for (uint32_t i = 0; i < 5; i++)
        commands[i] = {0, 3 * (i + 1), 100 * i, i};
    // Starts from a value other than 0, so that cleared counters can be told from untouched ones.
    std::vector<uint32_t> counters(COUNTERS, 7);
    std::vector<std::array<uint32_t, 4>> batches(4096);
    const GLuint descriptorBuffer = Buffer(GL_SHADER_STORAGE_BUFFER, 1, surfaces.data(), surfaces.size() * 32);
    const GLuint commandBuffer = Buffer(GL_SHADER_STORAGE_BUFFER, 2, commands.data(), commands.size() * 16);
    const GLuint culledBuffer = Buffer(GL_SHADER_STORAGE_BUFFER, 3, nullptr, 64 * sizeof(IndirectCommand));
    const GLuint counterBuffer = Buffer(GL_SHADER_STORAGE_BUFFER, 4, counters.data(), COUNTERS * 4);
    // The same buffer is bound a second time as atomic counters, so what is cleared through one
    // binding is seen through the other.
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 4, counterBuffer);
    const GLuint batchBuffer = Buffer(GL_UNIFORM_BUFFER, 0, batches.data(), batches.size() * 16);
    const GLuint portalBuffer = Buffer(GL_SHADER_STORAGE_BUFFER, 5, nullptr, 32);

    gl_clearSurfacesShader->BindProgram();
    gl_clearSurfacesShader->Set(u_Frame, 0u);
    glDispatchCompute(10, 1, 1);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT);
    counters = Testing::ReadBack<uint32_t>(counterBuffer, 0, COUNTERS);
    EXPECT_EQ(std::count(counters.begin(), counters.begin() + 640, 0u), 640) << "frame 0 is cleared";
    EXPECT_EQ(std::count(counters.begin() + 640, counters.end(), 7u), 640) << "frame 1 is left";

    struct Case {
        float depth;
        bool occlusion;
        std::vector<uint32_t> enabled;
    };
    const GLuint pyramid = FloatTexture(16, 16, 5);
    // At depth 1 nothing is hidden; at 0.5 the surfaces in the frustum are; with occlusion off the
    // same 0.5 has no effect. In this order commands 0, 1 and 4 are switched on, off and on again,
    // which shows that the culling also resets flags left by an earlier run.
    for (const Case& test :
         {Case{1.0f, true, {1, 1, 0, 0, 1}}, Case{0.5f, true, {0, 0, 0, 0, 0}}, Case{0.5f, false, {1, 1, 0, 0, 1}}}) {
        glActiveTexture(GL_TEXTURE0);
        Fill(pyramid, test.depth);
        CullMainView(test.occlusion, static_cast<uint32_t>(surfaces.size()));
        const std::vector<SurfaceCommand> culled = Testing::ReadBack<SurfaceCommand>(commandBuffer, 0, 5);
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(culled[i].enabled != 0, test.enabled[i] != 0) << "command " << i << " at depth " << test.depth;
    }
    glDeleteTextures(1, &pyramid);

    gl_processSurfacesShader->BindProgram();
    gl_processSurfacesShader->Set(u_Frame, 0u);
    gl_processSurfacesShader->Set(u_ViewID, 0u);
    gl_processSurfacesShader->Set(u_SurfaceCommandsOffset, 0u);
    glDispatchCompute(1, 1, 1);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT);
    // Three commands were left enabled. The count relies on the clearing above, as the counter
    // held 7 before it.
    EXPECT_EQ(Testing::ReadBack<uint32_t>(counterBuffer, 0, 1)[0], 3u);
    std::vector<IndirectCommand> draws = Testing::ReadBack<IndirectCommand>(culledBuffer, 0, 3);
    // Invocations run in no fixed order, so neither do the gathered draws. Sorting by firstIndex,
    // which differs for each command, makes them comparable.
    std::sort(draws.begin(), draws.end(), [](auto& a, auto& b) { return a.firstIndex < b.firstIndex; });
    // Pairs the place in the sorted draws with the index of the command: the third draw is command
    // 4, since 2 and 3 were culled.
    for (auto [draw, i] : {std::pair{0, 0u}, {1, 1u}, {2, 4u}}) {
        EXPECT_EQ(draws[draw].count, 3 * (i + 1)) << i;
        EXPECT_EQ(draws[draw].instanceCount, 1u) << i;
        EXPECT_EQ(draws[draw].firstIndex, 100 * i) << i;
        EXPECT_EQ(draws[draw].baseVertex, 0) << i;
        EXPECT_EQ(draws[draw].baseInstance, i) << i;
    }

    for (GLuint buffer : {descriptorBuffer, commandBuffer, culledBuffer, counterBuffer, batchBuffer, portalBuffer})
        glDeleteBuffers(1, &buffer);
}

} // namespace
