/*
 * Renders MD3, IQM and MD5 models through a complete renderer host and checks either the finished
 * picture or the draw surfaces queued for it. Each test creates its host unstarted, mounts the
 * built content and then restarts, so the renderer comes up with files and settings in place
 * before a model is registered. Entities made by At are added inside the DrawFrame callback, ahead
 * of the RenderScene call that draws them, with View as the basic camera.
 */
#include <gtest/gtest.h>

#include "abi/refdef.h"
#include "absolute_skeleton.h"
#include "engine/renderer/formats/quaternion.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::Picture;
using Testing::RendererHost;

constexpr Testing::Rgb BLACK{0, 0, 0};

refdef_t View() {
    refdef_t view = Testing::WindowView(Vec3(0), Axis(1));
    view.rdflags = REFDEF_NOWORLD;
    return view;
}

refEntity_t At(int model, Vec3 origin) {
    refEntity_t entity{};
    entity.reType = RT_MODEL;
    entity.hModel = model;
    entity.origin = entity.oldorigin = origin;
    entity.axis = Axis(1);
    entity.shaderRGBA = {255, 255, 255, 255};
    entity.skeleton.scale = 1;
    return entity;
}

/// The sample models in a scene without a world, on the CPU or on the GPU.
Picture DrawSampleModels(bool onGpu) {
    RendererHost host({.start = false});
    host.files.MountBuilt("graventhorpe");
    host.Restart({{"r_vboModels", onGpu ? "1" : "0"}});
    refEntity_t crate = At(host.re.RegisterModel("models/crate/crate.md3"), {150, 40, -30});
    crate.oldframe = 0;
    crate.frame = 1;
    // The back-lerp is the weight of oldframe, so the crate is a quarter frame 0 and three
    // quarters frame 1.
    crate.backlerp = 0.25f;
    refEntity_t iqm = At(host.re.RegisterModel("models/arm/arm.iqm"), {100, -10, -20});
    refEntity_t md5 = At(host.re.RegisterModel("models/arm/arm.md5mesh"), {100, -10, 20});
    for (auto [entity, animation] : {std::pair{&iqm, "models/arm/arm.iqm:bend"}, {&md5, "models/arm/bend.md5anim"}}) {
        EXPECT_TRUE(host.re.BuildSkeleton(entity->skeleton, host.re.RegisterAnimation(animation), 4, 4, 0, false));
        entity->skeleton = Absolute(entity->skeleton);
    }
    return host.DrawFrame([&] {
        for (const refEntity_t& entity : {crate, iqm, md5})
            host.re.AddRefEntityToScene(entity);
        host.re.RenderScene(View());
    });
}

TEST(ModelScene, TheSampleModelsLookAlikeOnTheCpuAndTheGpu) {
    const Picture cpu = DrawSampleModels(false), gpu = DrawSampleModels(true);
    int lit = 0, different = 0;
    for (size_t i = 0; i < cpu.pixels.size(); i++) {
        lit += cpu.pixels[i] != BLACK;
        different += !Testing::IsNear(cpu.pixels[i], gpu.pixels[i], 12);
    }
    // Two black pictures would agree perfectly, so enough of the CPU picture must be lit. The
    // count also sets the tolerance below: 2001 lit pixels allow at most 39 to differ.
    EXPECT_GT(lit, 2000);
    EXPECT_LT(different, lit / 50);
    if (const char* folder = std::getenv("MODEL_SCENE_PICTURES")) {
        cpu.Save(std::string(folder) + "/cpu.png");
        gpu.Save(std::string(folder) + "/gpu.png");
    }
}

} // namespace

namespace {

TEST(ModelScene, AModelInAFogVolumeTakesThatFog) {
    RendererHost host({.start = false});
    host.files.MountBuilt("graventhorpe");
    host.files.MountBuilt("map-yard");
    host.Restart();
    ASSERT_EQ(Testing::DropMessage([&] { host.re.LoadWorldMap("maps/yard.bsp"); }), "");
    ASSERT_GE(trWorld.world->fogs.size(), 2u);
    const Bounds fog = trWorld.world->fogs[1].bounds;

    const int crate = host.re.RegisterModel("models/crate/crate.md3");
    for (auto [origin, fogNum] : {std::pair{fog.Center(), 1}, {Vec3(0, 0, 64), 0}}) {
        refdef_t view = View();
        view.rdflags = 0;
        // The eye stands 100 units before the point and looks along x at it. The crate goes 16
        // units lower, which centres its 32 unit height on that point: for (0, 0, 64) it spans z
        // 48 to 80.
        view.viewOrigin = origin - Vec3(100, 0, 0);
        std::vector<int> fogs;
        host.DrawFrame([&] {
            host.re.AddRefEntityToScene(At(crate, origin - Vec3(0, 0, 16)));
            host.re.RenderScene(view);
            for (const drawSurf_t& surface : tr.viewParms.drawSurfs) {
                // Depth passes are skipped so that the crate counts once; the comparison below
                // then fails if it is missing, queued twice or given another fog number.
                if (surface.surface->surfaceType == SF_VBO_MDVMESH && !surface.isDepthPass)
                    fogs.push_back(surface.FogNum());
            }
        });
        EXPECT_EQ(fogs, std::vector<int>{fogNum});
    }
}

} // namespace
