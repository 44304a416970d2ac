/*
 * Parses MD5 mesh and animation texts into models and animations. The reading functions share one
 * Md5Tokens, whose cursor only moves forward, so they have to be called in the order in which the
 * text lists its sections. A token or value that is refused throws a Refusal through the nested
 * readers, and the two loaders at the end catch it and return its failure. For a mesh, the bones
 * are read first, then each surface is read, posed and given its tangent space, and the finished
 * model is scaled last. For an animation, the channels and frames are created first and filled by
 * later sections.
 */
#include "engine/renderer/formats/md5.h"

#include <bit>
#include <cmath>

#include "common/tangents.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "engine/renderer/formats/quaternion.h"

namespace {

// Names for the `lineBreaks` argument: whether the next token may be on a later line or has to be
// on the current one.
constexpr bool ANY_LINE = true, SAME_LINE = false;

/// Ends a parse; the reader turns it into its result.
struct Refusal {
    ModelFailure failure;
};

/// Tokens of an MD5 text. A token that is not what the grammar wants throws a Refusal.
class Md5Tokens {
public:
    Md5Tokens(std::string_view text, std::string_view prefix, std::string_view name)
        : cursor_(text), prefix_(prefix), name_(name) {}

    std::string_view Next(bool lineBreaks) { return COM_ParseExt2(cursor_, lineBreaks); }

    // Consumes the token even when it does not match, which is harmless because a mismatch ends
    // the parse. Case is ignored, and an empty token fails like any other wrong one.
    void Expect(std::string_view keyword, bool lineBreaks) {
        if (std::string_view token = Next(lineBreaks); !Str::IsIEqual(token, keyword))
            Refuse("%s: expected '%s' found '%s' in model '%s'", prefix_, keyword, token, name_);
    }

    // The range is left to the caller: values that become counts or indexes are checked where they
    // are read, or in ReadWeights for firstWeight.
    int Int(bool lineBreaks) { return Str::Atoi(Next(lineBreaks)); }
    float Float(bool lineBreaks) { return Str::Atof(Next(lineBreaks)); }

    /// The value after a keyword.
    int Count(std::string_view keyword) {
        Expect(keyword, ANY_LINE);
        return Int(SAME_LINE);
    }

    /// "(" x y z ")", the first on any line when `lineBreaks`, the rest on the same.
    Vec3 Vector(bool lineBreaks) {
        Expect("(", lineBreaks);
        Vec3 v{};
        for (int i = 0; i < 3; i++)
            v[i] = Float(SAME_LINE);
        Expect(")", SAME_LINE);
        return v;
    }

    /// The characters that are left, which bound how many more values there can be.
    size_t Remaining() const { return cursor_.rest.size(); }

    // Ends the parse with a warning. It is static so that readers can call it without an object,
    // and it does not return, so the code after a failed check can rely on the checked condition.
    template <typename... Args>
    [[noreturn]] static void Refuse(std::string_view format, const Args&... args) {
        throw Refusal{ModelFailure::Warn(format, args...)};
    }

    // Like Refuse, but with the severity of a drop. It serves the limits on vertices, triangles
    // and weights per vertex, and parent indexes that are too high.
    template <typename... Args>
    [[noreturn]] static void Drop(std::string_view format, const Args&... args) {
        throw Refusal{ModelFailure::Drop(format, args...)};
    }

private:
    TextCursor cursor_;
    // These views own nothing, so the strings passed to the constructor have to outlive the parse.
    std::string_view prefix_;
    std::string_view name_;
};

// The text stores only x, y and z of a unit quaternion; w is derived from them and goes first in
// the constructor.
Quat CompleteQuat(Vec3 xyz) {
    return Quat(CompleteQuatW(xyz.x, xyz.y, xyz.z), xyz.x, xyz.y, xyz.z);
}

// ParseMesh has limited numBones before this allocates. A parent may be listed after its child, as
// only the range of its index is checked.
std::vector<md5Bone_t> ReadJoints(Md5Tokens& tokens, int numBones, std::string_view name) {
    std::vector<md5Bone_t> bones(numBones);
    for (md5Bone_t& bone : bones) {
        bone.name = std::string(tokens.Next(ANY_LINE).substr(0, 63));
        int parent = tokens.Int(SAME_LINE);
        if (parent >= numBones)
            Md5Tokens::Drop("R_LoadMD5: '%s' has bone '%s' with bad parent index %i while numBones is %i", name,
                            bone.name, parent, numBones);
        // Raising negative values to -1 before narrowing keeps them roots: -40000 cast directly to
        // 16 bits would become 25536.
        bone.parentIndex = static_cast<int16_t>(std::max(parent, -1));
        bone.origin = tokens.Vector(SAME_LINE);
        bone.rotation = CompleteQuat(tokens.Vector(SAME_LINE));
        bone.t = {bone.rotation, bone.origin, 1};
    }
    return bones;
}

// Fills the texture coordinates and the weight range of each vertex. Positions have to wait until
// the weights are known.
void ReadVertices(Md5Tokens& tokens, md5Surface_t& surface, int surfaceIndex, std::string_view name) {
    // As an unsigned number, a negative count becomes huge, so the one comparison below refuses it
    // too: -1 turns into 4294967295. numWeights and numTris are handled the same way.
    auto numVerts = static_cast<uint32_t>(tokens.Count("numVerts"));
    if (numVerts > MD5_MAX_VERTS)
        Md5Tokens::Drop("R_LoadMD5: '%s' has more than %i verts on a surface (%i)", name, MD5_MAX_VERTS, numVerts);
    surface.verts.resize(numVerts);
    for (uint32_t i = 0; i < numVerts; i++) {
        md5Vertex_t& vertex = surface.verts[i];
        tokens.Expect("vert", ANY_LINE);
        // The vertex's own number is skipped; its position in the text decides its index.
        tokens.Next(SAME_LINE);
        tokens.Expect("(", SAME_LINE);
        vertex.texCoords.s = tokens.Float(SAME_LINE);
        vertex.texCoords.t = tokens.Float(SAME_LINE);
        tokens.Expect(")", SAME_LINE);
        // The weights come later in the text, so ReadWeights checks this range.
        vertex.firstWeight = tokens.Int(SAME_LINE);
        vertex.numWeights = static_cast<uint32_t>(tokens.Int(SAME_LINE));
        if (vertex.numWeights > MD5_MAX_WEIGHTS)
            Md5Tokens::Drop("R_LoadMD5: vertex %i requires more than %i weights on surface (%i) in model '%s'", i,
                            MD5_MAX_WEIGHTS, surfaceIndex, name);
    }
}

// Has to follow ReadVertices, since the indexes are checked against the vertices already read.
void ReadTriangles(Md5Tokens& tokens, md5Surface_t& surface, std::string_view name) {
    auto numTris = static_cast<uint32_t>(tokens.Count("numTris"));
    if (numTris > MD5_MAX_TRIANGLES)
        Md5Tokens::Drop("R_LoadMD5: '%s' has more than %i triangles on a surface (%i)", name, MD5_MAX_TRIANGLES,
                        numTris);
    surface.triangles.resize(numTris);
    for (modelTriangle_t& triangle : surface.triangles) {
        tokens.Expect("tri", ANY_LINE);
        tokens.Next(SAME_LINE);
        for (int32_t& index : triangle) {
            index = tokens.Int(SAME_LINE);
            if (index < 0 || static_cast<size_t>(index) >= surface.verts.size())
                Md5Tokens::Refuse("R_LoadMD5: '%s' has a triangle with the vertex %i of %i", name, index,
                                  surface.verts.size());
        }
    }
}

void ReadWeights(Md5Tokens& tokens, md5Surface_t& surface, size_t numBones, std::string_view name) {
    // No vertex has more than four.
    int numWeights = tokens.Count("numWeights");
    // Keeps the allocation in proportion to the vertices: 100 of them allow at most 400 weights.
    if (numWeights < 0 || static_cast<size_t>(numWeights) > MD5_MAX_WEIGHTS * surface.verts.size())
        Md5Tokens::Refuse("R_LoadMD5: '%s' has %i weights for %i vertices", name, numWeights, surface.verts.size());
    surface.weights.resize(numWeights);
    for (md5Weight_t& weight : surface.weights) {
        tokens.Expect("weight", ANY_LINE);
        tokens.Next(SAME_LINE);
        int joint = tokens.Int(SAME_LINE);
        if (joint < 0 || static_cast<size_t>(joint) >= numBones)
            Md5Tokens::Refuse("R_LoadMD5: '%s' has a weight on the bone %i of %i", name, joint, numBones);
        // Fits, because the joint is below numBones, which ParseMesh limits to MAX_BONES.
        weight.boneIndex = static_cast<uint16_t>(joint);
        weight.boneWeight = tokens.Float(SAME_LINE);
        weight.offset = tokens.Vector(SAME_LINE);
    }
    // Now that the number of weights is known, each vertex's range can be checked; PlaceBindPose
    // indexes with it unchecked. With 8 weights, first 6 and count 2 pass, while first 7 and count
    // 2 do not. The sum is made in 64 bits so that a large firstWeight cannot overflow it.
    for (const md5Vertex_t& vertex : surface.verts) {
        if (vertex.firstWeight < 0 || vertex.firstWeight + int64_t{vertex.numWeights} > numWeights)
            Md5Tokens::Refuse("R_LoadMD5: '%s' has a vertex with the weights %i to %i of %i", name, vertex.firstWeight,
                              vertex.firstWeight + int64_t{vertex.numWeights}, numWeights);
    }
}

// Computes each position as the weighted sum of where its bones put it: two weights of 0.5 that
// place it at x = 2 and x = 4 give x = 3. The weights are used as given, without scaling them to a
// sum of 1.
void PlaceBindPose(md5Surface_t& surface, const std::vector<md5Bone_t>& bones) {
    for (md5Vertex_t& vertex : surface.verts) {
        // w starts at 1 and each addend below has a w of 0, so it stays 1.
        vertex.position = {0, 0, 0, 1};
        for (uint32_t k = 0; k < vertex.numWeights; k++) {
            const md5Weight_t& weight = surface.weights[vertex.firstWeight + k];
            const md5Bone_t& bone = bones[weight.boneIndex];
            // There are four slots, which the limit in ReadVertices respects. Slots past
            // numWeights keep the zeros that resize gave them.
            vertex.boneIndexes[k] = weight.boneIndex;
            vertex.boneWeights[k] = weight.boneWeight;
            Vec3 offset = bone.origin + QuatTransformVector(bone.rotation, weight.offset);
            vertex.position += Vec4(offset * weight.boneWeight, 0);
        }
    }
}

// Sums the directions of the triangles around each vertex, then normalises the sums, which smooths
// the shading across shared vertices. It needs the positions of PlaceBindPose. The later uniform
// scaling in Normalise does not change directions.
void ComputeTangentSpace(md5Surface_t& surface) {
    for (md5Vertex_t& vertex : surface.verts)
        vertex.tangent = vertex.binormal = vertex.normal = Vec4(0);

    for (const modelTriangle_t& triangle : surface.triangles) {
        md5Vertex_t* v[3] = {&surface.verts[triangle[0]], &surface.verts[triangle[1]], &surface.verts[triangle[2]]};
        Vec3 p[3] = {v[0]->position, v[1]->position, v[2]->position};
        // The edge to the third corner comes first in the product, so the normal points to the
        // side from which the corners run clockwise: (0,0,0), (1,0,0), (0,1,0) give (0, 0, -1).
        // Its length is normalised before adding, so a large triangle counts no more than a small
        // one.
        Vec3 normal = Normalize(glm::cross(p[2] - p[0], p[1] - p[0]));
        Tangents tangents = R_CalcTangents(p[0], p[1], p[2], v[0]->texCoords, v[1]->texCoords, v[2]->texCoords);
        for (md5Vertex_t* vertex : v) {
            vertex->tangent += Vec4(tangents.tangent, 0);
            vertex->binormal += Vec4(tangents.binormal, 0);
            vertex->normal += Vec4(normal, 0);
        }
    }

    for (md5Vertex_t& vertex : surface.verts) {
        for (Vec4* axis : {&vertex.tangent, &vertex.binormal, &vertex.normal})
            *axis = Vec4(Normalize(Vec3(*axis)), 0);
    }
}

// Reads one mesh block. Triangles are checked against the vertices and vertex ranges against the
// weights, so the three lists are read in this order; the pose then needs the weights, and the
// tangent space needs the pose.
md5Surface_t ReadMesh(Md5Tokens& tokens, const std::vector<md5Bone_t>& bones, int index, std::string_view name) {
    md5Surface_t surface;
    tokens.Expect("mesh", ANY_LINE);
    tokens.Expect("{", SAME_LINE);
    tokens.Expect("shader", ANY_LINE);
    surface.shader = std::string(tokens.Next(SAME_LINE).substr(0, 63));
    ReadVertices(tokens, surface, index, name);
    ReadTriangles(tokens, surface, name);
    ReadWeights(tokens, surface, bones.size(), name);
    tokens.Expect("}", ANY_LINE);
    PlaceBindPose(surface, bones);
    ComputeTangentSpace(surface);
    return surface;
}

/// Divides every position by the largest coordinate of the bind pose's bounds.
void Normalise(md5Model_t& model) {
    // The box starts inside out, so that the first vertex added can set both corners.
    model.bounds = {Vec3(99999), Vec3(-99999)};
    for (const md5Surface_t& surface : model.surfaces) {
        for (const md5Vertex_t& vertex : surface.verts)
            model.bounds.Add(Vec3(vertex.position));
    }
    // The absolute values find the coordinate farthest from the origin on either side. Bounds from
    // (-10, -4, 0) to (8, 6, 40) give (10, 6, 40) and so a scale of 40, and x = -10 becomes -0.25.
    Vec3 extent = glm::max(glm::abs(model.bounds.mins), glm::abs(model.bounds.maxs));
    model.internalScale = std::max({extent.x, extent.y, extent.z});
    // A model whose vertices all lie at the origin has a scale of 0, and dividing by it would
    // yield NaN.
    if (model.internalScale <= 0)
        return;
    for (md5Surface_t& surface : model.surfaces) {
        for (md5Vertex_t& vertex : surface.verts)
            vertex.position = Vec4(Vec3(vertex.position) / model.internalScale, 1);
    }
}

// Reads the whole mesh text. The bones come before the meshes, whose weights refer to them, and
// scaling comes last because one factor serves all surfaces.
md5Model_t ParseMesh(Md5Tokens& tokens, std::string_view name) {
    tokens.Next(ANY_LINE);
    if (int version = tokens.Int(SAME_LINE); version != MD5_VERSION)
        Md5Tokens::Refuse("R_LoadMD5: %s has wrong version (%i should be %i)", name, version, MD5_VERSION);
    // Two tokens between the version and the joint count are skipped without a check.
    tokens.Next(ANY_LINE);
    tokens.Next(ANY_LINE);

    int numBones = tokens.Count("numJoints");
    // Both limits are applied before ReadJoints allocates one bone per joint.
    if (numBones < 1)
        Md5Tokens::Refuse("R_LoadMD5: '%s' has no bones", name);
    if (numBones > MAX_BONES)
        Md5Tokens::Refuse("R_LoadMD5: '%s' has more than %i bones (%i)", name, MAX_BONES, numBones);
    int numMeshes = tokens.Count("numMeshes");
    tokens.Expect("joints", ANY_LINE);
    tokens.Expect("{", SAME_LINE);

    md5Model_t model;
    model.bones = ReadJoints(tokens, numBones, name);
    tokens.Expect("}", ANY_LINE);
    if (numMeshes < 1)
        Md5Tokens::Refuse("R_LoadMD5: '%s' has no surfaces", name);
    // Each mesh is read before the next is made, so a count beyond the text costs nothing.
    for (int i = 0; i < numMeshes; i++)
        model.surfaces.push_back(ReadMesh(tokens, model.bones, i, name));
    Normalise(model);
    return model;
}

// Counts the animated values of a channel. Only the low six bits stand for components, so 0b1011
// gives 3 and 0xFF gives 6.
int PopCount(uint8_t bits) {
    return std::popcount(static_cast<unsigned>(bits & 63));
}

// Reads one channel per joint: its parent, which components are animated, and where their values
// start within a frame's list.
std::vector<md5Channel_t> ReadHierarchy(Md5Tokens& tokens, int numChannels, uint32_t numComponents,
                                        std::string_view name) {
    tokens.Expect("hierarchy", ANY_LINE);
    tokens.Expect("{", SAME_LINE);
    std::vector<md5Channel_t> channels(numChannels);
    for (md5Channel_t& channel : channels) {
        channel.name = std::string(tokens.Next(ANY_LINE).substr(0, 63));
        int parent = tokens.Int(SAME_LINE);
        if (parent >= numChannels)
            Md5Tokens::Drop("RE_RegisterAnimation: '%s' has channel '%s' with bad parent index %i while numBones is %i",
                            name, channel.name, parent, numChannels);
        channel.parentIndex = static_cast<int16_t>(std::max(parent, -1));
        channel.componentsBits = static_cast<uint8_t>(tokens.Int(SAME_LINE));
        int offset = tokens.Int(SAME_LINE);
        // The channel's values are consecutive, one per set bit. With 12 components, offset 10 and
        // two bits end exactly at 12 and pass, while three bits would need a thirteenth value.
        if (offset < 0 || offset + int64_t{PopCount(channel.componentsBits)} > numComponents)
            Md5Tokens::Refuse("RE_RegisterAnimation: '%s' has channel '%s' with values outside a frame", name,
                              channel.name);
        channel.componentsOffset = static_cast<uint32_t>(offset);
    }
    tokens.Expect("}", ANY_LINE);
    return channels;
}

// Creates the frames with their bounds and no components yet; ReadFrames fills those in. The list
// grows as bounds are read, so a frame count larger than the text supports does not allocate in
// advance.
std::vector<md5Frame_t> ReadBounds(Md5Tokens& tokens, int numFrames) {
    tokens.Expect("bounds", ANY_LINE);
    tokens.Expect("{", SAME_LINE);
    std::vector<md5Frame_t> frames;
    for (int i = 0; i < numFrames; i++) {
        Vec3 mins = tokens.Vector(ANY_LINE);
        frames.push_back({{mins, tokens.Vector(SAME_LINE)}, {}});
    }
    tokens.Expect("}", ANY_LINE);
    return frames;
}

// One origin and one rotation for each channel, in the order of the hierarchy, so ReadHierarchy
// has to have run.
void ReadBaseFrame(Md5Tokens& tokens, std::vector<md5Channel_t>& channels) {
    tokens.Expect("baseframe", ANY_LINE);
    tokens.Expect("{", SAME_LINE);
    for (md5Channel_t& channel : channels) {
        channel.baseOrigin = tokens.Vector(ANY_LINE);
        channel.baseQuat = CompleteQuat(tokens.Vector(SAME_LINE));
    }
    tokens.Expect("}", ANY_LINE);
}

void ReadFrames(Md5Tokens& tokens, md5Animation_t& animation, std::string_view name) {
    for (size_t i = 0; i < animation.frames.size(); i++) {
        // The refusal thrown here has a default failure, without a message formatted by this
        // parser.
        if (!Str::IsIEqual(tokens.Next(ANY_LINE), "frame"))
            throw Refusal{};
        // Frames have to be in order and numbered from 0. The number is compared as text, so "01"
        // is not accepted for frame 1.
        if (std::string_view number = tokens.Next(SAME_LINE); number != std::to_string(i))
            Md5Tokens::Refuse("RE_RegisterAnimation: expected '%i' found '%s' in model '%s'", i, number, name);
        tokens.Expect("{", SAME_LINE);
        std::vector<float>& components = animation.frames[i].components;
        components.resize(animation.numAnimatedComponents);
        // The values of a frame may be spread over lines in any way; only their number matters.
        for (float& value : components)
            value = tokens.Float(ANY_LINE);
        tokens.Expect("}", ANY_LINE);
    }
}

// Reads the whole animation text. The counts at the top are checked before the sections that
// allocate by them.
md5Animation_t ParseAnimation(Md5Tokens& tokens, std::string_view name) {
    // Skips the identifier, whose start R_LoadMD5Anim has already compared.
    tokens.Next(SAME_LINE);
    if (int version = tokens.Int(SAME_LINE); version != MD5_VERSION)
        Md5Tokens::Refuse("RE_RegisterAnimation: '%s' has wrong version (%i should be %i)", name, version, MD5_VERSION);
    tokens.Next(ANY_LINE);
    tokens.Next(ANY_LINE);

    md5Animation_t animation{};
    int numFrames = tokens.Count("numFrames");
    if (numFrames < 1)
        Md5Tokens::Refuse("model '%s' has animation with no frames", name);
    int numChannels = tokens.Count("numJoints");
    if (numChannels < 0 || numChannels > MAX_BONES)
        Md5Tokens::Refuse("RE_RegisterAnimation: '%s' has %i joints, not 0 to %i", name, numChannels, MAX_BONES);
    animation.frameRate = static_cast<int16_t>(tokens.Count("frameRate"));
    // Each value of a frame takes at least a digit and a blank.
    int numComponents = tokens.Count("numAnimatedComponents");
    // With 1000 characters left, at most 500 components are accepted. This limits what ReadFrames
    // allocates for a frame.
    if (numComponents < 0 || static_cast<size_t>(numComponents) > tokens.Remaining() / 2)
        Md5Tokens::Refuse("RE_RegisterAnimation: '%s' has %i animated components, more than it holds", name,
                          numComponents);
    animation.numAnimatedComponents = static_cast<uint32_t>(numComponents);

    // ReadHierarchy needs the component count to check offsets. ReadFrames loops over the frames
    // that ReadBounds made, so it would read nothing if it ran earlier.
    animation.channels = ReadHierarchy(tokens, numChannels, animation.numAnimatedComponents, name);
    animation.frames = ReadBounds(tokens, numFrames);
    ReadBaseFrame(tokens, animation.channels);
    ReadFrames(tokens, animation, name);
    return animation;
}

} // namespace

// Solves x² + y² + z² + w² = 1 for w: (0.6, 0, 0) leaves 0.64 and gives -0.8. Rounding in the text
// can make the rest slightly negative, and its root would be NaN, hence the 0. The negative root
// loses nothing, since a quaternion and its negation are the same rotation.
float CompleteQuatW(float x, float y, float z) {
    float t = 1 - (x * x + y * y + z * z);
    return t < 0 ? 0 : -std::sqrt(t);
}

Result<md5Model_t, ModelFailure> R_LoadMD5(std::string_view text, std::string_view modName) {
    Md5Tokens tokens(text, "R_LoadMD5", modName);
    try {
        return ParseMesh(tokens, modName);
    } catch (Refusal& refusal) {
        return std::move(refusal.failure);
    }
}

Result<md5Animation_t, ModelFailure> R_LoadMD5Anim(std::string_view text, std::string_view name) {
    // The comparison is case-sensitive and at the very first character, so leading blanks or
    // comments are refused before any token is read.
    if (!text.starts_with("MD5Version"))
        return ModelFailure::Warn("RE_RegisterAnimation: unknown fileid for '%s'", name);
    Md5Tokens tokens(text, "RE_RegisterAnimation", name);
    try {
        return ParseAnimation(tokens, name);
    } catch (Refusal& refusal) {
        return std::move(refusal.failure);
    }
}
