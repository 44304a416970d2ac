/*
 * Registers models and animations from small in-memory paks and checks the handles, the shared
 * tables behind them and the log. Both tables are global and remember failures as well as
 * successes, so the fixture empties them before each test, and a name that failed once cannot be
 * tried again until then. Handle 0 stands for failure throughout. Animations inside an IQM file
 * can be found once its model has been registered.
 */
#include <gmock/gmock.h>

#include "engine/core/command_buffer.h"
#include "engine/core/legacy_command.h"
#include "engine/filesystem/held_memory.h"
#include "engine/filesystem/settings.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "standin/content/models.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/filesystem/test_file_system.h"

namespace {

using namespace Testing;

/// A pak with the sample models, an empty table, and the listing commands that the renderer adds at its start.
class ModelRegistry : public testing::Test {
protected:
    // The tables outlive a test, so they are reset here; otherwise handles and entry counts would
    // depend on the tests that ran before.
    void SetUp() override {
        R_InitModels();
        Cmd_AddCommands(LISTINGS);
    }

    void TearDown() override { Cmd_RemoveCommands(LISTINGS); }

    static constexpr LegacyCommand LISTINGS[] = {{"listModels", R_ListModels_f},
                                                 {"listAnimations", R_ListAnimations_f}};

    // The log is cleared after mounting so that later comparisons see just the messages of the
    // registration under test.
    void Mount(std::vector<PakFile> files) {
        fs.Mount(files);
        log.Clear();
    }

    TestFileSystem fs;
    LogCapture log;
};

std::string Md3(int lod) {
    return std::string(AsText(Content::WriteMd3(Content::SampleCrate(lod))));
}

std::string BadVersion() {
    std::string file = Md3(0);
    // Byte 4 begins the version number, after the four bytes of the identifier. The file is still
    // recognised as an MD3 and then refused by its reader.
    file[4] = 14;
    return file;
}

TEST_F(ModelRegistry, RegistersEachNameOnceAndRemembersFailures) {
    Mount({{"a.md3", Md3(0)}, {"a_1.md3", Md3(1)}});
    int handle = RE_RegisterModel("a.md3");
    // Slot 0 is taken from the start, so the first model registered gets 1.
    ASSERT_EQ(handle, 1);
    const model_t& model = *R_GetModelByHandle(handle);
    EXPECT_EQ(model.type, MOD_MESH);
    EXPECT_EQ(model.numLods, 2);
    EXPECT_NE(model.mdv[0], model.mdv[1]);
    // The size of a model adds up the files of its levels.
    EXPECT_EQ(model.dataSize, static_cast<int>(Md3(0).size() + Md3(1).size()));
    EXPECT_EQ(R_ModelBounds(handle).maxs, Vec3(16, 16, 32));

    EXPECT_EQ(RE_RegisterModel("a.md3"), 1);
    // Another entry, whatever the files are called.
    EXPECT_NE(RE_RegisterModel("A.md3"), 1);
    EXPECT_EQ(RE_RegisterModel("missing.md3"), 0);
    EXPECT_EQ(RE_RegisterModel("missing.md3"), 0);
    // Slot 0, a.md3, A.md3 and missing.md3. The second try at the missing name added nothing.
    EXPECT_EQ(trModels.models.size(), 4u);

    // A name of 63 characters still fits, so it takes an entry although no such file exists. One
    // of 64 and an empty one are turned away before an entry is made.
    EXPECT_EQ(RE_RegisterModel(std::string(63, 'n')), 0);
    EXPECT_EQ(trModels.models.size(), 5u);
    EXPECT_EQ(RE_RegisterModel(std::string(64, 'n')), 0);
    EXPECT_EQ(RE_RegisterModel(""), 0);
    EXPECT_EQ(trModels.models.size(), 5u);
    EXPECT_TRUE(log.Contains("Model name exceeds MAX_GPATH"));
    EXPECT_TRUE(log.Contains("RE_RegisterModel: NULL name"));

    while (trModels.models.size() < MAX_MOD_KNOWN)
        R_AllocModel("*");
    // With the table full, a known name is still found, while a new one gets 0.
    EXPECT_EQ(RE_RegisterModel("a.md3"), 1);
    EXPECT_EQ(RE_RegisterModel("b.md3"), 0);
    EXPECT_TRUE(log.Contains("RE_RegisterModel: R_AllocModel() failed for 'b.md3'"));
}

TEST_F(ModelRegistry, ChoosesTheReaderByContent) {
    Content::SkeletalModel arm = Content::SampleArm();
    // The first two names contradict their contents. "broken.md5mes3" is "broken.md5mesh" with its
    // last letter replaced by 3, the name under which an MD3 is looked for.
    Mount({{"md5.iqm", Content::WriteMd5Mesh(arm)},
           {"iqm.md5mesh", Content::WriteIqm(arm)},
           {"broken.md5mesh", "MD5Version 11"},
           {"broken.md5mes3", Md3(0)},
           {"other.iqm", "neither"}});
    EXPECT_EQ(R_GetModelByHandle(RE_RegisterModel("md5.iqm"))->type, MOD_MD5);
    EXPECT_EQ(R_GetModelByHandle(RE_RegisterModel("iqm.md5mesh"))->type, MOD_IQM);
    // A skeletal name that fails falls back on MD3 files, whose name ends in 3.
    EXPECT_EQ(R_GetModelByHandle(RE_RegisterModel("broken.md5mesh"))->type, MOD_MESH);
    EXPECT_TRUE(log.Contains("R_LoadMD5: broken.md5mesh has wrong version (11 should be 10)"));
    EXPECT_EQ(RE_RegisterModel("other.iqm"), 0);
    EXPECT_EQ(R_GetModelByHandle(RE_RegisterModel("md5.iqm"))->bounds.maxs.x, 56);
}

TEST_F(ModelRegistry, FillsEveryCountedLevelOfDetail) {
    struct Case {
        std::vector<PakFile> files;
        int numLods;
        std::vector<int> sources; ///< The level whose mesh each slot holds.
    };
    const std::string md3 = Md3(0), _1 = Md3(1);
    // Levels are read from the coarsest to the most detailed. A level without a file takes the
    // mesh of the next more detailed one, or, if there is none, that of the first level found:
    // with just m_1, slots 0 and 1 both hold level 1. In the fifth case m_3 loads, m_1 fails and
    // m.md3 is not read, so level 3 fills four slots. In the sixth m_1 fails before anything has
    // loaded, which leaves no model.
    const Case cases[] = {
        {{{"m.md3", md3}}, 1, {0}},
        {{{"m.md3", md3}, {"m_2.md3", _1}}, 3, {0, 0, 2}},
        {{{"m_1.md3", _1}}, 2, {1, 1}},
        {{{"m.md3", md3}, {"m_3.md3", _1}}, 4, {0, 0, 3, 3}},
        // A level that fails leaves the more detailed ones unread.
        {{{"m.md3", md3}, {"m_1.md3", BadVersion()}, {"m_3.md3", _1}}, 4, {3, 3, 3, 3}},
        {{{"m.md3", md3}, {"m_1.md3", BadVersion()}}, 0, {}},
        {{{"m.md3", BadVersion()}}, 0, {}},
        {{{"m.md3", md3}, {"m_2.md3", "IDP2"}}, 0, {}},
    };
    for (const Case& c : cases) {
        TestFileSystem files(c.files);
        // The cases share one model name, so the result of the previous case would be returned
        // without this reset.
        R_InitModels();
        int handle = RE_RegisterModel("m.md3");
        SCOPED_TRACE(c.files.size());
        // A failed registration gives handle 0, whose model has no levels, so this lookup also
        // serves the cases that expect none.
        const model_t& model = *R_GetModelByHandle(handle);
        ASSERT_EQ(model.numLods, c.numLods);
        EXPECT_EQ(handle != 0, c.numLods != 0);
        for (int lod = 0; lod < c.numLods; lod++) {
            ASSERT_TRUE(model.mdv[lod]);
            EXPECT_EQ(model.mdv[lod], model.mdv[c.sources[lod]]);
        }
    }
    EXPECT_TRUE(log.Contains("RE_RegisterModel: unknown fileid for m.md3"));
}

TEST_F(ModelRegistry, LeavesADroppedModelFailed) {
    Content::VertexModel huge = Content::SampleCrate(1);
    huge.surfaces[0].st.resize(10001);
    // Positions and normals grow with the texture coordinates, so that the surface is consistent
    // and breaks just the vertex limit, by one.
    for (auto* frames : {&huge.surfaces[0].positions, &huge.surfaces[0].normals}) {
        for (auto& frame : *frames)
            frame.resize(10001, Vec3(0, 0, 1));
    }
    // Level 1 is sound and is read first, so the drop comes while the model is partly loaded.
    Mount({{"huge_1.md3", Md3(1)}, {"huge.md3", Content::WriteMd3(huge)}});
    EXPECT_EQ(DropMessage([] { RE_RegisterModel("huge.md3"); }),
              "R_LoadMD3: huge.md3 has more than 10000 verts on a surface (10001)");
    // The entry made before the drop stays in the table as a failure: the second call returns 0
    // instead of dropping again, and no entry is added.
    EXPECT_EQ(RE_RegisterModel("huge.md3"), 0);
    EXPECT_EQ(trModels.models.size(), 2u);
}

// An MD3 keeps its packed positions and normals as floats, three times what its file holds. What a model keeps takes
// the share of whoever registered it while it is loaded, and past the share it is refused as its file would be.
TEST_F(ModelRegistry, AModelTakesTheShareOfWhatItKeeps) {
    using FS::Owner;
    const CvarGuard cvars;
    // 10000 * 8 * 2 * 12 bytes of positions and normals plus 10000 * 8 of texture coordinates:
    // 2,000,000 bytes.
    constexpr size_t VERTS = 10000, FRAMES = 8, KEPT = VERTS * FRAMES * 2 * sizeof(Vec3) + VERTS * sizeof(Vec2);
    Content::VertexModel many = Content::SampleCrate(0);
    many.tags.clear();
    Content::Md3Surface& surface = many.surfaces[0];
    surface.st.resize(VERTS);
    for (auto* frames : {&surface.positions, &surface.normals}) {
        frames->resize(FRAMES, frames->at(0));
        for (std::vector<Vec3>& frame : *frames)
            frame.resize(VERTS, Vec3(0, 0, 1));
    }
    const Bytes file = Content::WriteMd3(many);
    // The file is then under 1,000,000 bytes and fits a share of 1 MiB by itself. The refusal
    // below must therefore come from what the model would keep.
    ASSERT_LT(file.size() * 2, KEPT);
    ASSERT_GT(KEPT, 1u << 20);
    Mount({{"many.md3", file}, {"again.md3", file}});

    FS::fs_maxHeldSize.Set(1);
    {
        const FS::ReadingFor reading(Owner::CGAME);
        EXPECT_EQ(RE_RegisterModel("many.md3"), 0);
    }
    EXPECT_TRUE(log.Contains("Not reading 'many.md3' from pak '")) << log.Text();
    EXPECT_TRUE(log.Contains("': what the cgame holds of files read from paks would pass fs_maxHeldSize, 1 MiB"));
    // A refused model leaves nothing charged to its owner.
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);

    // 3 MiB has room for the 2,000,000 bytes. The same content goes by another name now, because
    // the first name is remembered as failed.
    FS::fs_maxHeldSize.Set(3);
    const uint64_t engines = FS::HeldBy(Owner::ENGINE);
    {
        const FS::ReadingFor reading(Owner::CGAME);
        EXPECT_NE(RE_RegisterModel("again.md3"), 0);
    }
    EXPECT_GE(FS::HeldBy(Owner::CGAME), KEPT);
    // The margin of 10000 bytes covers the small parts of the model, but not the file, whose bytes
    // must no longer count once it is loaded.
    EXPECT_LT(FS::HeldBy(Owner::CGAME), KEPT + VERTS);
    // The charge goes to whoever was reading, not to the engine.
    EXPECT_EQ(FS::HeldBy(Owner::ENGINE), engines);
    // Emptying the table frees the models and gives their share back.
    R_InitModels();
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
}

TEST_F(ModelRegistry, ListsModels) {
    Cmd::ExecuteCommand("listModels");
    EXPECT_EQ(log.Take(), " 0.00 MB total model memory\n 0 total models");

    Mount({{"a.md3", Md3(0)}, {"a_2.md3", Md3(1)}});
    RE_RegisterModel("a.md3");
    RE_RegisterModel("b");
    Cmd::ExecuteCommand("listModels frames");
    std::string text = log.Take();
    // Level 1 borrows the mesh of level 0 and gets no listing of its own, so LOD 2 follows LOD 0.
    EXPECT_THAT(text, testing::HasSubstr("0.00 MB 'a.md3' LOD = 0\n\tnumSurfaces = 1\n\tnumFrames = 2\n"
                                         "\t\tmesh = 'crate'\n\t\t\tnumVertexes = 54\n\t\t\tnumTriangles = 48\n"
                                         "\t\tnumTags = 1\n\t\t\ttagName = 'tag_lid'\n0.00 MB 'a.md3' LOD = 2\n"));
    // The total counts listed lines: two levels of a.md3 and the failed b.
    EXPECT_THAT(text, testing::EndsWith("0.00 MB 'b'\n 0.00 MB total model memory\n 3 total models"));
}

TEST_F(ModelRegistry, RegistersTheAnimationsOfIqmModels) {
    Content::SkeletalModel arm = Content::SampleArm();
    Mount({{"arm.iqm", Content::WriteIqm(arm)}, {"two.iqm", Content::WriteIqm(arm)}});
    EXPECT_EQ(RE_RegisterAnimation("arm.iqm:bend"), 0);
    ASSERT_NE(RE_RegisterModel("arm.iqm"), 0);
    // The model is there now, but this name failed before it was loaded and stays failed. The next
    // lookup succeeds because it uses a different name, the file without an animation.
    EXPECT_EQ(RE_RegisterAnimation("arm.iqm:bend"), 0);
    int alone = RE_RegisterAnimation("ARM.IQM");
    ASSERT_NE(alone, 0);
    EXPECT_EQ(RE_AnimNumFrames(alone), 5);
    EXPECT_EQ(RE_AnimFrameRate(alone), 8);

    ASSERT_NE(RE_RegisterModel("two.iqm"), 0);
    // With one animation in the file, naming it and naming just the file must lead to the same
    // data.
    EXPECT_EQ(R_GetAnimationByHandle(RE_RegisterAnimation("Two.iqm:Bend"))->iqm,
              R_GetAnimationByHandle(RE_RegisterAnimation("two.iqm"))->iqm);
}

TEST_F(ModelRegistry, RegistersAnimationsByNameInAnyCase) {
    Content::SkeletalModel arm = Content::SampleArm();
    Mount({{"bend.md5anim", Content::WriteMd5Anim(arm, arm.animations[0])}, {"bad.md5anim", "MD5Version 9"}});
    EXPECT_EQ(RE_RegisterAnimation("bend.md5anim"), 1);
    // Unlike model names, animation names match in any case, so no second entry is made.
    EXPECT_EQ(RE_RegisterAnimation("BEND.md5anim"), 1);
    EXPECT_EQ(RE_AnimNumFrames(1), 5);
    EXPECT_EQ(RE_AnimFrameRate(1), 8);
    EXPECT_EQ(RE_RegisterAnimation("bad.md5anim"), 0);
    EXPECT_EQ(log.Take(),
              "^3Warn: RE_RegisterAnimation: 'bad.md5anim' has wrong version (9 should be 10)\n"
              "^3Warn: couldn't load 'bad.md5anim'");
    // The failure is remembered, so the warnings do not come again. A missing file gives none at
    // all.
    EXPECT_EQ(RE_RegisterAnimation("bad.md5anim"), 0);
    EXPECT_EQ(RE_RegisterAnimation("missing.md5anim"), 0);
    EXPECT_EQ(log.Take(), "");

    EXPECT_EQ(RE_AnimNumFrames(99), 0);
    EXPECT_TRUE(log.Contains("R_GetAnimationByHandle: index=99 out of range"));
    EXPECT_EQ(RE_RegisterAnimation(""), 0);
    EXPECT_EQ(RE_RegisterAnimation(std::string(64, 'a')), 0);

    // No such model is registered, yet each failed name takes an entry, which is what ends the
    // loop. The table's size makes each name new; the last is added at size 4095, as the listing
    // below confirms.
    while (trAnimations.animations.size() < MAX_ANIMATIONS)
        RE_RegisterAnimation(Str::Format("m.iqm:%d", trAnimations.animations.size()));
    EXPECT_EQ(RE_RegisterAnimation("bend.md5anim"), 1);
    EXPECT_EQ(RE_RegisterAnimation("new.md5anim"), 0);
    EXPECT_TRUE(log.Contains("RE_RegisterAnimation: R_AllocAnimation() failed for 'new.md5anim'"));
    Cmd::ExecuteCommand("listAnimations");
    EXPECT_THAT(log.Take(), testing::EndsWith("'m.iqm:4095'\n    4096 : Total animations"));
}

} // namespace
