/*
 * Turns the bytes of an IQM file into an IQModel_t in two passes. The Check functions first hold
 * the header's offsets, counts and indexes against the file size and each other, then the Build
 * functions copy the records into the model. The order counts: CheckHeader comes first, since
 * later range checks rely on filesize, and BuildAnimations last, since animations point into
 * arrays that must not move afterwards. Some rules, such as parents standing before their
 * children, are tested while building. A failure in either pass throws a Refusal, which
 * R_LoadIQModel catches and returns.
 */
#include "engine/renderer/formats/iqm.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/renderer/formats/quaternion.h"

namespace {

// Read straight from the front of the file, so the order and width of the fields are the file
// layout: 16 bytes of magic and 27 words of 4 bytes make 124.
struct IqmHeader {
    char magic[16];
    uint32_t version, filesize, flags;
    uint32_t num_text, ofs_text;
    uint32_t num_meshes, ofs_meshes;
    uint32_t num_vertexarrays, num_vertexes, ofs_vertexarrays;
    uint32_t num_triangles, ofs_triangles, ofs_adjacency;
    uint32_t num_joints, ofs_joints;
    uint32_t num_poses, ofs_poses;
    uint32_t num_anims, ofs_anims;
    uint32_t num_frames, num_framechannels, ofs_frames, ofs_bounds;
    uint32_t num_comment, ofs_comment, num_extensions, ofs_extensions;
};
static_assert(sizeof(IqmHeader) == IQM_HEADER_SIZE);

struct IqmMesh {
    uint32_t name, material, first_vertex, num_vertexes, first_triangle, num_triangles;
};
struct IqmJoint {
    uint32_t name;
    int32_t parent;
    Vec3 translate;
    float rotate[4];
    Vec3 scale;
};
static_assert(sizeof(IqmJoint) == 48);
// How a joint's ten channels are packed. A channel is its channeloffset plus, when its mask bit is
// set, a uint16 of the frame times its channelscale. Channels 0 to 2 are the translation, 3 to 6
// the rotation as x, y, z, w, and 7 to 9 the scale.
struct IqmPose {
    int32_t parent;
    uint32_t mask;
    float channeloffset[10];
    float channelscale[10];
};
static_assert(sizeof(IqmPose) == 88);
struct IqmAnim {
    uint32_t name, first_frame, num_frames;
    float framerate;
    uint32_t flags;
};
struct IqmVertexArray {
    uint32_t type, flags, format, size, offset;
};
struct IqmBounds {
    Vec3 bbmin, bbmax;
    float xyradius, radius;
};
static_assert(sizeof(IqmBounds) == 32);

// These numbers are stored in the file, counted from 0, so their order must stay.
enum : uint32_t { IQM_POSITION, IQM_TEXCOORD, IQM_NORMAL, IQM_TANGENT, IQM_BLENDINDEXES, IQM_BLENDWEIGHTS, IQM_COLOR };
// Stored in the file as well. CheckVertexArrays also relies on the order: of the formats it lets
// through, those from IQM_INT up take 4 bytes and those below take 1.
enum : uint32_t { IQM_BYTE, IQM_UBYTE, IQM_SHORT, IQM_USHORT, IQM_INT, IQM_UINT, IQM_HALF, IQM_FLOAT };

constexpr uint32_t CHANNELS = 10;

/// Gives up with a warning.
struct Refusal {
    ModelFailure failure;
};

// Throws, so that a check deep in a loop or helper ends the whole load. Call it beneath the try in
// R_LoadIQModel, where a Refusal is caught.
template <typename... Args>
[[noreturn]] void Refuse(std::string_view format, const Args&... args) {
    throw Refusal{ModelFailure::Warn(format, args...)};
}

/// What has been checked so far, and where.
class IqmFile {
public:
    IqmFile(ByteSpan file, std::string_view name) : file_(file), name_(name) {
        // Read before the size is tested; CheckHeader looks at the size before it relies on any
        // field.
        header_ = ByteReader(file).Read<IqmHeader>();
    }

    const IqmHeader& Header() const { return header_; }
    std::string_view Name() const { return name_; }

    /// The section's records, which are known to lie inside the file.
    template <PlainData T>
    std::vector<T> Records(uint32_t offset, uint64_t count) const {
        ByteReader reader(file_);
        reader.Seek(offset);
        return reader.ReadArray<T>(count);
    }

    /// Refuses a section that does not lie inside the file. The sizes of the header count as int32, as it was
    /// written for, but the sum is taken whole.
    void CheckRange(uint32_t offset, uint64_t count, uint64_t elementSize, std::string_view section) const {
        auto signedCount = static_cast<int64_t>(count);
        auto signedOffset = static_cast<int32_t>(offset);
        // The count has 64 bits because callers pass products. One that fits 32 bits but has the
        // top bit set is reported as negative; a larger one goes on to the size test below.
        if (count <= UINT32_MAX && static_cast<int32_t>(count) < 0)
            Refuse("R_LoadIQM: %s has a negative count in the %s section (%d).", name_, section,
                   static_cast<int32_t>(count));
        if (signedOffset < 0)
            Refuse("R_LoadIQM: %s has a negative offset to the %s section (%d).", name_, section, signedOffset);
        // Keeps the subtraction below from wrapping. An offset equal to filesize passes, but
        // leaves room for nothing but a count of 0.
        if (offset > header_.filesize)
            Refuse("R_LoadIQM: %s has an offset behind the end of file to the %s section (%d).", name_, section,
                   signedOffset);
        // Dividing the room that is left avoids a product that could overflow. With filesize 1000,
        // offset 900 and records of 12 bytes, 100 / 12 leaves room for 8, so a count of 9 is
        // refused.
        if (count > (header_.filesize - offset) / elementSize)
            Refuse("R_LoadIQM: %s has the section %s exceeding the end of file (%d).", name_, section,
                   signedOffset + signedCount * static_cast<int64_t>(elementSize));
    }

    /// The name at that offset of the text block, which must end there.
    std::string Text(uint32_t offset) const {
        std::string_view text = AsText(file_.subspan(header_.ofs_text, header_.num_text));
        // An offset at or past the end skips the search and is refused just like a text without
        // its closing zero byte.
        size_t end = offset < text.size() ? text.find('\0', offset) : text.npos;
        if (end == text.npos)
            Refuse("R_LoadIQM: file %s names a text outside its text block.", name_);
        return std::string(text.substr(offset, end - offset));
    }

private:
    // The caller's bytes and name are viewed, not copied, so they must outlive this object.
    ByteSpan file_;
    std::string_view name_;
    IqmHeader header_;
};

/// A scale that the renderer can draw: not negative, and the same on every axis to within less than 1.
bool UsableScale(float x, float y, float z) {
    // NaN fails, as comparing it gives false. Callers keep the x scale for all three axes, so the
    // others must be close: 1, 1.5, 1.2 passes, while 1, 2, 1 does not.
    return x >= 0 && std::trunc(x - y) == 0 && std::trunc(y - z) == 0;
}

void CheckHeader(ByteSpan bytes, const IqmFile& file) {
    const IqmHeader& header = file.Header();
    if (bytes.size() < IQM_HEADER_SIZE)
        Refuse("R_LoadIQModel: file size of %s is too small.", file.Name());
    // The 16 bytes include the zero byte that ends the 15 letters.
    if (std::memcmp(header.magic, "INTERQUAKEMODEL", 16) != 0)
        Refuse("R_LoadIQModel: file %s doesn't contain an IQM header.", file.Name());
    if (header.version != IQM_VERSION)
        Refuse("R_LoadIQM: %s is a unsupported IQM version (%d), only version %d is supported.", file.Name(),
               static_cast<int32_t>(header.version), IQM_VERSION);
    // CheckRange measures against filesize, which may be less than the bytes given but not more,
    // so a section inside it is inside the bytes too.
    if (header.filesize > bytes.size() || header.filesize > IQM_MAX_FILE_SIZE)
        Refuse("R_LoadIQM: %s has an invalid file size %d.", file.Name(), static_cast<int32_t>(header.filesize));
    file.CheckRange(header.ofs_text, header.num_text, 1, "text");
    // Vertexes take memory whether the file gives them arrays or not.
    if (header.num_vertexes > header.filesize / sizeof(Vec3))
        Refuse("R_LoadIQM: file %s has more vertexes than it can hold (%d).", file.Name(),
               int64_t{header.num_vertexes});
}

bool IsFormat(const IqmVertexArray& array, uint32_t format, uint32_t size) {
    return array.format == format && array.size == size;
}

void CheckVertexArrays(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    file.CheckRange(header.ofs_vertexarrays, header.num_vertexarrays, sizeof(IqmVertexArray), "vertexarray");
    for (const IqmVertexArray& array : file.Records<IqmVertexArray>(header.ofs_vertexarrays, header.num_vertexarrays)) {
        if (array.size < 1 || array.size > 4)
            Refuse("R_LoadIQM: %s contains an invalid vertexarray size.", file.Name());
        if (array.format > IQM_FLOAT || array.format == IQM_SHORT || array.format == IQM_USHORT ||
            array.format == IQM_HALF)
            Refuse("R_LoadIQM: file %s uses an unsupported vertex format.", file.Name());
        uint64_t elementSize = array.format >= IQM_INT ? 4 : 1;
        // Counts single components: 3 floats for 1000 vertexes are 3000 elements of 4 bytes. The
        // product is taken in 64 bits so that it cannot wrap.
        file.CheckRange(array.offset, uint64_t{array.size} * header.num_vertexes, elementSize, "vertexarray");

        // BuildVertexes copies these arrays straight into fixed element types, so a known type
        // must have exactly the layout expected there. Other types are range-checked and then
        // passed over.
        bool usable = true;
        switch (array.type) {
        case IQM_POSITION:
        case IQM_NORMAL: usable = IsFormat(array, IQM_FLOAT, 3); break;
        case IQM_TEXCOORD: usable = IsFormat(array, IQM_FLOAT, 2); break;
        case IQM_TANGENT: usable = IsFormat(array, IQM_FLOAT, 4); break;
        case IQM_BLENDINDEXES:
        case IQM_BLENDWEIGHTS:
        case IQM_COLOR: usable = IsFormat(array, IQM_UBYTE, 4); break;
        default: break;
        }
        if (!usable)
            Refuse("R_LoadIQM: file %s uses an unsupported vertex format.", file.Name());
    }
}

void CheckTriangles(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    file.CheckRange(header.ofs_triangles, header.num_triangles, 12, "triangle");
    for (const auto& triangle : file.Records<std::array<uint32_t, 3>>(header.ofs_triangles, header.num_triangles)) {
        for (uint32_t index : triangle) {
            // Indexes count from 0, so num_vertexes itself is already too high. Build copies the
            // triangles unchanged and relies on this test.
            if (index >= header.num_vertexes)
                throw Refusal{};
        }
    }
}

void CheckMeshes(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    file.CheckRange(header.ofs_meshes, header.num_meshes, sizeof(IqmMesh), "mesh");
    for (const IqmMesh& mesh : file.Records<IqmMesh>(header.ofs_meshes, header.num_meshes)) {
        // The sums are taken in 64 bits: 10 + 4294967295 would wrap to 9 and pass. A start at the
        // very end is refused even for an empty mesh. The names need only begin inside the text
        // block here; Text finds out during Build whether they end there.
        if (mesh.first_vertex >= header.num_vertexes ||
            uint64_t{mesh.first_vertex} + mesh.num_vertexes > header.num_vertexes ||
            mesh.first_triangle >= header.num_triangles ||
            uint64_t{mesh.first_triangle} + mesh.num_triangles > header.num_triangles || mesh.name >= header.num_text ||
            mesh.material >= header.num_text)
            Refuse("R_LoadIQM: file %s contains an invalid mesh.", file.Name());
    }
}

void CheckJoints(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    if (header.num_joints == 0)
        return;
    // The skeleton of an entity holds no more, nor does the back end's table of bones.
    if (header.num_joints > MAX_BONES)
        Refuse("R_LoadIQM: file %s has more than %d joints (%d).", file.Name(), MAX_BONES,
               static_cast<int64_t>(header.num_joints));
    file.CheckRange(header.ofs_joints, header.num_joints, sizeof(IqmJoint), "joint");
    for (const IqmJoint& joint : file.Records<IqmJoint>(header.ofs_joints, header.num_joints)) {
        // A parent of -1 marks a root. Whether the parent comes before its child is tested in
        // BuildJoints.
        if (joint.parent < -1 || joint.parent >= static_cast<int32_t>(header.num_joints) ||
            joint.name >= header.num_text)
            Refuse("R_LoadIQM: file %s contains an invalid joint.", file.Name());
        if (!UsableScale(joint.scale.x, joint.scale.y, joint.scale.z))
            Refuse("R_LoadIQM: file %s contains an invalid scale: %f %f %f", file.Name(), joint.scale.x, joint.scale.y,
                   joint.scale.z);
    }
}

/// The uint16 values that one frame of the poses takes.
uint64_t FrameChannels(const IqmFile& file) {
    uint64_t count = 0;
    // Bits above the ten channels are dropped, as BuildPoses does not look at them and both must
    // agree on the number of values. A mask of 0x407 counts 3, without bit 10.
    for (const IqmPose& pose : file.Records<IqmPose>(file.Header().ofs_poses, file.Header().num_poses))
        count += std::popcount(pose.mask & ((1u << CHANNELS) - 1));
    return count;
}

/// Poses, animations and their frames. Frames need a pose for every joint, and animations frames of their own.
void CheckAnimations(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    if (header.ofs_poses != 0)
        file.CheckRange(header.ofs_poses, header.num_poses, sizeof(IqmPose), "pose");
    if (header.ofs_bounds != 0)
        file.CheckRange(header.ofs_bounds, header.num_frames, sizeof(IqmBounds), "bounds");
    if (header.ofs_anims != 0)
        file.CheckRange(header.ofs_anims, header.num_anims, sizeof(IqmAnim), "animation");
    if (header.num_frames == 0 && (header.ofs_anims == 0 || header.num_anims == 0))
        return;
    // The product limits the transforms that BuildPoses makes: 100 poses allow 2097152 / 100 =
    // 20971 frames. The first test is for a file without poses, whose product is 0 however many
    // frames it claims.
    if (header.num_frames > IQM_MAX_FILE_SIZE || uint64_t{header.num_frames} * header.num_poses > IQM_MAX_POSES)
        Refuse("R_LoadIQM: file %s has too many frames (%d).", file.Name(), int64_t{header.num_frames});

    if (header.num_poses != header.num_joints || (header.num_poses != 0 && header.ofs_poses == 0))
        Refuse("R_LoadIQM: file %s has %d poses for %d joints.", file.Name(), int64_t{header.num_poses},
               int64_t{header.num_joints});
    // FrameChannels reads the pose table, so the tests above must come first. With at most 10
    // values for each of 2097152 poses, the product cannot overflow.
    file.CheckRange(header.ofs_frames, FrameChannels(file) * header.num_frames, 2, "frame");
    if (header.ofs_anims == 0)
        return;
    for (const IqmAnim& anim : file.Records<IqmAnim>(header.ofs_anims, header.num_anims)) {
        // Called for its refusal alone; BuildAnimations reads the string again.
        file.Text(anim.name);
        if (uint64_t{anim.first_frame} + anim.num_frames > header.num_frames)
            Refuse("R_LoadIQM: file %s has an animation beyond its frames.", file.Name());
    }
}

void BuildJoints(const IqmFile& file, IQModel_t& model) {
    const IqmHeader& header = file.Header();
    int32_t j = 0;
    for (const IqmJoint& joint : file.Records<IqmJoint>(header.ofs_joints, header.num_joints)) {
        // The child is built on its parent's transform below, so that must already be in
        // model.joints. This also rules out cycles and a joint that is its own parent.
        if (joint.parent >= j)
            Refuse("R_LoadIQModel: file %s contains an invalid parent joint number.", file.Name());
        // The file stores the rotation as x, y, z, w, while the Quat here is given w first. The x
        // scale stands for all three axes.
        transform_t t{Quat(joint.rotate[3], joint.rotate[0], joint.rotate[1], joint.rotate[2]), joint.translate,
                      joint.scale.x};
        if (joint.parent >= 0) {
            const transform_t& p = model.joints[joint.parent];
            // Takes the joint from its parent's space to model space. Under an unrotated parent at
            // (0, 0, 10) with scale 2, a joint at (1, 0, 0) lands at (2, 0, 10). The parent is in
            // model space already, so one step is enough at any depth.
            t = {QuatMultiply(p.rot, t.rot), p.trans + p.scale * QuatTransformVector(p.rot, t.trans),
                 p.scale * t.scale};
        }
        model.joints.push_back(t);
        model.jointParents.push_back(joint.parent);
        model.jointNames.push_back(file.Text(joint.name));
        j++;
    }
}

void BuildPoses(const IqmFile& file, IQModel_t& model) {
    const IqmHeader& header = file.Header();
    std::vector<IqmPose> poses = file.Records<IqmPose>(header.ofs_poses, header.num_poses);
    // The values lie packed by frame, then joint, then channel, with nothing stored for a constant
    // channel. The loops below must keep that order, as a single iterator runs through all of
    // them.
    std::vector<uint16_t> values = file.Records<uint16_t>(header.ofs_frames, FrameChannels(file) * header.num_frames);
    auto value = values.begin();
    model.poses.reserve(uint64_t{header.num_frames} * poses.size());
    for (uint32_t frame = 0; frame < header.num_frames; frame++) {
        for (const IqmPose& pose : poses) {
            float channel[CHANNELS];
            for (uint32_t c = 0; c < CHANNELS; c++) {
                // With offset 1, scale 0.5 and a stored 4, the channel is 1 + 4 * 0.5 = 3. Without
                // its mask bit it keeps the offset and leaves the iterator where it is.
                channel[c] = pose.channeloffset[c];
                if (pose.mask & (1u << c))
                    channel[c] += *value++ * pose.channelscale[c];
            }
            if (!UsableScale(channel[7], channel[8], channel[9]))
                Refuse("R_LoadIQM: file %s contains an invalid scale.", file.Name());
            // Stays relative to the parent, unlike the transforms in model.joints.
            model.poses.push_back({Quat(channel[6], channel[3], channel[4], channel[5]),
                                   Vec3(channel[0], channel[1], channel[2]), channel[7]});
        }
    }
}

template <typename T>
void CopyArray(const IqmFile& file, const IqmVertexArray& array, std::vector<T>& to) {
    // The vector's size is the count to read, so it must already have one element a vertex. A
    // second array of the same type replaces the first.
    to = file.Records<T>(array.offset, to.size());
}

void BuildVertexes(const IqmFile& file, IQModel_t& model) {
    const IqmHeader& header = file.Header();
    size_t count = header.num_vertexes;
    model.positions.resize(count);
    model.normals.resize(count);
    model.tangents.resize(count);
    model.bitangents.resize(count);
    model.texcoords.resize(count);
    model.blendIndexes.resize(count);
    // Without a weight array, each vertex hangs fully on its first blend index.
    model.blendWeights.assign(count, {255, 0, 0, 0});
    model.colors.resize(count);
    std::vector<Vec4> tangents;

    for (const IqmVertexArray& array : file.Records<IqmVertexArray>(header.ofs_vertexarrays, header.num_vertexarrays)) {
        switch (array.type) {
        case IQM_POSITION: CopyArray(file, array, model.positions); break;
        case IQM_TEXCOORD: CopyArray(file, array, model.texcoords); break;
        case IQM_NORMAL: CopyArray(file, array, model.normals); break;
        // Set aside with its fourth component, which the model does not keep but the bitangents
        // need.
        case IQM_TANGENT: tangents = file.Records<Vec4>(array.offset, count); break;
        case IQM_BLENDINDEXES: CopyArray(file, array, model.blendIndexes); break;
        case IQM_COLOR: CopyArray(file, array, model.colors); break;
        case IQM_BLENDWEIGHTS:
            CopyArray(file, array, model.blendWeights);
            // The first weight in the file is overwritten. Others of 100, 50 and 5 leave 100;
            // others that add up to 300 give -45, stored as 211.
            for (auto& weights : model.blendWeights)
                weights[0] = static_cast<uint8_t>(255 - weights[1] - weights[2] - weights[3]);
            break;
        default: break;
        }
    }

    // The bitangents need the normals, wherever their array stands in the file.
    for (size_t i = 0; i < tangents.size(); i++) {
        model.tangents[i] = Vec3(tangents[i]);
        // A w of -1 turns the bitangent round. Without a tangent array the loop does not run, and
        // both vectors stay zero.
        model.bitangents[i] = glm::cross(model.normals[i], model.tangents[i]) * tangents[i].w;
    }

    // Must come before the division below, or the bounds would lose the model's units.
    for (Vec3 position : model.positions)
        model.bounds.Add(position);
    Vec3 extent = glm::max(glm::abs(model.bounds.mins), glm::abs(model.bounds.maxs));
    // Without vertexes the bounds keep their inverted start values, whose extent would be 99999,
    // hence the explicit 0. Bounds from (-8, -2, 0) to (4, 6, 5) give 8, and an x of 4 becomes
    // 0.5.
    model.internalScale = count == 0 ? 0 : std::max({extent.x, extent.y, extent.z});
    // The scale is also 0 when all positions lie at the origin, and then nothing may be divided by
    // it.
    if (model.internalScale > 0) {
        for (Vec3& position : model.positions)
            position /= model.internalScale;
    }
}

/// Bones that the skinning would look for in vain. Without joints every vertex sits on the identity bone.
void CheckBlendIndexes(const IqmFile& file, IQModel_t& model) {
    // Has to follow BuildVertexes, which settles the first weight. An index under a weight of 0 is
    // left alone even beyond the joints: with 4 joints, an index of 9 passes there.
    for (size_t i = 0; i < model.blendIndexes.size(); i++) {
        for (int k = 0; k < 4; k++) {
            if (model.num_joints == 0)
                model.blendIndexes[i][k] = 0;
            else if (model.blendWeights[i][k] != 0 && model.blendIndexes[i][k] >= model.num_joints)
                Refuse("R_LoadIQM: file %s has a vertex on the joint %d of %d.", file.Name(), model.blendIndexes[i][k],
                       model.num_joints);
        }
    }
}

int32_t TruncatedRate(float rate) {
    // Converting NaN or a float outside the int32 range is undefined. The negated test sends NaN
    // to 0 as well. INT32_MAX becomes 2147483648 as a float, so the comparison must be strict. A
    // rate of 29.97 gives 29.
    if (!(rate > static_cast<float>(INT32_MIN) && rate < static_cast<float>(INT32_MAX)))
        return 0;
    return static_cast<int32_t>(rate);
}

void BuildAnimations(const IqmFile& file, IQModel_t& model) {
    const IqmHeader& header = file.Header();
    if (header.ofs_anims == 0)
        return;
    for (const IqmAnim& anim : file.Records<IqmAnim>(header.ofs_anims, header.num_anims)) {
        // CheckAnimations lets an empty animation through, so the promise of at least one frame is
        // kept here.
        if (anim.num_frames == 0)
            Refuse("file %s has animation with no frames", file.Name());
        std::span<const transform_t> poses(model.poses);
        std::span<const Bounds> bounds(model.frameBounds);
        size_t joints = model.jointParents.size();
        // A frame holds one transform a joint: with 30 joints, 10 frames from frame 20 on are 300
        // transforms starting at 600. CheckAnimations has made sure that the range ends within the
        // model's frames.
        model.anims.push_back({
            .num_frames = static_cast<int32_t>(anim.num_frames),
            .num_joints = model.num_joints,
            .framerate = TruncatedRate(anim.framerate),
            .flags = static_cast<int32_t>(anim.flags),
            .jointParents = model.jointParents,
            .poses = poses.subspan(anim.first_frame * joints, anim.num_frames * joints),
            .bounds = bounds.empty() ? bounds : bounds.subspan(anim.first_frame, anim.num_frames),
            .modelBounds = model.bounds,
            .name = file.Text(anim.name),
            .jointNames = &model.jointNames,
        });
    }
}

std::unique_ptr<IQModel_t> Build(const IqmFile& file) {
    const IqmHeader& header = file.Header();
    // On the heap from the start, because the animations point into the model and it must not move
    // on its way out. A Refusal while building frees the unfinished model.
    auto model = std::make_unique<IQModel_t>();
    model->num_vertexes = static_cast<int32_t>(header.num_vertexes);
    model->num_triangles = static_cast<int32_t>(header.num_triangles);
    model->num_frames = static_cast<int32_t>(header.num_frames);
    model->num_joints = static_cast<int32_t>(header.num_joints);

    BuildJoints(file, *model);
    BuildPoses(file, *model);
    BuildVertexes(file, *model);
    CheckBlendIndexes(file, *model);
    model->triangles = file.Records<modelTriangle_t>(header.ofs_triangles, header.num_triangles);
    for (const IqmMesh& mesh : file.Records<IqmMesh>(header.ofs_meshes, header.num_meshes)) {
        // A name offset of 0 stands for no name, but the material is looked up in any case.
        model->surfaces.push_back({mesh.name == 0 ? std::string() : file.Text(mesh.name), file.Text(mesh.material),
                                   static_cast<int32_t>(mesh.first_vertex), static_cast<int32_t>(mesh.num_vertexes),
                                   static_cast<int32_t>(mesh.first_triangle),
                                   static_cast<int32_t>(mesh.num_triangles)});
    }
    // Without bounds in the file, frameBounds stays empty and the animations get an empty span.
    if (header.ofs_bounds != 0) {
        for (const IqmBounds& bounds : file.Records<IqmBounds>(header.ofs_bounds, header.num_frames))
            model->frameBounds.push_back({bounds.bbmin, bounds.bbmax});
    }
    // Comes last, as it takes views of the poses, frame bounds and joints, which must not grow
    // after this.
    BuildAnimations(file, *model);
    return model;
}

} // namespace

Result<std::unique_ptr<IQModel_t>, ModelFailure> R_LoadIQModel(ByteSpan bytes, std::string_view modName) {
    IqmFile file(bytes, modName);
    try {
        CheckHeader(bytes, file);
        CheckVertexArrays(file);
        CheckTriangles(file);
        CheckMeshes(file);
        CheckJoints(file);
        CheckAnimations(file);
        return Build(file);
    } catch (Refusal& refusal) {
        return std::move(refusal.failure);
    }
}
