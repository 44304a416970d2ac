/*
 * Checks the MD3, MD5 and IQM readers against hand-computed values and against what assimp reports
 * for the same files. Writers in Content turn small models into file bytes or text; a test then
 * loads those directly, or damages them first through Patched, Cut, WithLine or a local text
 * replacement. A reader returns a result that holds either the model or an error with a message
 * and a drop flag, so tests assert on the result before they look inside it. The byte offsets in
 * the damage tables depend on the exact layout of the small sample files, so a change to a sample
 * or a writer can move them.
 */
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

// The tolerance applies to each component by itself, not to the distance, and a failure names the
// component by its index.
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
    // The point (x, y, z) becomes (x, z, -y). Negating y swaps the ends of its range: y from -16
    // to 10 would become z from -10 to 16. That is why the judged minimum is built from the
    // frame's largest y and the judged maximum from its smallest.
    ExpectNear(judged.mins, {frame.mins.x, frame.mins.z, -frame.maxs.y});
    ExpectNear(judged.maxs, {frame.maxs.x, frame.maxs.z, -frame.mins.y});

    auto mesh = R_LoadMD5(md5, "arm");
    ASSERT_TRUE(mesh) << mesh.Error().message;
    judged = JudgedBounds(dir, "arm.md5mesh");
    // Here both sides are compared without exchanging axes, unlike the crate above.
    ExpectNear(mesh->bounds.mins, judged.mins);
    ExpectNear(mesh->bounds.maxs, judged.maxs);

    auto model = R_LoadIQModel(iqm, "arm");
    ASSERT_TRUE(model) << model.Error().message;
    judged = JudgedBounds(dir, "arm.iqm");
    ExpectNear((*model)->bounds.mins, judged.mins);
    ExpectNear((*model)->bounds.maxs, judged.maxs);
}

TEST(ModelReaders, AgreeWithAnOutsideReaderOnAnAnimation) {
    TempDir dir;
    Content::SkeletalModel arm = Content::SampleArm();
    dir.Write("arm.md5mesh", Content::WriteMd5Mesh(arm));
    dir.Write("arm.md5anim", Content::WriteMd5Anim(arm, arm.animations[0]));
    // Only the mesh is named on the command line, yet the dump is searched for animation keys:
    // assimp picks up the md5anim file of the same base name beside it. Both files must therefore
    // be called arm and be written before this runs.
    Shell(Str::Format("cd '%s' && assimp dump arm.md5mesh dump.xml", dir.Path()));
    std::string dump = dir.Read("dump.xml");

    auto animation = R_LoadMD5Anim(dir.Read("arm.md5anim"), "arm");
    ASSERT_TRUE(animation) << animation.Error().message;
    // The inner search finds the elbow's channel and the outer one the rotation list after it, so
    // the keys of joints that come earlier in the dump are passed over.
    size_t at = dump.find("<RotationKeyList", dump.find("<NodeAnim node=\"elbow\">"));
    for (const md5Frame_t& frame : animation->frames) {
        // The blank at the end of the pattern keeps it from matching the RotationKeyList tag where
        // the search starts. Moving on past the closing bracket makes the next pass find the next
        // key, so keys and frames advance together.
        at = dump.find("<RotationKey ", at);
        ASSERT_NE(at, dump.npos) << dump;
        at = dump.find('>', at) + 1;
        Quat judged;
        std::sscanf(dump.c_str() + at, "%f %f %f %f", &judged.x, &judged.y, &judged.z, &judged.w);
        // Each joint of this animation has six components, three of position and then three of
        // rotation. The elbow is joint 1, so its values start at 6 and its rotation at 6 + 3 = 9.
        const float* q = &frame.components[6 + 3];
        // The file stores only x, y and z; w is worked out from the unit length. The dot product
        // below must be 1 and not -1, so both readers have to choose the same sign for w as well.
        Quat read(CompleteQuatW(q[0], q[1], q[2]), q[0], q[1], q[2]);
        EXPECT_NEAR(glm::dot(read, judged), 1, 1e-5f);
    }
}

/// The file with a little-endian value written over it.
template <PlainData T>
Bytes Patched(Bytes file, size_t offset, T value) {
    std::memcpy(file.data() + offset, &value, sizeof(T));
    return file;
}

Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

/// A flat square of one frame whose triangles may name any vertex.
Content::VertexModel Square(std::string name, size_t verts = 4, size_t triangles = 2) {
    Content::Md3Surface surface{.name = std::move(name), .material = "square"};
    surface.positions.emplace_back(verts, Vec3(1, 2, 3));
    surface.normals.emplace_back(verts, Vec3(0, 0, 1));
    surface.st.resize(verts);
    surface.triangles.assign(triangles, {0, 1, 2});
    return {{surface}, {}};
}

// Where the first surface begins in a file of one frame and no tags: after the header of 108 bytes
// and one frame of 56, at 164. The sample crate has two frames and a tag, so this offset does not
// fit it.
constexpr size_t MD3_SURFACE = 108 + 56;

TEST(Md3Reader, ReadsFramesTagsAndNormals) {
    auto model = R_LoadMD3(Content::WriteMd3(Content::SampleCrate(0)), "crate");
    ASSERT_TRUE(model) << model.Error().message;
    ASSERT_EQ(model->frames.size(), 2u);
    EXPECT_EQ(model->frames[1].bounds.maxs.z, 48);
    ASSERT_EQ(model->tagNames, std::vector<std::string>{"tag_lid"});
    // Tags are stored frame after frame. With one tag per frame, index 1 is the lid tag in the
    // second frame.
    EXPECT_EQ(model->tags[1].origin, Vec3(0, 0, 48));
    EXPECT_EQ(model->tags[1].axis, Axis(1));
    const mdvSurface_t& surface = model->surfaces.at(0);
    // The vertices of both frames lie in one array, the second frame after the first, so the last
    // element belongs to the second frame.
    EXPECT_EQ(surface.verts.size(), 2u * surface.numVerts);
    // The lid of the second frame is its last face.
    EXPECT_EQ(surface.verts.back(), Vec3(16, 16, 48));
    for (size_t i = 0; i < surface.normals.size(); i++)
        EXPECT_NEAR(glm::length(surface.normals[i]), 1, 1e-5f);

    // An MD3 normal is packed into two angles of one byte each. A step is 360 / 256, or about 1.4
    // degrees, which moves a unit vector by about 0.025; rounding costs up to half of that per
    // angle, hence the tolerance of 0.02.
    for (Vec3 normal : {Vec3(0, 0, 1), Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, -1, 0), glm::normalize(Vec3(1, 1, 1))}) {
        Bytes file = Content::WriteMd3(Square("s"));
        // From the start of the surface the offset skips its header (108), one material (68), two
        // triangles of 12 bytes (24), four texture coordinates of 8 (32) and the three 16-bit
        // coordinates of the first vertex (6). That is 238, or 402 from the start of the file,
        // where the packed normal lies.
        auto square =
            R_LoadMD3(Patched(file, MD3_SURFACE + 108 + 68 + 24 + 32 + 6, Content::PackMd3Normal(normal)), "square");
        ASSERT_TRUE(square);
        ExpectNear(square->surfaces[0].normals[0], normal, 0.02f);
    }
    // Two zero angles are a valid normal that points straight up, not a missing one.
    auto zero =
        R_LoadMD3(Patched(Content::WriteMd3(Square("s")), MD3_SURFACE + 108 + 68 + 24 + 32 + 6, uint16_t{0}), "square");
    EXPECT_EQ(zero->surfaces[0].normals[0], Vec3(0, 0, 1));
}

TEST(Md3Reader, DropsTheLevelOfDetailSuffixOfSurfaceNames) {
    // The suffix counts when an underscore stands just before the last character: "Head_1" loses
    // two characters and is put in lower case. In "x_" the underscore is itself the last
    // character, so the name is kept.
    for (auto [written, stored] : {std::pair{"Head_1", "head"}, {"a_1", "a"}, {"x_", "x_"}, {"Body", "body"}}) {
        auto model = R_LoadMD3(Content::WriteMd3(Square(written)), "m");
        ASSERT_TRUE(model);
        EXPECT_EQ(model->surfaces[0].name, stored);
    }
}

TEST(Md3Reader, DropsSurfacesAboveTheLimits) {
    struct Case {
        size_t verts, triangles;
        const char* message;
    };
    // A null message means that the model must load. The first row sits exactly on both limits,
    // and the others exceed one limit by one while the other count stays small, so each message
    // can be traced to its own check.
    for (Case c : {Case{10000, 20000, nullptr},
                   {10001, 2, "R_LoadMD3: m has more than 10000 verts on a surface (10001)"},
                   {4, 20001, "R_LoadMD3: m has more than 20000 triangles on a surface (20001)"}}) {
        auto model = R_LoadMD3(Content::WriteMd3(Square("s", c.verts, c.triangles)), "m");
        EXPECT_EQ(!model, c.message != nullptr);
        if (!model) {
            // Going over a limit sets the drop flag, while the damaged files in the next test must
            // leave it clear.
            EXPECT_TRUE(model.Error().drop);
            EXPECT_EQ(model.Error().message, c.message);
        }
    }
}

TEST(Md3Reader, RefusesDamagedFiles) {
    const Bytes square = Content::WriteMd3(Square("s"));
    const size_t surface = MD3_SURFACE;
    Bytes material = square;
    // Fills all 64 bytes of the material name, which follows the surface header, so that no
    // terminating zero is left within the field.
    std::fill_n(material.begin() + surface + 108, 64, std::byte{'a'});

    // Header fields are at 4 (version), 76 (frames), 80 (tags), 84 (surfaces) and 100 (surface
    // offset). 40000000 frames of 56 bytes are 2240000000 bytes, more than a signed 32-bit number
    // holds, so a product of that width would wrap. The surface's data offsets count from its own
    // start: -400 from 164 lies before the file. The case with 1000 surfaces also sets the
    // surface's end offset to 0, so a reader that trusted it would stay on the same surface. Valid
    // vertex numbers for four vertices are 0 to 3.
    const std::pair<Bytes, std::string_view> cases[] = {
        {Patched(square, 4, int32_t{14}), "R_LoadMD3: m has wrong version (14 should be 15)"},
        {Patched(square, 76, int32_t{0}), "R_LoadMD3: m has no frames"},
        {Cut(square, 100), "too short for its header"},
        {Cut(square, square.size() - 1), "data lies outside it"},
        {Patched(square, 76, int32_t{40000000}), "frames or tags outside the file"},
        {Patched(square, 80, int32_t{-1}), "frames or tags outside the file"},
        {Patched(square, 100, int32_t{-8}), "surface outside the file"},
        {Patched(square, surface + 88, int32_t{-400}), "data lies outside it"},
        {Patched(square, surface + 84, int32_t{-1}), "data lies outside it"},
        {Patched(Patched(square, surface + 104, int32_t{0}), 84, int32_t{1000}), "data lies outside it"},
        {Patched(square, surface + 108 + 68 + 4, int32_t{4}), "triangle with the vertex 4 of 4"},
        {Patched(square, surface + 108 + 68 + 4, int32_t{-1}), "triangle with the vertex -1 of 4"},
        {Patched(square, surface + 72, int32_t{2}), "surface of 2 frames in a model of 1"},
        {material, "material name without an end"},
    };
    for (const auto& [file, message] : cases) {
        auto model = R_LoadMD3(file, "m");
        ASSERT_FALSE(model) << message;
        EXPECT_FALSE(model.Error().drop);
        EXPECT_THAT(model.Error().message, HasSubstr(message));
    }
}

/// The text with the first line that starts with `start` (after blanks) replaced.
std::string WithLine(std::string text, std::string_view start, std::string_view line) {
    size_t at = text.find(Str::Format("\n%s", start));
    if (at == text.npos)
        at = text.find(Str::Format("\t%s", start));
    EXPECT_NE(at, text.npos) << start;
    if (at == text.npos)
        return text;
    size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// One damaged text with a part of the message it must cause and the drop flag that must come with
// it. An empty message demands an error with no text at all.
struct TextCase {
    std::string text;
    std::string_view message;
    bool drop = false;
};

template <typename Reader>
void ExpectRefusals(Reader read, const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        auto result = read(c.text);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.Error().drop, c.drop) << c.message;
        EXPECT_THAT(result.Error().message, HasSubstr(c.message));
        // An empty string is part of any string, so the check above would accept every message
        // here; this one demands that it is really empty.
        if (c.message.empty()) {
            EXPECT_EQ(result.Error().message, "");
        }
    }
}

TEST(Md5Reader, PlacesTheBindPose) {
    Content::SkeletalModel arm = Content::SampleArm();
    // Splits one vertex between two bones. Each weight holds the position in the space of its own
    // bone, so the blended sum must still give the original position in the bind pose, whatever
    // the shares are.
    arm.meshes[0].vertices[0].joints = {0, 1, 0, 0};
    arm.meshes[0].vertices[0].weights = {0.25f, 0.75f, 0, 0};
    auto model = R_LoadMD5(Content::WriteMd5Mesh(arm), "arm");
    ASSERT_TRUE(model) << model.Error().message;
    ASSERT_EQ(model->bones.size(), 3u);
    EXPECT_EQ(model->bones[2].name, "hand");
    EXPECT_EQ(model->bones[2].parentIndex, 1);
    ExpectNear(model->bones[2].origin, {48, 0, 0});
    // The mesh text leaves out w, and the reader rebuilds it with the sign that is not positive.
    EXPECT_LE(model->bones[1].rotation.w, 0);
    EXPECT_EQ(model->internalScale, 56);

    const md5Surface_t& surface = model->surfaces.at(0);
    ASSERT_EQ(surface.verts.size(), arm.meshes[0].vertices.size());
    for (size_t i = 0; i < surface.verts.size(); i++) {
        // Positions are stored divided by internalScale, so they are multiplied by it before the
        // comparison. Normals are not scaled.
        ExpectNear(Vec3(surface.verts[i].position) * model->internalScale, arm.meshes[0].vertices[i].position);
        ExpectNear(Vec3(surface.verts[i].normal), arm.meshes[0].vertices[i].normal);
    }
    // The two zero weights of the vertex must not be counted.
    EXPECT_EQ(surface.verts[0].numWeights, 2u);
    EXPECT_EQ(surface.verts[0].boneIndexes[1], 1);
    EXPECT_FLOAT_EQ(surface.verts[0].boneWeights[1], 0.75f);
}

TEST(Md5Reader, KeepsManyJointsAndTheirParentsWhole) {
    Content::SkeletalModel chain;
    // Every joint sits one unit along x from its parent, and the first has the parent -1. Joint i
    // therefore ends up at i + 1, which puts joint 255 at 256. Indices above 127 would turn
    // negative in a signed byte: 199 would read as -57.
    for (int i = 0; i < MAX_BONES; i++)
        chain.joints.push_back({Str::Format("j%d", i), i - 1, {{1, 0, 0}, {1, 0, 0, 0}}});
    // The only vertex is bound wholly to joint 255, one unit beyond it at 257, and the only
    // triangle uses that vertex three times.
    chain.meshes.push_back({"m", "m", {{{257, 0, 0}, {0, 0, 1}, {}, {}, {255, 0, 0, 0}, {1, 0, 0, 0}}}, {{0, 0, 0}}});
    auto model = R_LoadMD5(Content::WriteMd5Mesh(chain), "chain");
    ASSERT_TRUE(model) << model.Error().message;
    EXPECT_EQ(model->bones[200].parentIndex, 199);
    ExpectNear(model->bones[255].origin, {256, 0, 0});
    ExpectNear(Vec3(model->surfaces[0].verts[0].position) * model->internalScale, {257, 0, 0});
}

TEST(Md5Reader, RefusesDamagedMeshes) {
    const std::string arm = Content::WriteMd5Mesh(Content::SampleArm());
    // Replaces the first occurrence in a fresh copy of the good text. A pattern that is not found
    // is reported, since the case would otherwise test an undamaged file.
    auto with = [&arm](std::string_view from, std::string_view to) {
        std::string text = arm;
        size_t at = text.find(from);
        EXPECT_NE(at, text.npos) << from;
        return at == text.npos ? text : text.replace(at, from.size(), to);
    };
    // NUMJOINTS 0 gets as far as the bone count, so that keyword is matched without regard to
    // case. 65536 would become 0 if it were cut to 16 bits. Ranges of weights exclude their end:
    // start 72 with count 1 means 72 to 73, just behind the last of 72. With at most four weights
    // for a vertex, 72 vertices can use 288, so 300 is too many.
    ExpectRefusals(
        [](std::string_view text) { return R_LoadMD5(text, "arm"); },
        {
            {with("MD5Version 10", "MD5Version 11"), "R_LoadMD5: arm has wrong version (11 should be 10)"},
            {with("numJoints 3", "NUMJOINTS 0"), "R_LoadMD5: 'arm' has no bones"},
            {with("numJoints 3", "numJoints 257"), "R_LoadMD5: 'arm' has more than 256 bones (257)"},
            {with("numJoints 3", "numJoints 65536"), "more than 256 bones (65536)"},
            {with("commandline \"\"\n", ""), "R_LoadMD5: expected 'numJoints' found 'numMeshes' in model 'arm'"},
            {with("numMeshes 1", "numMeshes 0"), "R_LoadMD5: 'arm' has no surfaces"},
            {with("\"elbow\" 0", "\"elbow\" 3"),
             "R_LoadMD5: 'arm' has bone 'elbow' with bad parent index 3 while numBones is 3", true},
            {with("numverts 72", "numverts 10001"), "more than 10000 verts on a surface (10001)", true},
            {with("numtris 36", "numtris 20001"), "more than 20000 triangles on a surface (20001)", true},
            {WithLine(arm, "vert 0 ", "vert 0 ( 0 0 ) 0 5"),
             "R_LoadMD5: vertex 0 requires more than 4 weights on surface (0) in model 'arm'", true},
            {WithLine(arm, "vert 0 ", "vert 0 ( 0 0 ) 72 1"), "vertex with the weights 72 to 73 of 72"},
            {WithLine(arm, "vert 0 ", "vert 0 ( 0 0 ) -1 1"), "vertex with the weights -1 to 0 of 72"},
            {WithLine(arm, "vert 0 ", "vert 0 ( 0 0 0 1"), "expected ')' found '0'"},
            {WithLine(arm, "tri 0 ", "tri 0 0 1 72"), "triangle with the vertex 72 of 72"},
            {with("numweights 72", "numweights -1"), "has -1 weights for 72 vertices"},
            {with("numweights 72", "numweights 300"), "has 300 weights for 72 vertices"},
            {WithLine(arm, "weight 0 ", "weight 0 3 1 ( 0 0 0 )"), "weight on the bone 3 of 3"},
            {with("mesh {", "mesh ("), "R_LoadMD5: expected '{' found '(' in model 'arm'"},
        });
}

TEST(Md5Reader, ReadsAnimations) {
    Content::SkeletalModel arm = Content::SampleArm();
    auto animation = R_LoadMD5Anim(Content::WriteMd5Anim(arm, arm.animations[0]), "bend");
    ASSERT_TRUE(animation) << animation.Error().message;
    ASSERT_EQ(animation->frames.size(), 5u);
    ASSERT_EQ(animation->channels.size(), 3u);
    EXPECT_EQ(animation->frameRate, 8);
    EXPECT_EQ(animation->numAnimatedComponents, 18u);
    EXPECT_EQ(animation->channels[2].parentIndex, 1);
    // Three joints with six animated components each make 18, and the hand, as joint 2, starts at
    // 2 * 6 = 12.
    EXPECT_EQ(animation->channels[2].componentsOffset, 12u);
    // A quarter turn about z, with the sign that makes w negative.
    EXPECT_NEAR(animation->frames[4].components[6 + 5], -std::sqrt(0.5f), 1e-5f);
    // The forearm and the hand point along y.
    EXPECT_NEAR(animation->frames[4].bounds.maxs.y, 32, 1e-4f);
    // Base positions are relative to the parent: the elbow lies 24 from the shoulder. A rotation
    // without x, y and z gives w = -1, which is the same rotation as w = 1.
    EXPECT_EQ(animation->channels[1].baseOrigin, Vec3(24, 0, 0));
    EXPECT_EQ(animation->channels[1].baseQuat, Quat(-1, 0, 0, 0));
}

TEST(Md5Reader, RefusesDamagedAnimations) {
    Content::SkeletalModel arm = Content::SampleArm();
    const std::string bend = Content::WriteMd5Anim(arm, arm.animations[0]);
    auto with = [&bend](std::string_view from, std::string_view to) {
        std::string text = bend;
        size_t at = text.find(from);
        EXPECT_NE(at, text.npos) << from;
        return at == text.npos ? text : text.replace(at, from.size(), to);
    };
    // The flags 63 select all six components, so a channel that starts at 13 would end at 19 in a
    // frame of 18. The count 2000000000 fits in 32 bits by itself, but not once it is multiplied
    // by the size of a float. Unlike numJoints in the mesh, the leading MD5Version must match in
    // case. The misspelt "frames 0" is refused without a message.
    ExpectRefusals(
        [](std::string_view text) { return R_LoadMD5Anim(text, "bend"); },
        {
            {with("MD5Version", "md5version"), "RE_RegisterAnimation: unknown fileid for 'bend'"},
            {with("MD5Version 10", "MD5Version 9"), "RE_RegisterAnimation: 'bend' has wrong version (9 should be 10)"},
            {with("numFrames 5", "numFrames 0"), "model 'bend' has animation with no frames"},
            {with("numJoints 3", "numJoints 257"), "has 257 joints"},
            {with("numAnimatedComponents 18", "numAnimatedComponents -1"), "has -1 animated components"},
            {with("numAnimatedComponents 18", "numAnimatedComponents 2000000000"), "has 2000000000 animated"},
            {with("\"hand\" 1 63 12", "\"hand\" 1 63 13"), "channel 'hand' with values outside a frame"},
            {with("\"hand\" 1 63 12", "\"hand\" 1 63 -1"), "channel 'hand' with values outside a frame"},
            {with("\"hand\" 1", "\"hand\" 3"),
             "RE_RegisterAnimation: 'bend' has channel 'hand' with bad parent index 3 while numBones is 3", true},
            {with("frame 0 {", "frame 1 {"), "RE_RegisterAnimation: expected '0' found '1' in model 'bend'"},
            {with("frame 0 {", "frames 0 {"), ""},
            {with("baseframe {", "baseframe ("), "RE_RegisterAnimation: expected '{' found '(' in model 'bend'"},
            {with("bounds {", "bound {"), "RE_RegisterAnimation: expected 'bounds' found 'bound' in model 'bend'"},
        });
}

uint32_t Field(const Bytes& file, size_t offset) {
    uint32_t value;
    std::memcpy(&value, file.data() + offset, 4);
    return value;
}

/// Where the data of the vertex array of that type begins.
uint32_t ArrayData(const Bytes& iqm, uint32_t type) {
    for (uint32_t i = 0; i < Field(iqm, 44); i++) {
        if (Field(iqm, Field(iqm, 52) + 20 * i) == type)
            return Field(iqm, Field(iqm, 52) + 20 * i + 16);
    }
    ADD_FAILURE() << "no array of type " << type;
    return 0;
}

// Byte offsets of fields in the IQM header. Names with NUM are counts; the others tell where a
// section begins, so they have to be read with Field before anything inside the section can be
// patched.
enum : size_t { NUM_TEXT = 28, NUM_MESHES = 36, OFS_MESHES = 40, ARRAYS = 52, NUM_TRIANGLES = 56, TRIANGLES = 60 };
enum : size_t { NUM_JOINTS = 68, JOINTS = 72, NUM_POSES = 76, ANIMS = 88, FRAMES = 100 };

TEST(IqmReader, ReadsTheArmWithItsAnimation) {
    auto model = R_LoadIQModel(Content::WriteIqm(Content::SampleArm()), "arm");
    ASSERT_TRUE(model) << model.Error().message;
    const IQModel_t& arm = **model;
    EXPECT_EQ(arm.jointNames, (std::vector<std::string>{"shoulder", "elbow", "hand"}));
    EXPECT_EQ(arm.jointParents, (std::vector<int32_t>{-1, 0, 1}));
    ExpectNear(arm.joints[2].trans, {48, 0, 0});
    EXPECT_EQ(arm.internalScale, 56);
    ASSERT_EQ(arm.surfaces.size(), 1u);
    EXPECT_EQ(arm.surfaces[0].name, "arm");
    EXPECT_EQ(arm.surfaces[0].material, "models/arm/arm");
    EXPECT_EQ(arm.blendWeights[0], (std::array<uint8_t, 4>{255, 0, 0, 0}));
    // The tangents come before the normals in the file.
    for (size_t i = 0; i < arm.bitangents.size(); i++)
        EXPECT_NEAR(glm::length(arm.bitangents[i]), 1, 1e-5f) << i;

    ASSERT_EQ(arm.anims.size(), 1u);
    const IQAnim_t& bend = arm.anims[0];
    EXPECT_EQ(bend.name, "bend");
    EXPECT_EQ(bend.num_frames, 5);
    EXPECT_EQ(bend.framerate, 8);
    // The animation points at the name list inside the model instead of holding its own, so it
    // must not be used after the model is gone.
    EXPECT_EQ(bend.jointNames, &arm.jointNames);
    // Poses are stored frame by frame with one per joint, 5 * 3 = 15 in all. The elbow in the last
    // frame is at 4 * 3 + 1 = 13.
    ASSERT_EQ(bend.poses.size(), 15u);
    ASSERT_EQ(bend.bounds.size(), 5u);
    Quat quarter = glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // ignored here.
    EXPECT_NEAR(std::abs(glm::dot(bend.poses[4 * 3 + 1].rot, quarter)), 1, 1e-4f);
    ExpectNear(bend.poses[4 * 3 + 1].trans, {24, 0, 0}, 1e-3f);
    EXPECT_NEAR(bend.bounds[4].maxs.y, 32, 1e-4f);
}

TEST(IqmReader, TakesTheFirstBlendWeightAsTheRest) {
    const Bytes arm = Content::WriteIqm(Content::SampleArm());
    uint32_t weights = ArrayData(arm, 5), indexes = ArrayData(arm, 4);
    // The first weight in the file is replaced by what the others leave of 255: 255 - 20 - 30 - 40
    // = 165, and the stored 10 has no effect.
    auto model = R_LoadIQModel(Patched(arm, weights, std::array<uint8_t, 4>{10, 20, 30, 40}), "arm");
    ASSERT_TRUE(model) << model.Error().message;
    EXPECT_EQ((*model)->blendWeights[0], (std::array<uint8_t, 4>{165, 20, 30, 40}));

    // A joint that is not there counts only under a weight.
    EXPECT_TRUE(R_LoadIQModel(Patched(arm, indexes, std::array<uint8_t, 4>{0, 9, 0, 0}), "arm"));
    auto missing = R_LoadIQModel(Patched(arm, indexes, std::array<uint8_t, 4>{3, 0, 0, 0}), "arm");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.Error().message, HasSubstr("vertex on the joint 3 of 3"));

    Content::SkeletalModel still = Content::SampleArm();
    still.joints.clear();
    still.animations.clear();
    // In a model without joints an index has nothing to refer to, so the reader must clear the 7
    // to 0 instead of refusing the file.
    still.meshes[0].vertices[0].joints = {7, 0, 0, 0};
    auto rigid = R_LoadIQModel(Content::WriteIqm(still), "still");
    ASSERT_TRUE(rigid) << rigid.Error().message;
    EXPECT_EQ((*rigid)->blendIndexes[0], (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(IqmReader, AcceptsJointsWithoutAnimations) {
    Content::SkeletalModel arm = Content::SampleArm();
    arm.animations.clear();
    auto model = R_LoadIQModel(Content::WriteIqm(arm), "arm");
    ASSERT_TRUE(model) << model.Error().message;
    EXPECT_EQ((*model)->num_joints, 3);
    EXPECT_TRUE((*model)->anims.empty());

    const Bytes file = Content::WriteIqm(Content::SampleArm());
    // A joint takes 48 bytes with its scale at 36, so this is the scale of the second joint. The
    // three factors need not be equal: 1, 1.5 and 1.9 pass, while 1, 2.5 and 2.5 are refused in
    // the next test.
    size_t scale = Field(file, JOINTS) + 48 + 36;
    auto near = R_LoadIQModel(Patched(file, scale, Vec3(1, 1.5f, 1.9f)), "arm");
    EXPECT_TRUE(near) << near.Error().message;
}

TEST(IqmReader, RefusesDamagedFiles) {
    const Bytes arm = Content::WriteIqm(Content::SampleArm());
    // Read from the file itself, so that the cases follow the sample when its sections move.
    const uint32_t size = Field(arm, 20), joint1 = Field(arm, JOINTS) + 48, anim = Field(arm, ANIMS);
    Bytes lower = arm;
    lower[0] = std::byte{'i'};
    // The header has 124 bytes, so 123 is one too few. Counts and offsets are judged as signed:
    // 0xFFFFFFF0 is -16. 0x10000000 triangles of 12 bytes would need 3221225472 bytes, beyond a
    // signed 32-bit number. Joint 1 may not have itself as its parent, nor joint 3 of 3. The mesh
    // case starts its 72 vertices at 72, behind the last one. An animation of five frames that
    // begins at frame 1 runs past the five there are. A text offset equal to the text size is
    // already outside.
    const std::pair<Bytes, std::string_view> cases[] = {
        {Cut(arm, 123), "R_LoadIQModel: file size of m is too small."},
        {lower, "R_LoadIQModel: file m doesn't contain an IQM header."},
        {Patched(arm, 16, 3u), "R_LoadIQM: m is a unsupported IQM version (3), only version 2 is supported."},
        {Patched(arm, 20, size + 1), "R_LoadIQM: m has an invalid file size"},
        {Patched(arm, NUM_TRIANGLES, 0x80000000u), "negative count in the triangle section (-2147483648)."},
        {Patched(arm, TRIANGLES, 0xFFFFFFF0u), "negative offset to the triangle section (-16)."},
        {Patched(arm, 48, size), "R_LoadIQM: file m has more vertexes than it can hold"},
        {Patched(arm, OFS_MESHES, size + 4), "offset behind the end of file to the mesh section"},
        {Patched(arm, NUM_TRIANGLES, 0x10000000u), "the section triangle exceeding the end of file"},
        {Patched(arm, NUM_TEXT, size), "the section text exceeding the end of file"},
        {Patched(arm, Field(arm, ARRAYS) + 12, 5u), "R_LoadIQM: m contains an invalid vertexarray size."},
        {Patched(arm, Field(arm, ARRAYS) + 8, 2u), "R_LoadIQM: file m uses an unsupported vertex format."},
        {Patched(arm, Field(arm, ARRAYS) + 8, 1u), "R_LoadIQM: file m uses an unsupported vertex format."},
        {Patched(arm, Field(arm, TRIANGLES) + 4, 72u), ""},
        {Patched(arm, Field(arm, OFS_MESHES) + 8, 72u), "R_LoadIQM: file m contains an invalid mesh."},
        {Patched(arm, NUM_MESHES, 2u), "R_LoadIQM: file m contains an invalid mesh."},
        {Patched(arm, joint1 + 4, 3), "R_LoadIQM: file m contains an invalid joint."},
        {Patched(arm, joint1 + 4, 1), "R_LoadIQModel: file m contains an invalid parent joint number."},
        {Patched(arm, joint1 + 36, Vec3(1, 2.5f, 2.5f)), "R_LoadIQM: file m contains an invalid scale: 1"},
        {Patched(arm, joint1 + 36, Vec3(-1, -1, -1)), "R_LoadIQM: file m contains an invalid scale: -1"},
        {Patched(arm, NUM_JOINTS, 257u), "R_LoadIQM: file m has more than 256 joints (257)."},
        {Patched(arm, NUM_POSES, 2u), "R_LoadIQM: file m has 2 poses for 3 joints."},
        {Patched(arm, FRAMES, size - 8), "the section frame exceeding the end of file"},
        {Patched(Patched(arm, 92, 1u << 20), 104, 0u), "R_LoadIQM: file m has too many frames (1048576)."},
        {Patched(arm, anim + 8, 0u), "file m has animation with no frames"},
        {Patched(arm, anim + 4, 1u), "R_LoadIQM: file m has an animation beyond its frames."},
        {Patched(arm, anim, Field(arm, NUM_TEXT)), "names a text outside its text block"},
        {Patched(arm, Field(arm, 80) + 8 + 28, 1e9f), "R_LoadIQM: file m contains an invalid scale."},
    };
    for (const auto& [file, message] : cases) {
        auto model = R_LoadIQModel(file, "m");
        ASSERT_FALSE(model) << message;
        EXPECT_FALSE(model.Error().drop);
        EXPECT_THAT(model.Error().message, HasSubstr(message));
        if (message.empty()) {
            EXPECT_EQ(model.Error().message, "");
        }
    }
}

} // namespace
