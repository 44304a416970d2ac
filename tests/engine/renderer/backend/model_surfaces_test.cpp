#include "engine/renderer/backend/model_surfaces.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "canvas.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/formats/quaternion.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/model/skeleton.h"
#include "standin/content/models.h"

namespace {

using namespace Testing;

/// The sample models, and a material that shows the four colours of "quarters" on both sides.
class ModelSurfaces : public testing::Test {
protected:
    explicit ModelSurfaces(std::vector<PakFile> files = {})
        : canvas_(Options(std::move(files)), {"cull none\n{\nnearest\nmap quarters\n}"}) {}

    static Canvas::Options Options(std::vector<PakFile> files) {
        const Content::SkeletalModel arm = Content::SampleArm();
        files.insert(files.end(), {{"crate.md3", AsText(Content::WriteMd3(Content::SampleCrate(0)))},
                                   {"arm.md5mesh", Content::WriteMd5Mesh(arm)},
                                   {"bend.md5anim", Content::WriteMd5Anim(arm, arm.animations[0])},
                                   {"arm.iqm", AsText(Content::WriteIqm(arm))}});
        return {.files = std::move(files)};
    }

    const model_t& Model(std::string_view name) { return *R_GetModelByHandle(canvas_.re.RegisterModel(name)); }

    /// One surface through its handler, seen along `view` (model space to the window's, 2 pixels to a unit).
    Picture Draw(const surface_t& surface, const refEntity_t& entity, const Mat4& view = Mat4(1)) {
        trRefEntity_t drawn{.e = entity};
        return canvas_.DrawFrame([&] {
            RB_SetGL2D();
            backEnd.projection2D = false;
            backEnd.currentEntity = &drawn;
            backEnd.orientation.transformMatrix = Mat4(1);
            Tess_Begin(Tess_StageIteratorColor, R_GetShaderByHandle(canvas_.materials[0]), nullptr, false, -1, 0,
                       false);
            GL_LoadProjectionMatrix(glm::ortho<float>(-80, 80, -60, 60, -1000, 1000));
            GL_LoadModelViewMatrix(view);
            ASSERT_TRUE(Tess_SurfaceModel(surface));
            Tess_End();
            backEnd.currentEntity = nullptr;
        });
    }

    Canvas canvas_;
};

/// Pixels that differ by more than a little, as edges may where one path rounds positions.
int Differences(const Picture& a, const Picture& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        count += !IsNear(a.pixels[i], b.pixels[i], 8);
    return count;
}

int Lit(const Picture& picture) {
    return static_cast<int>(picture.pixels.size()) - picture.Count(BLACK);
}

/// Model x to the right and z up.
const Mat4 SIDE_VIEW = glm::rotate(Mat4(1), glm::radians(-90.0f), Vec3(1, 0, 0));

refEntity_t Frames(int oldFrame, int frame, float backlerp) {
    refEntity_t entity{};
    entity.oldframe = oldFrame;
    entity.frame = frame;
    entity.backlerp = backlerp;
    return entity;
}

TEST_F(ModelSurfaces, AnMd3BlendsItsFramesAlikeOnBothPaths) {
    const model_t& crate = Model("crate.md3");
    const mdvLod_t& lod = *crate.surfaces.mdv[0];
    ASSERT_EQ(lod.vboSurfaces.size(), 1u);
    // Frame 0 is 32 units high and frame 1 48: with backlerp b, 48 (1 - b) + 32 b.
    for (auto [backlerp, height] : {std::pair{0.0f, 48}, {0.25f, 44}, {1.0f, 32}}) {
        const refEntity_t entity = Frames(0, 1, backlerp);
        const Picture cpu = Draw(lod.surfaces[0], entity, SIDE_VIEW);
        const Picture gpu = Draw(lod.vboSurfaces[0], entity, SIDE_VIEW);
        const Area area{160 - 32, 120 - 2 * height, 64, 2 * height};
        EXPECT_EQ(cpu.Extent(RED, 8).y, area.y) << backlerp;
        EXPECT_EQ(Lit(cpu), 64 * 2 * height) << backlerp;
        EXPECT_LE(Differences(cpu, gpu), 2 * 64) << backlerp;
        EXPECT_EQ(Lit(gpu), Lit(cpu)) << backlerp;
    }
    // The same frame twice ignores the back-lerp.
    EXPECT_EQ(Draw(lod.vboSurfaces[0], Frames(1, 1, 0.5f), SIDE_VIEW),
              Draw(lod.vboSurfaces[0], Frames(1, 1, 0), SIDE_VIEW));
}

/// The arm bent by its animation, and the poses' bones made absolute.
refEntity_t Bent(int frame) {
    refEntity_t entity{};
    refSkeleton_t& skeleton = entity.skeleton;
    EXPECT_TRUE(RE_BuildSkeleton(skeleton, RE_RegisterAnimation("bend.md5anim"), frame, frame, 0, false));
    for (int i = 0; i < skeleton.numBones; i++) {
        transform_t& t = skeleton.bones[i].t;
        if (const int parent = skeleton.bones[i].parentIndex; parent >= 0) {
            const transform_t& p = skeleton.bones[parent].t;
            t = {QuatMultiply(p.rot, t.rot), p.trans + p.scale * QuatTransformVector(p.rot, t.trans),
                 p.scale * t.scale};
        }
    }
    skeleton.type = SK_ABSOLUTE;
    skeleton.scale = 1;
    return entity;
}

/// The window pixel of a point in the plane z = 0 of the model, seen from above.
Rgb Above(const Picture& picture, Vec2 point) {
    return picture.At(160 + static_cast<int>(2 * point.x), 120 - static_cast<int>(2 * point.y));
}

TEST_F(ModelSurfaces, OneArmAsMd5AndAsIqmTakesTheSamePosesOnBothPaths) {
    const model_t& md5 = Model("arm.md5mesh");
    const model_t& iqm = Model("arm.iqm");
    ASSERT_EQ(md5.type, MOD_MD5);
    ASSERT_EQ(iqm.type, MOD_IQM);
    ASSERT_FALSE(md5.surfaces.md5VBO.empty());
    ASSERT_NE(iqm.surfaces.iqm[0].vbo, nullptr);
    srfIQMSurface_t iqmOnCpu = iqm.surfaces.iqm[0];
    iqmOnCpu.vbo = nullptr;

    for (int frame : {0, 2, 4}) {
        const refEntity_t entity = Bent(frame);
        const Picture reference = Draw(md5.surfaces.md5[0], entity);
        // The forearm turns about the elbow at x = 24, by 90 degrees in the last frame.
        EXPECT_EQ(Above(reference, {36, 0}) != BLACK, frame == 0) << frame;
        EXPECT_EQ(Above(reference, {24, 12}) != BLACK, frame == 4) << frame;
        for (const surface_t* surface :
             std::initializer_list<const surface_t*>{&md5.surfaces.md5VBO[0], &iqm.surfaces.iqm[0], &iqmOnCpu}) {
            const Picture picture = Draw(*surface, entity);
            EXPECT_LE(Differences(reference, picture), 60) << frame << " " << surface->surfaceType;
        }
    }
}

TEST_F(ModelSurfaces, WithoutAPoseASkeletalModelKeepsItsBindPose) {
    const model_t& iqm = Model("arm.iqm");
    refEntity_t entity{};
    entity.skeleton.scale = 1;
    const Picture bind = Draw(iqm.surfaces.iqm[0], entity);
    EXPECT_LE(Differences(bind, Draw(iqm.surfaces.iqm[0], Bent(0))), 40);
    EXPECT_NE(Above(bind, {50, 0}), BLACK);
    EXPECT_EQ(Above(bind, {58, 0}), BLACK);
}

} // namespace
