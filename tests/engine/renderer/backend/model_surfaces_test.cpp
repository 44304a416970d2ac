#include "engine/renderer/backend/model_surfaces.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "absolute_skeleton.h"
#include "canvas.h"
#include "common/format.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/formats/quaternion.h"
#include "engine/renderer/gl/config.h"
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
        return Draw({&surface}, entity, view);
    }

    /// Surfaces into one batch, in order.
    Picture Draw(std::initializer_list<const surface_t*> surfaces, const refEntity_t& entity, const Mat4& view) {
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
            for (const surface_t* surface : surfaces)
                ASSERT_TRUE(Tess_SurfaceModel(*surface));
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

Picture Silhouette(Picture picture) {
    for (Rgb& pixel : picture.pixels)
        pixel = pixel == BLACK ? BLACK : WHITE;
    return picture;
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

TEST_F(ModelSurfaces, AModelWithBuffersOfItsOwnDrawsWhatTheBatchHeldFirst) {
    const model_t& crate = Model("crate.md3");
    const model_t& arm = Model("arm.iqm");
    ASSERT_NE(arm.surfaces.iqm[0].vbo, nullptr);
    refEntity_t entity{};
    entity.skeleton.scale = 1;
    const Picture both = Draw({&crate.surfaces.mdv[0]->surfaces[0], &arm.surfaces.iqm[0]}, entity, SIDE_VIEW);
    // The crate's upper half, which the arm does not cover, and the arm's hand.
    EXPECT_NE(both.At(160 - 20, 120 - 40), BLACK);
    EXPECT_NE(both.At(160 + 104, 120), BLACK);
}

/// The arm bent by its animation.
refEntity_t Bent(int frame) {
    refEntity_t entity{};
    EXPECT_TRUE(RE_BuildSkeleton(entity.skeleton, RE_RegisterAnimation("bend.md5anim"), frame, frame, 0, false));
    entity.skeleton = Absolute(entity.skeleton);
    return entity;
}

/// The window pixel of a point in the plane z = 0 of the model, seen from above.
Rgb Above(const Picture& picture, Vec2 point, float pixelsPerUnit = 2) {
    return picture.At(160 + static_cast<int>(pixelsPerUnit * point.x), 120 - static_cast<int>(pixelsPerUnit * point.y));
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

/// The arm's mesh without its joints.
Content::SkeletalModel StatueModel() {
    Content::SkeletalModel statue = Content::SampleArm();
    statue.joints.clear();
    statue.animations.clear();
    return statue;
}

class StatueSurfaces : public ModelSurfaces {
protected:
    StatueSurfaces() : ModelSurfaces({{"statue.iqm", AsText(Content::WriteIqm(StatueModel()))}}) {}
};

TEST_F(StatueSurfaces, AnIqmModelWithoutJointsTakesTheIdentityBoneOnBothPaths) {
    const model_t& statue = Model("statue.iqm");
    ASSERT_EQ(statue.type, MOD_IQM);
    ASSERT_NE(statue.surfaces.iqm[0].vbo, nullptr);
    srfIQMSurface_t onCpu = statue.surfaces.iqm[0];
    onCpu.vbo = nullptr;
    refEntity_t entity{};
    entity.skeleton.scale = 1;
    const Picture cpu = Draw(onCpu, entity);
    EXPECT_NE(Above(cpu, {50, 0}), BLACK);
    EXPECT_EQ(Above(cpu, {58, 0}), BLACK);
    EXPECT_LE(Differences(cpu, Draw(statue.surfaces.iqm[0], entity)), 40);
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

/// A chain of 200 joints a unit apart along x from x = -100, each with a square of its own, and an animation of one
/// frame that turns joint 100 by 90 degrees about z.
Content::SkeletalModel LongChain() {
    constexpr int JOINTS = 200;
    Content::SkeletalModel chain;
    Content::ModelMesh& mesh = chain.meshes.emplace_back();
    mesh.material = "chain";
    for (int j = 0; j < JOINTS; j++) {
        chain.joints.push_back({Str::Format("joint%d", j), j - 1, {{j == 0 ? -100.0f : 1.0f, 0, 0}, {1, 0, 0, 0}}});
        const auto first = static_cast<uint32_t>(mesh.vertices.size());
        for (Vec2 corner : {Vec2(0, -2), Vec2(1, -2), Vec2(1, 2), Vec2(0, 2)}) {
            mesh.vertices.push_back(
                {{j - 100 + corner.x, corner.y, 0}, {0, 0, 1}, corner, {1, 0, 0, 1}, {uint8_t(j), 0, 0, 0}});
        }
        mesh.triangles.push_back({first, first + 1, first + 2});
        mesh.triangles.push_back({first, first + 2, first + 3});
    }
    std::vector<Content::ModelPose> pose;
    for (const Content::ModelJoint& joint : chain.joints)
        pose.push_back(joint.bind);
    pose[100].rotate = glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));
    chain.animations.push_back({"turn", 10, false, {pose}});
    return chain;
}

class LongSkeleton : public ModelSurfaces {
protected:
    LongSkeleton()
        : ModelSurfaces({{"chain.md5mesh", Content::WriteMd5Mesh(LongChain())},
                         {"turn.md5anim", Content::WriteMd5Anim(LongChain(), LongChain().animations[0])}}) {}
};

TEST_F(LongSkeleton, PosesTwoHundredJointsOnBothPathsInSplitMeshes) {
    // A driver that skins fewer bones at a time makes the mesh split into groups.
    const int limit = std::exchange(glConfig2.maxVertexSkinningBones, 50);
    const model_t& chain = Model("chain.md5mesh");
    glConfig2.maxVertexSkinningBones = limit;
    ASSERT_EQ(chain.type, MOD_MD5);
    ASSERT_EQ(chain.md5->bones.size(), 200u);
    ASSERT_GE(chain.surfaces.md5VBO.size(), 4u);
    refEntity_t entity{};
    ASSERT_TRUE(RE_BuildSkeleton(entity.skeleton, RE_RegisterAnimation("turn.md5anim"), 0, 0, 0, false));
    entity.skeleton = Absolute(entity.skeleton);

    const Mat4 half = glm::scale(Mat4(1), Vec3(0.5f));
    const Picture cpu = Draw(chain.surfaces.md5[0], entity, half);
    EXPECT_NE(Above(cpu, {-50.5f, 0}, 1), BLACK);
    EXPECT_EQ(Above(cpu, {50.5f, 0}, 1), BLACK);
    EXPECT_NE(Above(cpu, {0, 50.5f}, 1), BLACK);
    int groups = 0;
    for (const srfVBOMD5Mesh_t& mesh : chain.surfaces.md5VBO) {
        EXPECT_LE(mesh.numBoneRemap, 50);
        groups++;
    }
    Picture whole;
    for (int i = 0; i < groups; i++) {
        const Picture part = Draw(chain.surfaces.md5VBO[i], entity, half);
        whole = i == 0 ? part : whole;
        for (size_t p = 0; p < part.pixels.size(); p++) {
            if (part.pixels[p] != BLACK)
                whole.pixels[p] = part.pixels[p];
        }
    }
    // Each square is a pixel wide, so only the shapes are compared: colours at the edges of texels may differ.
    EXPECT_LE(Differences(Silhouette(cpu), Silhouette(whole)), 20);
}

} // namespace
