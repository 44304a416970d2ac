#include <gmock/gmock.h>

#include <glm/gtc/quaternion.hpp>

#include "common/text.h"
#include "engine/renderer/formats/iqm.h"
#include "engine/renderer/formats/md3.h"
#include "engine/renderer/formats/md5.h"
#include "standin/content/models.h"
#include "support/temp_dir.h"

namespace {

using namespace Testing;
using testing::HasSubstr;

/// The bounds that an outside reader finds in a model file, in its own axes.
Bounds JudgedBounds(const TempDir& dir, std::string_view name) {
    std::string info = Shell(Str::Format("assimp info '%s'", dir.Path(name)));
    Bounds bounds{};
    for (auto [label, corner] : {std::pair{"Minimum point", &bounds.mins}, {"Maximum point", &bounds.maxs}}) {
        size_t at = info.find(label);
        EXPECT_NE(at, info.npos) << info;
        if (at != info.npos)
            std::sscanf(info.c_str() + info.find('(', at), "(%f %f %f)", &corner->x, &corner->y, &corner->z);
    }
    return bounds;
}

void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

TEST(ModelReaders, AgreeWithAnOutsideReaderOnTheSampleModels) {
    TempDir dir;
    Content::SkeletalModel arm = Content::SampleArm();
    Bytes crate = Content::WriteMd3(Content::SampleCrate(0)), iqm = Content::WriteIqm(arm);
    std::string md5 = Content::WriteMd5Mesh(arm);
    dir.Write("crate.md3", crate);
    dir.Write("arm.md5mesh", md5);
    dir.Write("arm.iqm", iqm);

    auto md3 = R_LoadMD3(crate, "crate");
    ASSERT_TRUE(md3) << md3.Error().message;
    // The outside reader turns z up into y up.
    Bounds frame = md3->frames[0].bounds, judged = JudgedBounds(dir, "crate.md3");
    ExpectNear(judged.mins, {frame.mins.x, frame.mins.z, -frame.maxs.y});
    ExpectNear(judged.maxs, {frame.maxs.x, frame.maxs.z, -frame.mins.y});

    auto mesh = R_LoadMD5(md5, "arm");
    ASSERT_TRUE(mesh) << mesh.Error().message;
    judged = JudgedBounds(dir, "arm.md5mesh");
    ExpectNear(mesh->bounds.mins, judged.mins);
    ExpectNear(mesh->bounds.maxs, judged.maxs);

    auto model = R_LoadIQModel(iqm, "arm");
    ASSERT_TRUE(model) << model.Error().message;
    judged = JudgedBounds(dir, "arm.iqm");
    ExpectNear((*model)->bounds.mins, judged.mins);
    ExpectNear((*model)->bounds.maxs, judged.maxs);
}

} // namespace
