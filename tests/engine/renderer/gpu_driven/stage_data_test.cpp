/*
 * Checks the data blocks that UpdateSurfaceData writes for GPU-driven stages against the uniforms
 * that the ordinary programs receive, and at the end compares whole pictures from both paths. A
 * test starts a renderer on the yard, picks a world surface, and has MakeFixture copy its material
 * down to one edited stage. Update then fills the fixture's blocks, which Read and Differences
 * decode by the layout that LayOutUniforms gives; BindShader is tested for values that no block
 * holds. Everything works on renderer globals such as trWorld, tess, backEnd and glConfig2, so a
 * host has to be running before a surface is looked up or a fixture made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "abi/refdef.h"
#include "bindless_driver.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_screen.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/catalogue.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/stage_inputs.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/stage_data.h"
#include "engine/renderer/gpu_driven/stage_programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "engine/renderer/world/world.h"

namespace {

/// The yard, with every kind's program.
std::unique_ptr<Testing::RendererHost> Yard(const Testing::RendererHost::Settings& extra = {}) {
    Testing::RendererHost::Settings settings = {
        {"r_heatHaze", "1"},      {"r_liquidMapping", "1"}, {"r_reflectionMapping", "1"}, {"r_bloom", "1"},
        {"r_normalMapping", "1"}, {"r_deluxeMapping", "1"}, {"r_specularMapping", "1"},   {"r_physicalMapping", "0"}};
    // Assigning by name lets a caller replace a default: {"r_bloom", "0"} turns off the bloom that
    // is on above.
    for (const auto& [name, value] : extra)
        settings[name] = value;
    auto host = std::make_unique<Testing::RendererHost>(Testing::MaterialSystemOnTheDriver(settings));
    // The pak is mounted first, because the map is loaded from it after the restart.
    host->files.MountBuilt("map-yard");
    host->Restart();
    host->re.LoadWorldMap("maps/yard.bsp");
    return host;
}

/// The first world surface whose first stage passes `test`.
const bspSurface_t* FindSurface(const std::function<bool(const bspSurface_t&, const shaderStage_t&)>& test) {
    // The guards run before `test`, so a predicate may use the surface's data and first stage
    // unchecked. The result points into the loaded world and is null when nothing matches, which
    // callers have to assert.
    for (const bspSurface_t& surface : trWorld.world->surfaces) {
        if (surface.shader && surface.data && !surface.shader->stages.empty() && StaticRangeOf(*surface.data) &&
            test(surface, surface.shader->stages[0]))
            return &surface;
    }
    return nullptr;
}

// Only first stages count: a surface that has this renderer in its second stage is not found.
const bspSurface_t* SurfaceOf(StageRenderer renderer) {
    return FindSurface([&](const bspSurface_t&, const shaderStage_t& s) { return s.colorRenderer == renderer; });
}

// The light map number is checked at both ends, so a fixture made with it reads a real light map.
// std::ssize is signed, which keeps the comparison with an int free of unsigned conversion.
const bspSurface_t* LitSurface() {
    return FindSurface([](const bspSurface_t& surface, const shaderStage_t& stage) {
        return stage.colorRenderer == StageRenderer::LIGHT_MAPPING && surface.lightmapNum >= 0 &&
               surface.lightmapNum < std::ssize(trWorld.lightmaps);
    });
}

/// One world surface with one stage, its material of one block at word 0, and the materials buffer.
struct StageFixture {
    // A copy of the surface's shader, so edits to it leave the world's own shader as it was.
    // `surface` and `world` hold pointers to it and its stage, so the fixture must stay at one
    // address.
    shader_t material;
    MaterialSurface surface;
    Material world;
    // Counted in 32-bit words, as are the stride and the offsets of the record's members.
    std::vector<uint32_t> blocks;

    const shaderStage_t& Stage() const { return material.stages[0]; }
    void Update() { UpdateSurfaceData(blocks, world, surface, 0); }
};

// Builds the fixture on the heap, since its members point at each other and would dangle after a
// copy. `edit` runs before the kind is looked up, so a renderer set there decides the program and
// stride; one set after the return changes the stage but leaves `world.shader` as it was.
std::unique_ptr<StageFixture> MakeFixture(const bspSurface_t& bsp, const std::function<void(shaderStage_t&)>& edit,
                                          int lightmapNum) {
    auto f = std::make_unique<StageFixture>();
    f->material = *bsp.shader;
    // One stage is kept, so the single entry in `surface.stages` matches it. FindSurface has
    // already ruled out an empty list.
    f->material.stages.resize(1);
    f->material.remappedShader = nullptr;
    edit(f->material.stages[0]);
    const shaderStage_t& stage = f->material.stages[0];

    drawSurf_t& d = f->surface.drawSurface;
    d.entity = &tr.worldEntity;
    d.surface = bsp.data;
    d.shader = &f->material;
    d.sortKey = drawSurf_t::MakeSortKey(f->material.sortedIndex, lightmapNum, -1, 0, 0);
    d.bspSurface = true;
    f->surface.material = &f->material;
    f->surface.stages = {{.drawn = true}};

    const std::optional kind = MaterialKindOf(stage.colorRenderer);
    // A renderer of no kind, or a kind whose program is not loaded, gives a null shader and so a
    // stride of 0. The program is read through a pointer to its global, which is why the renderer
    // must be up by now.
    f->world.shader = kind ? *kind->program : nullptr;
    f->world.stride = f->world.shader ? f->world.shader->RecordSize() : 0;
    f->world.deformIndex = stage.deformIndex;
    f->world.firstMaterial = &f->material;
    f->world.firstStage = &stage;
    f->world.lightmapNum = lightmapNum;
    f->world.bspSurface = true;
    // Each word starts as a marker, so a test can tell written words from untouched ones. The
    // minimum of 64 leaves marked words to look at even when the stride is 0.
    f->blocks.assign(std::max(f->world.stride, 64u), 0xDEADBEEF);
    return f;
}

// Finds the catalogue entry by comparing the program's address with what each entry's global now
// holds. Entries without a global are passed over, and a miss throws, so callers get a usable
// reference.
const ProgramSpec& SpecOf(GLShader* twin) {
    for (const ProgramSpec& spec : ProgramCatalogue()) {
        if (spec.variable && *spec.variable == twin)
            return spec;
    }
    throw std::runtime_error("no such program");
}

/// Where the twin's record keeps a uniform; -1 when it does not.
int OffsetOf(GLShader* twin, const UniformInfo& uniform) {
    // A uniform that the program has but its record leaves out also gives -1. The tests use that
    // to show that a value must come from the binder instead.
    for (const UniformSlot& slot : LayOutUniforms(SpecOf(twin).uniforms, true).slots) {
        if (slot.inRecord && slot.info->id == uniform.id)
            return static_cast<int>(slot.offset);
    }
    return -1;
}

// `Value` has to match the member's size and layout, which is not checked: uint64_t for a
// sampler's handle, Vec4 or Mat4 for the others. A member that is not in the record throws.
template <typename Value>
Value Read(const StageFixture& f, const UniformInfo& uniform) {
    const int offset = OffsetOf(f.world.shader, uniform);
    if (offset < 0)
        throw std::runtime_error(std::string("not in the record: ") + uniform.name);
    Value value;
    // Copying the bytes avoids reading words through a pointer of another type, and lets an 8-byte
    // handle start at any word.
    std::memcpy(static_cast<void*>(&value), &f.blocks[offset], sizeof(Value));
    return value;
}

/// Sets the ordinary program up for the stage as the colour iterator does before it draws, with the textures on
/// units, so that both can be read back. Returns the GL name of the permutation that is bound.
GLuint SetUpOrdinary(GLShader& program, const StageKind& kind, const StageFixture& f) {
    const shaderStage_t& stage = f.Stage();
    // The colour and matrix steps below and Tess_SetUpStage work from these globals, so they are
    // set first, to the same material, light map and entity as the fixture's.
    tess.surfaceShader = &f.material;
    tess.lightmapNum = static_cast<int16_t>(f.world.lightmapNum);
    tess.worldSurface = true;
    tess.vertexSkinning = false;
    tess.vertexAnimation = false;
    backEnd.currentEntity = &tr.worldEntity;
    Tess_ComputeColor(stage);
    Tess_ComputeTexMatrices(stage);
    // With the flag off, the setup puts textures on units, where Differences finds them in
    // glState.boundTextures. It is turned on again at once, because the host runs with bindless
    // textures.
    glConfig2.bindlessTexturesInUse = false;
    Tess_SetUpStage("ordinary", kind, program, stage, stage.stateBits);
    glConfig2.bindlessTexturesInUse = true;
    GLint name = 0;
    // Which permutation is used depends on the stage, so its name is asked of GL after the setup.
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    return static_cast<GLuint>(name);
}

// Gives 0 for kinds that are not compared word by word, which makes Differences pass them over.
// The largest answer, 16, is also the size of the buffer there.
int WordsOf(UniformKind kind) {
    switch (kind) {
    case UniformKind::VEC2: return 2;
    case UniformKind::VEC3: return 3;
    case UniformKind::VEC4: return 4;
    case UniformKind::MAT4: return 16;
    case UniformKind::FLOAT:
    case UniformKind::INT:
    case UniformKind::UINT:
    case UniformKind::BOOL: return 1;
    default: return 0;
    }
}

/// Each member of the twin's record that the ordinary program holds otherwise, by name. Samplers are compared by
/// the texture that the ordinary program reads on the sampler's unit.
std::vector<std::string> Differences(const GLShader& ordinary, GLuint name, const StageFixture& f, int& compared) {
    const std::vector slots = LayOutUniforms(SpecOf(f.world.shader).uniforms, true).slots;
    // Samplers that one permutation or the other leaves out may share a unit with one that is set.
    auto shared = [&](const UniformInfo& sampler) {
        // The count includes the sampler itself, so a unit of its own gives 1 and a unit used by
        // two samplers gives 2.
        return std::ranges::count_if(slots, [&](const UniformSlot& other) {
                   return IsSampler(other.info->kind) && ordinary.Unit(*other.info) == ordinary.Unit(sampler);
               }) > 1;
    };
    std::vector<std::string> differences;
    for (const UniformSlot& slot : slots) {
        const UniformInfo& info = *slot.info;
        // A transposed member keeps its words in another order than the uniform, so comparing them
        // one by one would report false differences.
        if (!slot.inRecord || info.transposed)
            continue;
        const uint32_t* block = &f.blocks[slot.offset];
        if (IsSampler(info.kind)) {
            const int unit = ordinary.Unit(info);
            if (unit < 0)
                continue;
            const GLuint texture = glState.boundTextures[unit];
            // The handle lies in two words, the low one first: words 1 and 2 make 0x200000001.
            const uint64_t handle = block[0] | uint64_t{block[1]} << 32;
            // The twin has no texture here, and the one on the unit may belong to the sampler that
            // shares it, so there is nothing to compare.
            if (handle == 0 && shared(info))
                continue;
            // GL returns the same handle each time it is asked for the same texture, so equal
            // handles mean equal textures. An empty unit counts as handle 0.
            if (handle != (texture ? glGetTextureHandleARB(texture) : 0))
                differences.push_back(info.name);
            compared++;
            continue;
        }
        const GLint location = glGetUniformLocation(name, info.name);
        const int words = WordsOf(info.kind);
        // GL gives -1 for a uniform that this permutation does not use, so the ordinary path has
        // no value to hold against the block.
        if (location < 0 || words == 0)
            continue;
        // Receives the raw bits whatever the type. The query has to match the uniform's type, or
        // GL would convert the value and the bits would no longer be those of the block.
        std::array<uint32_t, 16> sent{};
        if (info.kind == UniformKind::INT || info.kind == UniformKind::BOOL)
            glGetUniformiv(name, location, reinterpret_cast<GLint*>(sent.data()));
        else if (info.kind == UniformKind::UINT)
            glGetUniformuiv(name, location, sent.data());
        else
            glGetUniformfv(name, location, reinterpret_cast<GLfloat*>(sent.data()));
        for (int i = 0; i < words; i++) {
            // Words differ only if they are unequal both as floats and as bits. The float test
            // lets 0.0 equal -0.0; the bit test covers integers, and NaNs that never equal
            // themselves.
            if (std::bit_cast<float>(sent[i]) != std::bit_cast<float>(block[i]) && sent[i] != block[i]) {
                differences.push_back(info.name);
                break;
            }
        }
        compared++;
    }
    return differences;
}

// Each case runs on a fresh host, so textures and tess values that the ordinary setup leaves
// behind do not reach the next one.
TEST(StageData, BlocksHoldWhatTheOrdinaryPathSends) {
    struct Case {
        const char* kind;
        StageRenderer renderer; ///< Of the yard's stage, or of a lit stage made into this kind.
        bool made;
        const StageKind* stageKind;
        // The address of the global and not its value, because this table is filled before Yard
        // has started the renderer that makes the programs.
        GLShader* const* ordinary;
    };
    const Case cases[] = {
        {"light mapping", StageRenderer::LIGHT_MAPPING, false, &LIGHT_MAPPING_STAGE, &gl_lightMappingShader},
        {"generic", StageRenderer::GENERIC_3D, true, &GENERIC_STAGE, &gl_genericShader},
        {"liquid", StageRenderer::LIQUID, false, &LIQUID_STAGE, &gl_liquidShader},
        {"heat haze", StageRenderer::HEAT_HAZE, false, &HEAT_HAZE_STAGE, &gl_heatHazeShader},
        {"reflection", StageRenderer::REFLECTION, true, &REFLECTION_STAGE, &gl_reflectionShader},
        {"skybox", StageRenderer::SKYBOX, true, &SKYBOX_STAGE, &gl_skyboxShader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto host = Yard();
        ASSERT_TRUE(trWorld.world && glConfig2.bindlessTexturesInUse);
        const bspSurface_t* bsp = c.made ? LitSurface() : SurfaceOf(c.renderer);
        ASSERT_TRUE(bsp);
        const auto f = MakeFixture(
            *bsp,
            [&](shaderStage_t& stage) {
                if (!c.made)
                    return;
                stage.colorRenderer = c.renderer;
                stage.type = c.renderer == StageRenderer::REFLECTION ? stageType_t::REFLECTIONMAP
                             : c.renderer == StageRenderer::SKYBOX   ? stageType_t::SKYBOXMAP
                                                                     : stageType_t::COLORMAP;
                // A skybox program samples a cube map, and the borrowed lit stage has a flat
                // image.
                if (c.renderer == StageRenderer::SKYBOX)
                    stage.bundle[BUNDLE_COLOR].image[0] = trImages.whiteCubeImage;
            },
            bsp->lightmapNum);
        ASSERT_TRUE(f->world.shader && *c.ordinary);
        ASSERT_GT(f->world.stride, 0u);
        f->Update();
        const GLuint name = SetUpOrdinary(**c.ordinary, *c.stageKind, *f);
        int compared = 0;
        EXPECT_EQ(Differences(**c.ordinary, name, *f, compared), std::vector<std::string>{});
        // An empty list of differences would also result if every member were skipped, so a least
        // number must really have been compared.
        EXPECT_GE(compared, 3);
        EXPECT_EQ(f->blocks[f->world.stride], 0xDEADBEEF) << "past the block";
    }
}

TEST(StageData, AStaticStageIsWrittenOnceADynamicOneEachTime) {
    const auto host = Yard();
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp);
    for (const bool dynamic : {false, true}) {
        const auto f = MakeFixture(
            *bsp, [](shaderStage_t&) {}, bsp->lightmapNum);
        f->surface.stages[0].dynamic = dynamic;
        f->Update();
        const std::vector written = f->blocks;
        ASSERT_NE(written[0], 0xDEADBEEF);
        ASSERT_TRUE(f->surface.stages.at(0).initialized);
        // Marks the block again after the first write. A second Update then shows itself: a
        // dynamic stage restores all the words, while a static one, already initialized, leaves
        // the marker at word 0.
        std::fill_n(f->blocks.begin(), f->world.stride, 0xDEADBEEF);
        f->Update();
        if (dynamic)
            EXPECT_EQ(f->blocks, written);
        else
            EXPECT_EQ(f->blocks[0], 0xDEADBEEF);
    }
}

// The two fixtures have separate blocks, so the second can get the scaled matrix only from
// renderer state that the first Update left. The scaled stage therefore has to be updated first.
TEST(StageData, ALightMapStageLeavesTheTextureMatrixAlone) {
    const auto host = Yard();
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp);
    // A diffuse stage whose texture is scaled, and then a light map stage with the plain matrix.
    const auto scaled = MakeFixture(
        *bsp,
        [](shaderStage_t& stage) {
            stage.bundle[BUNDLE_COLOR].texMods = {{.texModType = TexModType::SCALE, .scale = {2, 3}}};
        },
        bsp->lightmapNum);
    scaled->Update();
    const Mat4 before = Read<Mat4>(*scaled, u_TextureMatrix);
    // If the scale had no effect, a light map stage that reset the matrix would pass the last
    // check as well.
    ASSERT_NE(before, Mat4(1));

    const auto lightmap = MakeFixture(
        *bsp,
        [](shaderStage_t& stage) {
            stage.type = stageType_t::LIGHTMAP;
            stage.bundle[BUNDLE_COLOR].texMods.clear();
        },
        bsp->lightmapNum);
    lightmap->Update();
    EXPECT_EQ(Read<Mat4>(*lightmap, u_TextureMatrix), before);
}

TEST(StageData, LightMapsOutOfRangeGiveVertexLightWithoutDeluxeMap) {
    const auto host = Yard();
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp);
    ASSERT_EQ(trWorld.worldLight, lightMode_t::MAP);
    // One number above the range and one below it: with three light maps these are 4 and -1.
    for (const int lightmapNum : {int(trWorld.lightmaps.size()) + 1, -1}) {
        SCOPED_TRACE(lightmapNum);
        const auto f = MakeFixture(
            *bsp,
            [](shaderStage_t& stage) {
                // A constant colour that must not turn up in the block, since the fallback has to
                // take the light from the vertices.
                stage.rgbGen = colorGen_t::CONST;
                stage.constantColor = {128, 64, 192, 255};
            },
            lightmapNum);
        f->Update();
        EXPECT_EQ(Read<uint64_t>(*f, u_LightMap), trImages.whiteImage->bindlessHandle);
        EXPECT_EQ(Read<uint64_t>(*f, u_DeluxeMap), trImages.blackImage->bindlessHandle);
        // The vertex colours carry the light alone.
        const Vec4 color = Read<Vec4>(*f, u_Color);
        // The constant's 128, 64, 192 would show here if it were still used. The modulation below
        // is likewise the one for VERTEX, although the stage says CONST.
        EXPECT_EQ(Vec3(color), Vec3(0));
        EXPECT_GT(color.a, 0);
        EXPECT_EQ(Read<Vec4>(*f, u_ColorModulate), ColorModulation(colorGen_t::VERTEX, f->Stage().alphaGen));
    }
}

/// An "if" whose value is `value`.
expression_t Constant(float value) {
    // A program of a single NUMBER operation, so the result is the number itself: 0 fails the
    // condition and 1 meets it.
    expression_t expression;
    expression.ops[0] = {.type = Opcode::NUMBER, .value = value};
    expression.numOps = 1;
    return expression;
}

TEST(StageData, AFailedConditionHidesTheSurfaceInItsBlock) {
    struct Case {
        const char* kind;
        StageRenderer renderer;
        const UniformInfo* uniform;
        // The value of the uniform that makes the stage invisible, which a shown stage must not
        // have.
        float hidden;
    };
    const Case cases[] = {
        {"light mapping", StageRenderer::LIGHT_MAPPING, &u_AlphaThreshold, -0.5f},
        {"generic", StageRenderer::GENERIC_3D, &u_AlphaThreshold, -0.5f},
        {"skybox", StageRenderer::SKYBOX, &u_AlphaThreshold, -0.5f},
        {"heat haze", StageRenderer::HEAT_HAZE, &u_DeformMagnitude, 0.0f},
    };
    const auto host = Yard();
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp);
    for (const Case& c : cases) {
        for (const float condition : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::string(c.kind) + (condition ? " shown" : " hidden"));
            const auto f = MakeFixture(
                *bsp,
                [&](shaderStage_t& stage) {
                    stage.colorRenderer = c.renderer;
                    stage.type = c.renderer == StageRenderer::LIGHT_MAPPING ? stage.type : stageType_t::COLORMAP;
                    if (c.renderer == StageRenderer::SKYBOX)
                        stage.bundle[BUNDLE_COLOR].image[0] = trImages.whiteCubeImage;
                    stage.ifExp = Constant(condition);
                },
                bsp->lightmapNum);
            ASSERT_TRUE(f->world.shader);
            f->Update();
            // Checks both directions at once: with condition 0 the uniform must equal the hiding
            // value, and with condition 1 it must differ from it.
            EXPECT_EQ(Read<float>(*f, *c.uniform) == c.hidden, condition == 0);
        }
    }
}

TEST(StageData, StagesOfNoKindWriteAndBindNothing) {
    const auto host = Yard({{"r_bloom", "0"}});
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp);
    // A portal stage in a material that is no portal, a stage without a renderer, and a screen without its program.
    for (const StageRenderer renderer : {StageRenderer::PORTAL, StageRenderer::NOP, StageRenderer::SCREEN}) {
        SCOPED_TRACE(int(renderer));
        const auto f = MakeFixture(
            *bsp, [](shaderStage_t&) {}, bsp->lightmapNum);
        // Set after the fixture is made, so `world` still has the light mapping program and its
        // stride. The stage's renderer alone has to stop both the write and the bind.
        f->material.stages[0].colorRenderer = renderer;
        f->Update();
        EXPECT_TRUE(std::ranges::all_of(f->blocks, [](uint32_t word) { return word == 0xDEADBEEF; }));
        EXPECT_FALSE(BindShader(f->world));
    }
    Material none;
    EXPECT_FALSE(BindShader(none));
}

TEST(StageData, AScreenMaterialTakesNoBlockAndGetsItsImageAndColourWhenBound) {
    const auto host = Yard();
    const bspSurface_t* bsp = LitSurface();
    ASSERT_TRUE(bsp && gl_screenShaderMaterial);
    for (const float condition : {1.0f, 0.0f}) {
        const auto f = MakeFixture(
            *bsp,
            [&](shaderStage_t& stage) {
                stage.colorRenderer = StageRenderer::SCREEN;
                stage.type = stageType_t::SCREENMAP;
                stage.rgbGen = colorGen_t::CONST;
                stage.alphaGen = alphaGen_t::CONST;
                stage.constantColor = {64, 128, 192, 255};
                stage.ifExp = Constant(condition);
            },
            -1);
        // The program has no record, so the image and colour can reach it only through BindShader.
        EXPECT_EQ(f->world.stride, 0u);
        f->Update();
        EXPECT_TRUE(std::ranges::all_of(f->blocks, [](uint32_t word) { return word == 0xDEADBEEF; }));
        // Without a block there is no value to hide the surface with, so a failed condition makes
        // the binder refuse the whole material.
        if (!condition) {
            EXPECT_FALSE(BindShader(f->world));
            continue;
        }
        // Clears the current attribute, so the colour read back below can only come from
        // BindShader.
        glVertexAttrib4f(ATTR_INDEX_COLOR, 0, 0, 0, 0);
        ASSERT_TRUE(BindShader(f->world));
        Vec4 color;
        glGetVertexAttribfv(ATTR_INDEX_COLOR, GL_CURRENT_VERTEX_ATTRIB, &color.x);
        // The colour's bytes become fractions of 255, so 64 is about 0.251. The small tolerance
        // allows for float rounding on the way.
        EXPECT_LT(glm::distance(color, Vec4(64, 128, 192, 255) / 255.0f), 1e-5f);
    }
}

TEST(StageData, TheBinderSetsWhatDependsOnTheViewForEachView) {
    const auto host = Yard();
    const bspSurface_t* bsp = SurfaceOf(StageRenderer::LIQUID);
    ASSERT_TRUE(bsp);
    const auto f = MakeFixture(
        *bsp, [](shaderStage_t&) {}, -1);
    // The matrix is not in the record, so no block update can supply it.
    ASSERT_EQ(OffsetOf(f->world.shader, u_UnprojectMatrix), -1);
    // The same material is bound twice with another matrix. The second pass fails if the binder
    // keeps what it set for the first view.
    for (const float scale : {2.0f, 3.0f}) {
        backEnd.viewParms.unprojectionMatrix = Mat4(scale);
        ASSERT_TRUE(BindShader(f->world));
        GLint name = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        Mat4 sent(0);
        glGetUniformfv(name, glGetUniformLocation(name, "u_UnprojectMatrix"), &sent[0].x);
        EXPECT_EQ(sent, Mat4(scale));
    }

    // The probes' share is the binder's too: a uniform of the twin's reflective permutation.
    GLShader& twin = *gl_lightMappingShaderMaterial;
    ASSERT_EQ(OffsetOf(&twin, u_EnvironmentInterpolation), -1);
    // Clears the macros left by earlier binds, so the permutation asked for has just the three set
    // below.
    twin.SetActiveMacros(0);
    twin.SetMacro(USE_BSP_SURFACE, true);
    twin.SetMacro(USE_DELUXE_MAPPING, true);
    twin.SetMacro(USE_REFLECTIVE_SPECULAR, true);
    const GLuint reflective = twin.GetProgram();
    EXPECT_GE(glGetUniformLocation(reflective, "u_EnvironmentInterpolation"), 0);

    // A specular stage reflects the probes only once they are built, and not in a view that asks for none.
    const bspSurface_t* lit = LitSurface();
    ASSERT_TRUE(lit);
    const auto shiny = MakeFixture(
        *lit, [](shaderStage_t& stage) { stage.enableSpecularMapping = true; }, -1);
    // Binds the stage under the given probe state and returns the GL program in use. Reflective
    // and plain permutations are different programs, so comparing names tells which was chosen.
    auto bound = [&](bool built, int rdflags) {
        glConfig2.cubeProbesBuilt = built;
        backEnd.refdef.rdflags = rdflags;
        EXPECT_TRUE(BindShader(shiny->world));
        GLint name = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        return name;
    };
    // The name without probes is the yardstick: built probes must change it, and
    // REFDEF_NOPROBEVIEW must bring it back although they are built.
    const GLint plain = bound(false, 0);
    EXPECT_NE(bound(true, 0), plain);
    EXPECT_EQ(bound(true, REFDEF_NOPROBEVIEW), plain);
    // The lambda wrote to renderer globals, so they are put back to the state without probes.
    glConfig2.cubeProbesBuilt = false;
    backEnd.refdef.rdflags = 0;
}

TEST(StageData, GroupingRecordsWhatDrawsAMaterialAndFollowsConditionsAndDeforms) {
    const auto host = Yard();
    const bspSurface_t* lit = LitSurface();
    const bspSurface_t* pool = SurfaceOf(StageRenderer::LIQUID);
    ASSERT_TRUE(lit && pool);
    // The grouping keeps pointers to these shaders and their stages, so they have to live until
    // the last check.
    shader_t hidden = *pool->shader, moving = *lit->shader;
    hidden.stages.resize(1);
    hidden.stages[0].ifExp = Constant(0);
    moving.stages.resize(1);
    // A default deform is enough, as only the presence of one is meant to matter.
    moving.deforms.push_back({});
    // Cleared here, so that a stage found dynamic afterwards was made so by the grouping and not
    // by its shader.
    moving.stages[0].dynamic = false;

    shader_t mirror = *lit->shader;
    mirror.stages.resize(1);
    mirror.stages[0].colorRenderer = StageRenderer::REFLECTION;
    mirror.stages[0].type = stageType_t::REFLECTIONMAP;
    mirror.stages[0].dynamic = false;

    std::vector<drawSurf_t> collected(4);
    // In order: a plain lit surface, a liquid whose condition fails, a lit one with a deform and a
    // reflection. With the second left out, the grouping's surfaces 0, 1 and 2 are the collected
    // 0, 2 and 3.
    const std::pair<const bspSurface_t*, shader_t*> made[] = {
        {lit, lit->shader}, {pool, &hidden}, {lit, &moving}, {lit, &mirror}};
    for (size_t i = 0; i < collected.size(); i++) {
        drawSurf_t& d = collected[i];
        d.entity = &tr.worldEntity;
        d.surface = made[i].first->data;
        d.shader = made[i].second;
        d.sortKey = drawSurf_t::MakeSortKey(d.shader->sortedIndex, made[i].first->lightmapNum, -1, 0, 0);
        d.bspSurface = true;
    }
    // The result points back into `collected`, so that vector must not grow or go away while the
    // grouping is used.
    const WorldGrouping grouping = GroupWorldSurfaces(collected, tr.worldEntity);
    // A liquid cannot hide in its block: it is left out while its condition fails, and its surface with it.
    ASSERT_EQ(grouping.surfaces.size(), 3u);
    EXPECT_EQ(grouping.surfaces[1].drawSurface, &collected[2]);

    const SurfaceStage& first = grouping.surfaces[0].stages[0];
    ASSERT_TRUE(first.drawn);
    // A stage names its material by two numbers, the pack and the place within that pack.
    const Material& material = grouping.packs[first.pack].materials[first.materialID];
    EXPECT_EQ(material.shader, gl_lightMappingShaderMaterial);
    EXPECT_EQ(material.firstStage, &lit->shader->stages[0]);
    EXPECT_EQ(material.firstMaterial, lit->shader);
    EXPECT_EQ(material.lightmapNum, lit->lightmapNum);
    EXPECT_TRUE(material.bspSurface);
    EXPECT_EQ(material.vbo, grouping.surfaces[0].range.vbo);
    EXPECT_EQ(material.ibo, grouping.surfaces[0].range.ibo);
    EXPECT_EQ(material.deformIndex, lit->shader->stages[0].deformIndex);

    // Deforms move the vertices by the time in the block, which is written each frame.
    EXPECT_TRUE(grouping.surfaces[1].stages[0].drawn);
    EXPECT_TRUE(grouping.surfaces[1].stages[0].dynamic);
    // So does a reflection the probe nearest the eye; a plain stage's block is written once.
    EXPECT_TRUE(grouping.surfaces[2].stages[0].dynamic);
    EXPECT_FALSE(first.dynamic);
}

} // namespace

namespace {

/// A view of the yard from `origin`, turned by `angles`, on the frame after the one that the culling first saw.
Testing::Picture DrawYardFrom(Testing::RendererHost& host, Vec3 origin, Vec3 angles) {
    // Everything but the origin and the axis comes from the court's view. The same scene is drawn
    // three times and only the last picture is kept.
    refdef_t view = Testing::CourtView();
    view.viewOrigin = origin;
    view.viewAxis = AnglesToAxis(angles);
    Testing::Picture picture;
    for (int frame = 0; frame < 3; frame++)
        picture = host.DrawFrame([&] { host.re.RenderScene(view); });
    return picture;
}

// Draws each view with the material system and then, on the same host, without it. The asserts on
// DrawsWorld and materialSystemInUse make sure that the pictures come from different paths, as two
// from one path would agree and prove nothing.
TEST(StageData, ThePoolAndTheHazeLookAsTheOrdinaryPathDrawsThem) {
    struct Case {
        const char* what;
        Vec3 origin, angles;
    };
    const Case cases[] = {
        {"the pool, its liquid and the screen's video", {60, 0, 90}, {25, 0, 0}},
        {"the brazier's haze", {280, -200, 70}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = Yard();
        const Testing::Picture gpuDriven = DrawYardFrom(*host, c.origin, c.angles);
        ASSERT_TRUE(materialSystem.DrawsWorld());
        // Bindless textures are asked for explicitly, so that the two runs differ in who draws the
        // world and not in how textures are reached.
        host->Restart({{"r_materialSystem", "0"}, {"r_preferBindlessTextures", "1"}});
        host->re.LoadWorldMap("maps/yard.bsp");
        const Testing::Picture ordinary = DrawYardFrom(*host, c.origin, c.angles);
        ASSERT_FALSE(glConfig2.materialSystemInUse);
        // A few pixels on the edges of triangles may be rasterized either way.
        int different = 0;
        // Counts pixels that differ by more than the tolerance of 8. The pictures are walked with
        // one index, which relies on both having the host's window size.
        for (size_t i = 0; i < gpuDriven.pixels.size(); i++)
            different += !Testing::IsNear(gpuDriven.pixels[i], ordinary.pixels[i], 8);
        EXPECT_LE(different, 16);
    }
}

} // namespace
