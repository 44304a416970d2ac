/*
 * Draws single model entities through the renderer's front end and checks which surfaces come out,
 * at which level of detail and with which material. Render runs one whole frame per call: it
 * queues the entities, renders the scene and copies the resulting draw surfaces. Tests then look
 * at those copies, and at tr.refdef.entities for what the renderer changed in its own entity. The
 * derived fixtures repeat this with settings that move the skinning of models to the CPU.
 */
#include "engine/renderer/scene/model_entities.h"

#include <gmock/gmock.h>

#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/tr.h"
#include "standin/content/models.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

// The material models/arm/arm names models/arm/blue as its alternate for the token "blue", which
// the fixture hands to SetAltShaderTokens.
const char* const SCRIPT = R"(
red
{
{
map $whiteimage
}
}
models/arm/arm
{
when blue models/arm/blue
{
map $whiteimage
}
}
models/arm/blue
{
{
map $whiteimage
}
}
)";

// The crate's files all hold the same geometry, so its levels of detail differ by address and not
// by shape. The skin other.skin names a surface "lid" that the crate lacks, which leaves the
// surface "crate" without a material. The arm is one sample written in two formats.
std::vector<Testing::PakFile> Files() {
    std::vector<Testing::PakFile> files = {{"scripts/models.shader", SCRIPT},
                                           {"red.skin", "crate,red\n"},
                                           {"other.skin", "lid,red\n"},
                                           {"arm.iqm", AsText(Content::WriteIqm(Content::SampleArm()))},
                                           {"arm.md5mesh", Content::WriteMd5Mesh(Content::SampleArm())}};
    for (const char* name : {"crate.md3", "crate_1.md3", "crate_2.md3", "crate_3.md3"})
        files.push_back({name, AsText(Content::WriteMd3(Content::SampleCrate(0)))});
    return files;
}

/// The front end alone, without a map, with the sample models. Each scene is looked at along x from the origin.
class ModelEntities : public testing::Test {
protected:
    explicit ModelEntities(RendererHost::Settings settings = {})
        : host_({.files = Files(), .settings = WithoutBackEnd(std::move(settings))}) {
        host_.re.SetAltShaderTokens("blue");
        crate_ = host_.re.RegisterModel("crate.md3");
        iqm_ = host_.re.RegisterModel("arm.iqm");
        md5_ = host_.re.RegisterModel("arm.md5mesh");
    }

    // Takes the settings by value, so the caller's map stays as it was, and overrides any
    // r_skipBackEnd already in it.
    static RendererHost::Settings WithoutBackEnd(RendererHost::Settings settings) {
        settings["r_skipBackEnd"] = "1";
        return settings;
    }

    static refEntity_t At(int model, Vec3 origin) {
        refEntity_t entity{};
        entity.hModel = model;
        entity.origin = origin;
        entity.axis = Axis(1);
        entity.skeleton.scale = 1;
        return entity;
    }

    /// The surfaces that the main view of a scene of these entities draws, without their depth passes.
    std::vector<drawSurf_t> Render(const std::vector<refEntity_t>& entities) {
        // Every call opens and closes its own frame, so entities of an earlier call do not add to
        // this one and the tested entity is number 0.
        host_.re.BeginFrame();
        for (const refEntity_t& entity : entities)
            host_.re.AddRefEntityToScene(entity);
        refdef_t view{};
        view.width = 64;
        view.height = 64;
        view.fovX = view.fovY = 90;
        view.viewAxis = Axis(1);
        // The host has no map loaded, and a scene without this flag would ask for one.
        view.rdflags = REFDEF_NOWORLD;
        host_.re.RenderScene(view);
        std::vector<drawSurf_t> surfaces;
        for (const drawSurf_t& surface : tr.viewParms.drawSurfs) {
            // Leaving out the depth-pass entries makes a model of one surface count as one.
            if (!surface.isDepthPass)
                surfaces.push_back(surface);
        }
        host_.re.EndFrame(nullptr, nullptr);
        return surfaces;
    }

    const model_t& Model(int handle) { return *R_GetModelByHandle(handle); }

    RendererHost host_;
    int crate_, iqm_, md5_;
};

// The expected levels fit 4 * (1 - lodScale * 39 / distance), cut to a whole number: 4 * (1 - 5 *
// 39 / 1000) = 3.2 gives 3, and 4 * (1 - 39 / 100) = 2.44 gives 2. The bias is added after that
// and the sum kept within 0 to 3, so 3 + 1 stays 3 and 2 - 3 becomes 0. At distance 0 the bias
// alone decides, and RF_NOLOD gives level 0.
TEST_F(ModelEntities, AnMd3ChoosesItsLevelOfDetailByItsSizeOnScreen) {
    ASSERT_EQ(Model(crate_).numLods, 4);
    struct Case {
        float distance;
        const char* lodScale;
        const char* lodBias;
        int renderfx;
        int lod;
    };
    // Frame 0 has a radius of 39 units; the projection divides it by the distance.
    for (const Case& c : {Case{1000, "5", "0", 0, 3},
                          {1000, "5", "1", 0, 3},
                          {1000, "5", "0", RF_NOLOD, 0},
                          {50, "1", "0", 0, 0},
                          {50, "1", "1", 0, 1},
                          {100, "1", "0", 0, 2},
                          {100, "1", "-3", 0, 0},
                          {0, "5", "1", 0, 1}}) {
        Cvar::SetValueForce("r_lodScale", c.lodScale);
        Cvar::SetValueForce("r_lodBias", c.lodBias);
        refEntity_t entity = At(crate_, {c.distance, 0, 0});
        entity.renderfx = c.renderfx;
        const std::vector<drawSurf_t> surfaces = Render({entity});
        ASSERT_EQ(surfaces.size(), 1u) << c.distance;
        int lod = 0;
        // Finds the level by comparing addresses. If none matches, lod ends at 4, which no case
        // expects.
        while (lod < 4 && surfaces[0].surface != &Model(crate_).surfaces.mdv[lod]->vboSurfaces[0])
            lod++;
        EXPECT_EQ(lod, c.lod) << c.distance << " " << c.lodScale << " " << c.lodBias;
    }
}

// Valid frames are 0 and 1, and one bad frame of the pair resets both: 40 and 1 become 0 and 0.
// With RF_WRAP_FRAMES the frames are first reduced by the count, so 3 and 2 become 1 and 0. A
// negative frame is not wrapped round to a valid one: -1 and 1 end as 0 and 0.
TEST_F(ModelEntities, MD3FramesAreCheckedBeforeTheyAreRead) {
    struct Case {
        int oldFrame, frame, renderfx;
        int shownOld, shown;
    };
    // The crate has two frames.
    for (const Case& c : {Case{1, 0, 0, 1, 0},
                          {40, 1, 0, 0, 0},
                          {0, -1, 0, 0, 0},
                          {3, 2, RF_WRAP_FRAMES, 1, 0},
                          {-1, 1, RF_WRAP_FRAMES, 0, 0}}) {
        refEntity_t entity = At(crate_, {100, 0, 0});
        entity.oldframe = c.oldFrame;
        entity.frame = c.frame;
        entity.renderfx = c.renderfx | RF_NOLOD;
        ASSERT_EQ(Render({entity}).size(), 1u);
        // The corrected frames are in the renderer's entity; the local one still holds the values
        // that were passed in.
        EXPECT_EQ(tr.refdef.entities[0].e.oldframe, c.shownOld) << c.oldFrame << " " << c.frame;
        EXPECT_EQ(tr.refdef.entities[0].e.frame, c.shown) << c.oldFrame << " " << c.frame;
    }
}

TEST_F(ModelEntities, TheOwnBodyIsOnlyLitWhereItCastsShadows) {
    for (const int model : {crate_, iqm_, md5_}) {
        refEntity_t entity = At(model, {100, 0, 0});
        EXPECT_FALSE(Render({entity}).empty()) << model;
        EXPECT_TRUE(tr.refdef.entities[0].lightingCalculated);
        entity.renderfx = RF_THIRD_PERSON;
        EXPECT_TRUE(Render({entity}).empty()) << model;
        // Without shadow mapping the lighting is skipped along with the surfaces. Comparing with
        // the configuration lets the test hold on either kind of hardware.
        EXPECT_EQ(tr.refdef.entities[0].lightingCalculated, glConfig2.shadowMapping) << model;
    }
}

TEST_F(ModelEntities, WhatIsOutsideTheViewIsCulledButAViewWeapon) {
    for (const int model : {crate_, iqm_, md5_}) {
        const refEntity_t behind = At(model, {-200, 0, 0});
        EXPECT_TRUE(Render({behind}).empty()) << model;
        EXPECT_EQ(tr.refdef.entities[0].cull, CULL_OUT);
        refEntity_t weapon = behind;
        weapon.renderfx = RF_FIRST_PERSON;
        // The flag keeps only the IQM model from being culled; the crate and the MD5 model still
        // draw nothing from behind the eye.
        EXPECT_EQ(Render({weapon}).empty(), model != iqm_) << model;
    }
}

TEST_F(ModelEntities, SkinsAndCustomMaterialsReplaceASurfacesOwn) {
    const int red = host_.re.RegisterShader("red", 0);
    refEntity_t entity = At(crate_, {100, 0, 0});
    entity.renderfx = RF_NOLOD;
    EXPECT_EQ(Render({entity})[0].shader->name, "models/crate/crate");

    entity.customSkin = host_.re.RegisterSkin("red.skin");
    EXPECT_EQ(Render({entity})[0].shader->name, "red");
    entity.customSkin = host_.re.RegisterSkin("other.skin");
    // Cleared so that the message found below must come from this render.
    host_.Log().Clear();
    EXPECT_EQ(Render({entity})[0].shader, trMaterials.defaultShader);
    EXPECT_TRUE(host_.Log().Contains("no shader for surface crate in skin other"));

    // The skin "other" is still set, so getting "red" shows that a custom shader wins over a skin.
    entity.customShader = red;
    EXPECT_EQ(Render({entity})[0].shader->name, "red");
    for (const int model : {iqm_, md5_}) {
        refEntity_t arm = At(model, {100, 0, 0});
        arm.customShader = red;
        EXPECT_EQ(Render({arm})[0].shader->name, "red") << model;
    }
}

/// Whose MD5 models are skinned on the CPU, with the materials of their meshes.
class CpuModelEntities : public ModelEntities {
protected:
    // The setting has to go through the constructor, because the base class registers the models
    // there and a test body would come too late.
    CpuModelEntities() : ModelEntities({{"r_vboModels", "0"}}) {}
};

TEST_F(CpuModelEntities, AnAlternateNumberChoosesTheMaterialsAlternate) {
    for (const int model : {iqm_, md5_}) {
        refEntity_t arm = At(model, {100, 0, 0});
        EXPECT_EQ(Render({arm})[0].shader->name, "models/arm/arm");
        arm.altShaderIndex = 1;
        EXPECT_EQ(Render({arm})[0].shader->name, "models/arm/blue") << model;
        // Only one token was set, so index 2 has no alternate and the material itself is used.
        arm.altShaderIndex = 2;
        EXPECT_EQ(Render({arm})[0].shader->name, "models/arm/arm") << model;
    }
}

} // namespace

namespace {

// Here the skeletal models are registered without vertex buffers, so their surfaces come out as
// the plain SF_MD5 and SF_IQM types.
class EntitiesWithoutGpuSkinning : public ModelEntities {
protected:
    EntitiesWithoutGpuSkinning() : ModelEntities({{"r_vboVertexSkinning", "0"}}) {}
};

TEST_F(EntitiesWithoutGpuSkinning, SkeletalModelsAreSkinnedOnTheCpu) {
    // Shows that the setting took effect; otherwise the checks below would say nothing about the
    // CPU path.
    ASSERT_FALSE(glConfig2.vertexSkinningAvailable);
    EXPECT_TRUE(Model(md5_).surfaces.md5VBO.empty());
    EXPECT_EQ(Model(iqm_).surfaces.iqm[0].vbo, nullptr);
    for (const int model : {md5_, iqm_}) {
        const std::vector<drawSurf_t> surfaces = Render({At(model, {100, 0, 0})});
        ASSERT_EQ(surfaces.size(), 1u);
        EXPECT_EQ(surfaces[0].surface->surfaceType, model == md5_ ? SF_MD5 : SF_IQM);
    }
}

} // namespace
