/*
 * Runs the generation of the GPU-driven world's materials on real and generated maps, and checks
 * what it leaves in the GL buffers, in materialSystem and in the settings. Loading a map does not
 * run it; the first scene that shows the world does. ReadBackRun wraps the R_PrepareWorldMaterials
 * hook to copy the buffers straight after the run, and the tests compare those copies with
 * materialSystem's own counts. The other tests look at refused, postponed and dropped runs, at
 * restarts, and at the surfaces that are handled apart: skies, portals and autosprites.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bindless_driver.h"
#include "distinct_states.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/shader_manager.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/hooks.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/image/image.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "read_back.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"

namespace {

using Content::MapBuilder;
using Testing::RendererHost;

// One script for each way that a surface can go: an ordinary stage, a portal, a sky, an
// autosprite, a stage that has no program while bloom is off, and a stack of six stages, which
// outgrows the command slots when a test lowers maxStages.
const char* const MATERIALS = R"(
textures/gen/grey { { map $whiteimage
rgbGen const ( 0.5 0.5 0.5 ) } }
textures/gen/mirror { mirror { map $whiteimage
blendFunc GL_DST_COLOR GL_ZERO } }
textures/gen/sky { surfaceparm sky skyparms - 512 - }
textures/gen/sprite { deformVertexes autosprite { map $whiteimage } }
textures/gen/screen { { map $whiteimage
stage screenMap
} }
textures/gen/layers { { map $whiteimage } { map $whiteimage
blendFunc add } { map $whiteimage
blendFunc filter } { map $whiteimage
blendFunc add } { map $whiteimage
blendFunc filter } { map $whiteimage
blendFunc add } }
)";

/// The first words of a buffer, once the render thread is done with the context.
std::vector<uint32_t> ReadWords(const GLBuffer& buffer, size_t words) {
    GLimp_AwaitRenderThread();
    return Testing::ReadBack<uint32_t>(buffer.Id(), 0, words);
}

/// The words of a stage's block, as the GPU holds them.
std::vector<uint32_t> BlockOf(const Material& material, const SurfaceStage& stage) {
    // ReadWords starts at word 0, so this reads up to the end of the block and drops what comes
    // before it. A block at word 32 with a stride of 16 reads 48 words and returns the last 16.
    const std::vector all = ReadWords(materialsSSBO, stage.block.word + material.stride);
    return {all.begin() + stage.block.word, all.end()};
}

// A handle of 64 bits takes two neighbouring words, the low half first: 0x100000002 is found as 2
// followed by 1. Every neighbouring pair is tried, whatever its alignment, so the caller need not
// know where in the block the texture lies. A block of fewer than two words holds no handle.
bool HoldsHandle(std::span<const uint32_t> block, uint64_t handle) {
    for (size_t i = 0; i + 1 < block.size(); i++) {
        if (block[i] == uint32_t(handle) && block[i + 1] == uint32_t(handle >> 32))
            return true;
    }
    return false;
}

/// The buffers as the run leaves them, before any culling writes into them.
struct Generated {
    std::vector<uint32_t> descriptors, commands, batches, counters, materials, debug;
};

// The hook takes no arguments, so ReadBackRun passes its state through these two: where the copies
// go, and the hook that was replaced. The first points at a local of ReadBackRun and is null
// outside it.
Generated* generated = nullptr;
void (*generate)() = nullptr;

// Stands in for the hook during ReadBackRun. The real run goes first, since the sizes read below
// are its results. When the world is not drawn by the material system nothing is copied and the
// vectors stay empty, which is why callers assert DrawsWorld() before they look at them.
void GenerateAndReadBack() {
    generate();
    const MaterialSystem& system = materialSystem;
    if (!generated || !system.DrawsWorld())
        return;
    const uint32_t count = system.surfaceCommandsCount;
    generated->descriptors =
        ReadWords(surfaceDescriptorsSSBO, size_t(system.descriptorSize) * system.surfaceDescriptorsCount);
    // Each view-frame has its own copy of all commands, at four words a command.
    generated->commands = ReadWords(surfaceCommandsSSBO, size_t(4) * count * MAX_VIEWFRAMES);
    // Read to the buffer's full capacity rather than to the batches in use, so that a test can
    // also check that the unused tail is zero.
    generated->batches = ReadWords(surfaceBatchesUBO, 2 * MAX_SURFACE_BATCHES);
    generated->counters = ReadWords(atomicCommandCountersBuffer, size_t(MAX_COMMAND_COUNTERS) * MAX_VIEWFRAMES);
    // Reaches to the end of the dynamic part, so the blocks of static and dynamic stages can both
    // be looked up by their word offset.
    generated->materials = ReadWords(materialsSSBO, system.dynamicDrawSurfsOffset + system.dynamicDrawSurfsSize);
    // The buffer has an id only when debugging is on. Its size is asked of GL instead of computed,
    // so that a test can hold the real size against the expected one.
    if (debugSSBO.Id() != 0) {
        GLint64 bytes = 0;
        debugSSBO.Bind(GL_SHADER_STORAGE_BUFFER);
        glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
        generated->debug = ReadWords(debugSSBO, size_t(bytes) / 4);
    }
}

/// What `draw` leaves in the buffers right after the run that it causes.
Generated ReadBackRun(const std::function<void()>& draw) {
    Generated after;
    generated = &after;
    // The former hook is kept in `generate`, both for GenerateAndReadBack to call and to be put
    // back below. `draw` has to return normally, catching any drop itself, or the hook would stay
    // replaced and `generated` would point at a dead local.
    generate = std::exchange(R_PrepareWorldMaterials, GenerateAndReadBack);
    draw();
    R_PrepareWorldMaterials = generate;
    generated = nullptr;
    return after;
}

/// A grey room, whose walls take another material where asked.
MapBuilder Room(const char* walls = "textures/gen/grey") {
    // The first surface of the box stays grey whatever the walls are. A room with walls of sky or
    // sprites therefore still has a surface that the material system draws, and its world is not
    // refused as empty.
    MapBuilder map;
    map.world.AddHollowBox("textures/gen/grey", {{-256, -256, 0}, {256, 256, 256}});
    for (size_t i = 1; i < map.world.surfaces.size(); i++)
        map.world.surfaces[i].material = walls;
    return map;
}

// Each test gets a renderer of its own with the material system on. The order is always a load,
// which restarts the renderer and so discards the world built before, and then DrawScene, whose
// first call after the load runs the generation.
class WorldGeneration : public ::testing::Test {
protected:
    void LoadYard() {
        host_.files.MountBuilt("map-yard");
        Load("maps/yard.bsp");
    }

    /// Of two paks with one file the first wins, so each load has a name of its own.
    void LoadFixture(const MapBuilder& map) {
        const std::string name = "maps/gen" + std::to_string(loads_++) + ".bsp";
        // Mounted before Load, which restarts the renderer and then opens the map by this name.
        host_.files.Mount({{name, map.Write()}, {"scripts/gen.shader", MATERIALS}});
        Load(name);
    }

    void Load(const std::string& name) {
        host_.Restart();
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
    }

    /// The message of a drop while the scene was rendered, or "".
    std::string DrawScene(int rdflags = 0) {
        std::string dropped;
        host_.DrawFrame([&] {
            host_.re.ClearScene();
            refdef_t view = Testing::CourtView();
            // A point inside the generated rooms, which reach from -256 to 256 sideways and from 0
            // to 256 upward.
            view.viewOrigin = {0, 0, 64};
            view.rdflags = rdflags;
            // Caught inside the frame's callback, so that a drop does not leave DrawFrame halfway
            // and the test can go on to draw another scene.
            dropped = Testing::DropMessage([&] { host_.re.RenderScene(view); });
        });
        return dropped;
    }

    /// Nothing that the run forces outlives it.
    void ExpectNothingForced() {
        // Culling on, the world drawn and no recording: this has to hold after a run that
        // succeeds, one that refuses the world, one that is put off and one that drops.
        EXPECT_EQ(r_nocull.Get(), 0);
        EXPECT_EQ(r_drawworld.Get(), 1);
        EXPECT_FALSE(r_worldRecording.buildingWorldMaterials);
    }

    RendererHost host_{Testing::MaterialSystemOnTheDriver()};
    int loads_ = 0;
};

TEST_F(WorldGeneration, TheSampleMapFillsTheCullingsBuffers) {
    LoadYard();
    // Cleared after the load, so that the counts below are of the scenes' messages alone.
    host_.Log().Clear();
    std::string dropped;
    const Generated after = ReadBackRun([&] { dropped = DrawScene(); });
    ASSERT_EQ(dropped, "");
    ASSERT_EQ(host_.Log().Count("Generated "), 1) << host_.Log().Text();
    EXPECT_TRUE(host_.Log().Contains("World bounds: min: "));
    ASSERT_TRUE(materialSystem.DrawsWorld());
    ExpectNothingForced();
    // Kept for the end of the test: the scene that ran the generation and the one after it must
    // count the same surfaces, or recorded ones have leaked into the frame.
    const int drawSurfs = tr.refdef.numDrawSurfs;

    const MaterialSystem& system = materialSystem;
    const uint32_t materials = MaterialCount(system.materialPacks);
    EXPECT_TRUE(host_.Log().Contains(Str::Format("Generated %u materials from", materials)));
    EXPECT_GT(materials, 1u);
    EXPECT_LE(materials, MAX_WORLD_MATERIALS);
    // Four words of bounding sphere, then one word for each command slot: with 8 slots a
    // descriptor takes 12 words.
    EXPECT_EQ(system.descriptorSize, 4u + SurfaceCommandSlots(trMaterials.maxStages));
    EXPECT_EQ(gl_shaderManager.maxSurfaceCommands, SurfaceCommandSlots(trMaterials.maxStages))
        << "the programs read descriptors of that size";
    // Batches have a fixed size, so the count includes the unused commands that fill up a
    // material's last batch.
    EXPECT_EQ(system.surfaceCommandsCount, SURFACE_COMMANDS_PER_BATCH * system.totalBatchCount);
    EXPECT_FALSE(system.skyShaders.empty()) << "the yard has a sky";

    // Every slot of a descriptor names a command of this view and frame that draws something, up to its first 0.
    const uint32_t count = system.surfaceCommandsCount;
    const std::vector<uint32_t>& descriptors = after.descriptors;
    const std::span commands(reinterpret_cast<const SurfaceCommand*>(after.commands.data()),
                             size_t(count) * MAX_VIEWFRAMES);
    size_t listed = 0;
    // The fourth word holds the radius as the bits of a float, and the slots begin at word 4. A
    // first slot of 0 would mean a surface that is culled but never drawn.
    for (size_t d = 0; d < system.surfaceDescriptorsCount; d++) {
        const std::span descriptor = std::span(descriptors).subspan(d * system.descriptorSize, system.descriptorSize);
        EXPECT_GT(std::bit_cast<float>(descriptor[3]), 0.0f) << "radius of " << d;
        ASSERT_NE(descriptor[4], 0u) << "surface " << d << " draws nothing";
        for (size_t slot = 4; slot < descriptor.size() && descriptor[slot] != 0; slot++, listed++) {
            // Slots count commands from 1, because 0 ends the list: slot value 1 is commands[0],
            // and the value `count` is still valid as the last command of the first copy.
            ASSERT_LE(descriptor[slot], count);
            EXPECT_GT(commands[descriptor[slot] - 1].drawCommand.count, 0u) << d << ' ' << slot;
        }
    }
    EXPECT_GE(listed, system.surfaceDescriptorsCount);
    // Compares every view-frame's copy with the first one. With a count of 128, command 130 is
    // number 2 of copy 1 and must draw the same as command 2. None is enabled yet, since that is
    // left to the culling.
    for (size_t c = 0; c < commands.size(); c++) {
        ASSERT_EQ(commands[c].enabled, 0u) << c;
        const SurfaceCommand& first = commands[c % count];
        ASSERT_TRUE(commands[c].drawCommand.count == first.drawCommand.count &&
                    commands[c].drawCommand.firstIndex == first.drawCommand.firstIndex &&
                    commands[c].drawCommand.baseInstance == first.drawCommand.baseInstance)
            << "view-frame copy " << c / count << " differs at " << c % count;
    }

    // Each batch names its material and the material's first batch.
    const std::vector<uint32_t>& batches = after.batches;
    for (const MaterialPack& pack : system.materialPacks) {
        for (const Material& material : pack.materials) {
            EXPECT_NE(material.shader, nullptr);
            // A batch takes two words, the material's id and its first batch. A material with
            // three batches from 5 on fills words 10 to 15, and each of the three pairs names
            // batch 5.
            for (uint32_t b = material.surfaceCommandBatchOffset;
                 b < material.surfaceCommandBatchOffset + material.surfaceCommandBatchCount; b++) {
                EXPECT_EQ(batches[2 * b], material.globalID);
                EXPECT_EQ(batches[2 * b + 1], material.surfaceCommandBatchOffset);
            }
        }
    }
    // Past the batches in use the array must be zero to its end.
    EXPECT_TRUE(std::all_of(batches.begin() + 2 * system.totalBatchCount, batches.end(),
                            [](uint32_t word) { return word == 0; }));
    EXPECT_TRUE(std::ranges::all_of(after.counters, [](uint32_t word) { return word == 0; }));

    // Each drawn stage's block holds its values, once written.
    for (const MaterialSurface& surface : system.surfaces) {
        for (size_t i = 0; i < surface.stages.size(); i++) {
            const SurfaceStage& stage = surface.stages[i];
            const Material& material = system.materialPacks[stage.pack].materials[stage.materialID];
            // Stages that are not drawn, and materials with a stride of 0, have no block to look
            // at.
            if (!stage.drawn || material.stride == 0)
                continue;
            EXPECT_TRUE(stage.initialized);
            const std::span block = std::span(after.materials).subspan(stage.block.word, material.stride);
            // A block of nothing but zeros would be one that was reserved and never written.
            EXPECT_TRUE(std::ranges::any_of(block, [](uint32_t word) { return word != 0; }))
                << surface.material->name << ' ' << i;
        }
    }

    // Only the first scene of the world runs it.
    ASSERT_EQ(DrawScene(), "");
    EXPECT_EQ(host_.Log().Count("Generated "), 1);
    EXPECT_EQ(tr.refdef.numDrawSurfs, drawSurfs) << "the frame keeps no recorded surface";
}

// A change of texture mode gives an image a new handle, while the blocks of static stages were
// written during the run with the old one. The test finds such a block, changes the mode, draws,
// and reads the same block again.
TEST_F(WorldGeneration, ARenewedTextureHasItsNewHandleWrittenIntoTheBlocks) {
    LoadYard();
    ASSERT_EQ(DrawScene(), "");
    // A static stage that samples an image which follows the texture mode, with the handle that its block holds.
    const Material* material = nullptr;
    const SurfaceStage* stage = nullptr;
    const image_t* image = nullptr;
    for (const MaterialSurface& surface : materialSystem.surfaces) {
        for (const SurfaceStage& s : surface.stages) {
            const Material& m = materialSystem.materialPacks[s.pack].materials[s.materialID];
            // Once a stage is found the later ones are passed over, so material, stage and image
            // belong together.
            if (!s.drawn || s.dynamic || m.stride == 0 || material)
                continue;
            const std::vector block = BlockOf(m, s);
            for (const image_t* candidate : m.textures) {
                if (candidate->filter == FILTER_DEFAULT && HoldsHandle(block, candidate->bindlessHandle)) {
                    material = &m;
                    stage = &s;
                    image = candidate;
                }
            }
        }
    }
    ASSERT_NE(image, nullptr);
    // The pointers into materialSystem stay usable because the change of mode below does not
    // generate the world anew; only the handle is replaced, so its old value is saved here.
    const uint64_t former = image->bindlessHandle;

    Cvar::SetValue("r_textureMode", "GL_NEAREST");
    ASSERT_EQ(DrawScene(), "");
    // Without a new handle the checks of the block would prove nothing.
    ASSERT_NE(image->bindlessHandle, former);
    const std::vector block = BlockOf(*material, *stage);
    EXPECT_TRUE(HoldsHandle(block, image->bindlessHandle)) << image->name;
    EXPECT_FALSE(HoldsHandle(block, former));
}

TEST_F(WorldGeneration, TheRunForcesItsSettingsAlsoWithoutCheats) {
    LoadFixture(Room());
    Cvar::SetValueForce("sv_cheats", "0");
    host_.Log().Clear();
    const std::string dropped = DrawScene();
    // Restored before the assertion, since a failed ASSERT returns from the test at once and would
    // leave cheats off.
    Cvar::SetValueForce("sv_cheats", "1");
    ASSERT_EQ(dropped, "");
    EXPECT_FALSE(host_.Log().Contains("cheat-protected")) << host_.Log().Text();
    EXPECT_TRUE(materialSystem.DrawsWorld());
    ExpectNothingForced();
}

// A scene with REFDEF_NOWORLD must not use up the run: the next scene that shows the world still
// does it.
TEST_F(WorldGeneration, ScenesWithoutTheWorldGenerateNothing) {
    LoadFixture(Room());
    ASSERT_EQ(DrawScene(REFDEF_NOWORLD), "");
    EXPECT_FALSE(materialSystem.worldMaterialsBuilt);
    EXPECT_FALSE(host_.Log().Contains("Generated "));
    ASSERT_EQ(DrawScene(), "");
    EXPECT_TRUE(materialSystem.DrawsWorld());
}

/// Panels of 72 materials, each with GL state of its own, in a grey room: more than the culling's counters hold.
MapBuilder ManyMaterials(std::string& scripts) {
    // Appends a script for each material to `scripts`, which the caller has to mount along with
    // the map. A state is given by the cull, blend and depth lines together, so that no two
    // materials can be merged into one.
    MapBuilder map = Room();
    int number = 0;
    for (const Testing::StageState& state : Testing::DistinctStageStates()) {
        const std::string name = Str::Format("textures/gen/many%d", number);
        scripts += Str::Format("%s { %s { map $whiteimage\n%s\n%s } }\n", name, state.cull, state.blend, state.depth);
        // Panels stand 6 units apart and are 4 wide, so they do not overlap. The last of the 72 is
        // at -240 + 6 * 71 = 186, still inside the room.
        const Vec3 at(-240 + 6 * number, 0, 32);
        map.world.Add(Content::Panel(name.c_str(), at, {0, 4, 0}, {0, 0, 4}));
        number++;
    }
    return map;
}

// A refusal is no drop: the scene is rendered, a warning gives the reason, and what the run had
// gathered is let go.
TEST_F(WorldGeneration, AWorldTheCullingCannotTakeIsDrawnTheOrdinaryWay) {
    std::string many;
    MapBuilder sky;
    sky.world.AddHollowBox("textures/gen/sky", {{-256, -256, 0}, {256, 256, 256}});
    struct Case {
        const char* what;
        MapBuilder map;
        const char* warning;
    };
    // Building this array also fills `many`, which the loop then mounts for both cases.
    const Case cases[] = {{"nothing but sky", sky, "no surfaces that the material system draws"},
                          {"72 materials", ManyMaterials(many), "materials, more than the 64"}};
    for (const auto& [what, map, warning] : cases) {
        host_.files.Mount({{"scripts/many.shader", many}});
        LoadFixture(map);
        host_.Log().Clear();
        ASSERT_EQ(DrawScene(), "") << what;
        EXPECT_TRUE(host_.Log().Contains(warning)) << what << '\n' << host_.Log().Text();
        EXPECT_TRUE(host_.Log().Contains("drawn without the material system")) << what;
        // Both flags are set, which tells a refused world from one whose run is still to come:
        // there worldMaterialsBuilt stays false.
        EXPECT_TRUE(materialSystem.worldMaterialsBuilt && materialSystem.worldRefused) << what;
        EXPECT_FALSE(materialSystem.DrawsWorld()) << what;
        EXPECT_TRUE(materialSystem.skyShaders.empty() && materialSystem.surfaces.empty()) << what;
        ExpectNothingForced();
        EXPECT_FALSE(materialsSSBO.Mapped()) << what;
    }
    // And the next map is the material system's again.
    LoadFixture(Room());
    ASSERT_EQ(DrawScene(), "");
    EXPECT_TRUE(materialSystem.DrawsWorld());
}

TEST_F(WorldGeneration, AFrameWithoutRoomForTheWholeWorldLeavesItsMaterialsToALaterOne) {
    LoadFixture(Room());
    host_.Log().Clear();
    host_.DrawFrame([&] {
        // The scenes before this one took nearly all of the frame's draw surfaces.
        r_firstSceneDrawSurf = MAX_DRAWSURFS - 2;
        host_.re.ClearScene();
        refdef_t view = Testing::CourtView();
        view.viewOrigin = {0, 0, 64};
        EXPECT_EQ(Testing::DropMessage([&] { host_.re.RenderScene(view); }), "");
    });
    // Neither built nor refused, and without a warning. The run is simply repeated by the next
    // scene that has room, as the end of the test shows.
    EXPECT_FALSE(materialSystem.worldMaterialsBuilt);
    EXPECT_FALSE(host_.Log().Contains("Generated ")) << host_.Log().Text();
    EXPECT_FALSE(host_.Log().Contains("drawn without the material system"));
    EXPECT_FALSE(host_.Log().Contains("World bounds")) << "bounds of part of the world";
    ExpectNothingForced();

    ASSERT_EQ(DrawScene(), "");
    EXPECT_TRUE(materialSystem.DrawsWorld());
}

// Holds the number of commands that the materials recorded against the number that the descriptors
// list. A command recorded for a stage without a program would make the first larger, as no
// surface would name it.
TEST_F(WorldGeneration, EveryCommandIsListedBySomeSurface) {
    // Without bloom the walls' screen stage draws nothing, and neither does the depth pass of their material.
    LoadFixture(Room("textures/gen/screen"));
    ASSERT_FALSE(gl_screenShaderMaterial);
    const Generated after = ReadBackRun([&] { ASSERT_EQ(DrawScene(), ""); });
    ASSERT_TRUE(materialSystem.DrawsWorld());
    const MaterialSystem& system = materialSystem;

    uint32_t recorded = 0;
    for (const MaterialPack& pack : system.materialPacks) {
        for (const Material& material : pack.materials)
            recorded += material.drawCommands;
    }
    uint32_t listed = 0;
    // Sphere words are skipped by their position within each descriptor, because a coordinate or
    // radius is mostly not zero and would be counted as a command.
    for (size_t word = 0; word < after.descriptors.size(); word++)
        listed += word % system.descriptorSize >= DESCRIPTOR_SPHERE_WORDS && after.descriptors[word] != 0;
    EXPECT_EQ(listed, recorded);
}

// A frame's culling is of one scene's views: a later scene of the frame that shows the world walks it instead.
TEST_F(WorldGeneration, OnlyTheFirstSceneOfAFrameThatShowsTheWorldIsCulledOnTheGpu) {
    LoadFixture(Room());
    ASSERT_EQ(DrawScene(), "");
    ASSERT_TRUE(materialSystem.DrawsWorld());
    // The draw surfaces that the front end gathered for each scene. None means that the world was
    // left to the GPU, more than none that it was walked on the CPU.
    size_t walked[2] = {};
    host_.DrawFrame([&] {
        host_.re.ClearScene();
        refdef_t view = Testing::CourtView();
        for (size_t scene = 0; scene < 2; scene++) {
            // The two scenes differ in their origin, so that the culled view can be traced to the
            // first of them.
            view.viewOrigin = {scene == 0 ? 20 : -20, 0, 64};
            host_.re.RenderScene(view);
            walked[scene] = tr.viewParms.drawSurfs.size();
        }
    });
    EXPECT_EQ(walked[0], 0u);
    EXPECT_GT(walked[1], 0u);
    const MaterialViewFrame& culled = materialSystem.viewFrames[materialSystem.QueuedFrame()];
    // The later scene must neither add a view to the queued frame nor overwrite the one in it.
    EXPECT_EQ(culled.viewCount, 1u);
    EXPECT_EQ(culled.views[0].origin, Vec3(20, 0, 64));
}

// Stops the run in the middle with a drop and checks that all it had begun is undone: forced
// settings, gathered surface lists and mapped buffers. Anything left over would be mixed into the
// next run, which has to succeed in the same renderer without another load.
TEST_F(WorldGeneration, ADropDuringTheRunLeavesNothingForced) {
    LoadFixture(Room("textures/gen/layers"));
    // Too few command slots for the walls' stages.
    trMaterials.maxStages = 0;
    EXPECT_EQ(DrawScene(), "A surface has more stages than the material system lists");
    ExpectNothingForced();
    EXPECT_FALSE(materialSystem.worldMaterialsBuilt);
    EXPECT_TRUE(materialSystem.surfaces.empty() && materialSystem.skyShaders.empty() &&
                materialSystem.pendingPortalDrawSurfs.empty() && materialSystem.autospriteDrawSurfs.empty());
    for (const GLBuffer* buffer : {&materialsSSBO, &surfaceDescriptorsSSBO, &portalSurfacesSSBO})
        EXPECT_FALSE(buffer->Mapped()) << buffer->Name();

    // Enough again for the six stages of the walls.
    trMaterials.maxStages = 8;
    ASSERT_EQ(DrawScene(), "") << "the next run starts afresh";
    EXPECT_TRUE(materialSystem.DrawsWorld());
}

TEST_F(WorldGeneration, EachMapAndEachProgramRestartGeneratesAnew) {
    LoadFixture(Room());
    ASSERT_EQ(DrawScene(), "");
    // The yard has another number of surfaces, so a changed total shows that the second map was
    // really generated and the first one's result not kept.
    const uint32_t firstSurfaces = materialSystem.totalDrawSurfs;
    LoadYard();
    EXPECT_FALSE(materialSystem.worldMaterialsBuilt) << "the renderer's restart drops the world";
    ASSERT_EQ(DrawScene(), "");
    EXPECT_TRUE(materialSystem.DrawsWorld());
    EXPECT_NE(materialSystem.totalDrawSurfs, firstSurfaces);

    // A restart of the programs discards the world's materials but must leave the state of the
    // cube probes as it was, whichever it is.
    const bool probes = glConfig2.cubeProbesBuilt;
    host_.Log().Clear();
    Testing::RunCommands("glsl_restart");
    EXPECT_FALSE(materialSystem.worldMaterialsBuilt);
    EXPECT_EQ(glConfig2.cubeProbesBuilt, probes);
    ASSERT_EQ(DrawScene(), "");
    EXPECT_EQ(host_.Log().Count("Generated "), 1);
    EXPECT_TRUE(materialSystem.DrawsWorld());
    ASSERT_EQ(DrawScene(), "");
}

// The room without portals comes first, to show that no portal storage is made for it. The mirror
// room then has to give each portal one sphere and one draw surface.
TEST_F(WorldGeneration, PortalsGetSpheresAndABufferOfTheirOwn) {
    LoadFixture(Room());
    ASSERT_EQ(DrawScene(), "");
    EXPECT_EQ(materialSystem.totalPortals, 0u);
    EXPECT_FALSE(portalSurfacesSSBO.Mapped()) << "no portal storage without portals";

    LoadFixture(Room("textures/gen/mirror"));
    ASSERT_EQ(DrawScene(), "");
    const MaterialSystem& system = materialSystem;
    ASSERT_GT(system.totalPortals, 0u);
    ASSERT_EQ(system.portalBounds.size(), system.totalPortals);
    ASSERT_EQ(system.portalDrawSurfs.size(), system.totalPortals);
    EXPECT_TRUE(system.pendingPortalDrawSurfs.empty());
    EXPECT_TRUE(portalSurfacesSSBO.Mapped());
    for (uint32_t p = 0; p < system.totalPortals; p++) {
        // Sphere p must name draw surface p, because the two arrays are matched by index.
        EXPECT_EQ(system.portalBounds[p].drawSurfID, p);
        EXPECT_EQ(system.portalBounds[p].distance, -1.0f);
        EXPECT_GT(system.portalBounds[p].sphere.radius, 0.0f);
        EXPECT_TRUE(system.portalDrawSurfs[p].shader->isPortal);
    }
}

// Walls drawn as a sky are the material system's sky, and are not grouped with the world; a sky drawn as something
// else is no sky of the material system.
TEST_F(WorldGeneration, WallsAreASkyByTheMaterialThatTheyAreDrawnAs) {
    // The first case turns ordinary walls into a sky, the second turns sky walls into ordinary
    // ones.
    const struct {
        const char* walls;
        const char* drawnAs;
        bool sky;
    } cases[] = {{"textures/gen/layers", "textures/gen/sky", true}, {"textures/gen/sky", "textures/gen/grey", false}};
    for (const auto& c : cases) {
        LoadFixture(Room(c.walls));
        // Remapped after the load, which restarts the renderer, and before the first scene, whose
        // run has to see it.
        R_RemapShader(c.walls, c.drawnAs, "0");
        ASSERT_EQ(DrawScene(), "") << c.walls;
        const MaterialSystem& system = materialSystem;
        ASSERT_TRUE(system.DrawsWorld()) << c.walls;
        // All walls share one sky material, which is listed once and not once per wall.
        ASSERT_EQ(system.skyShaders.size(), c.sky ? 1u : 0u) << c.walls;
        if (!c.sky)
            continue;
        EXPECT_EQ(system.skyShaders[0]->name, "textures/gen/sky");
        for (const MaterialSurface& surface : system.surfaces)
            EXPECT_NE(surface.drawSurface.shader->name, c.walls);
    }
}

// Autosprites are kept out of the grouped surfaces and stored as draw surfaces that each view adds
// to its own list. The stored copies outlast the frame that recorded them, so they may not point
// at a depth surface in that frame's list.
TEST_F(WorldGeneration, AutospritesAreLeftToTheFrontEndAsCopies) {
    LoadFixture(Room("textures/gen/sprite"));
    ASSERT_EQ(DrawScene(), "");
    const MaterialSystem& system = materialSystem;
    ASSERT_TRUE(system.DrawsWorld());
    ASSERT_FALSE(system.autospriteDrawSurfs.empty());
    for (const drawSurf_t& sprite : system.autospriteDrawSurfs) {
        EXPECT_NE(sprite.shader->autoSpriteMode, 0);
        EXPECT_EQ(sprite.depthSurface, nullptr) << "a companion in the frame's list";
    }
    for (const MaterialSurface& surface : system.surfaces)
        EXPECT_EQ(surface.material->autoSpriteMode, 0) << surface.material->name;

    // Each view takes them with the rest of the world, and leaves them with it.
    const auto sprites = [] {
        // Counts in the list of the view that was rendered last, so it has to be called right
        // after the scene in question.
        return std::ranges::count_if(tr.viewParms.drawSurfs,
                                     [](const drawSurf_t& d) { return d.shader->autoSpriteMode != 0; });
    };
    ASSERT_EQ(DrawScene(), "");
    EXPECT_GT(sprites(), 0);
    Cvar::SetValueForce("r_drawworld", "0");
    const std::string dropped = DrawScene();
    // Put back before the assertion, which would otherwise leave the world switched off when it
    // fails.
    Cvar::SetValueForce("r_drawworld", "1");
    ASSERT_EQ(dropped, "");
    EXPECT_EQ(sprites(), 0);
}

// Uses a host of its own rather than the fixture, whose settings do not include r_materialDebug.
// The buffer takes 20 words for each surface command.
TEST(WorldGenerationDebug, TheDebugBufferIsSizedForEveryCommandAndZeroed) {
    RendererHost host(
        {.settings = {{"r_materialSystem", "1"}, {"r_materialDebug", "1"}}, .environment = Testing::BindlessDriver()});
    host.files.Mount({{"maps/gen.bsp", Room().Write()}, {"scripts/gen.shader", MATERIALS}});
    host.Restart();
    ASSERT_EQ(Testing::DropMessage([&] { host.re.LoadWorldMap("maps/gen.bsp"); }), "");
    const Generated after = ReadBackRun([&] { host.DrawFrame([&] { host.re.RenderScene(Testing::CourtView()); }); });
    ASSERT_TRUE(materialSystem.DrawsWorld());
    EXPECT_EQ(after.debug.size(), size_t(20) * materialSystem.surfaceCommandsCount);
    EXPECT_TRUE(std::ranges::all_of(after.debug, [](uint32_t word) { return word == 0; }));
}

// The centre is the mean of the vertices and not the middle of their box, and the radius reaches
// to the farthest vertex.
TEST(PortalSphere, IsCentredOnTheMeanOfTheVertices) {
    auto at = [](Vec3 position) {
        srfVert_t vertex{};
        vertex.xyz = position;
        return vertex;
    };
    // A quad, then the same with a second vertex on one corner, which pulls the centre toward it.
    const std::vector quad = {at({0, 0, 0}), at({4, 0, 0}), at({4, 4, 0}), at({0, 4, 0})};
    std::vector pulled = quad;
    pulled.push_back(at({4, 4, 0}));
    const BoundingSphere square = PortalSphere(quad);
    EXPECT_EQ(square.origin, Vec3(2, 2, 0));
    EXPECT_FLOAT_EQ(square.radius, std::sqrt(8.0f));
    const BoundingSphere corner = PortalSphere(pulled);
    // The x values 0, 4, 4, 0 and 4 add up to 12, and 12 / 5 = 2.4; y comes to the same. The
    // farthest vertex is then the one at the origin, whose distance is the radius, about 3.39
    // against 2.83 for the plain quad.
    EXPECT_FLOAT_EQ(corner.origin.x, 2.4f);
    EXPECT_FLOAT_EQ(corner.origin.y, 2.4f);
    EXPECT_FLOAT_EQ(corner.radius, glm::length(Vec3(2.4f, 2.4f, 0)));
}

} // namespace
