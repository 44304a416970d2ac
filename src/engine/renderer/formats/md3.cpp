/*
 * Turns the bytes of an MD3 file into a model with its frames, tags and surfaces. R_LoadMD3 checks
 * the file header, copies the frame and tag tables, then walks the surfaces one after another with
 * ReadSurface, since the place of a surface is known only from the end of the one before. Counts
 * and offsets come from the file, so Inside has to approve a range before ReadRecords copies it.
 * The first failure ends the load and is returned in place of the model.
 */
#include "engine/renderer/formats/md3.h"

#include <cmath>
#include <numbers>

#include "common/text.h"

namespace {

struct Md3Header {
    char ident[4];
    int32_t version;
    char name[64];
    int32_t flags;
    int32_t numFrames, numTags, numSurfaces, numSkins;
    int32_t ofsFrames, ofsTags, ofsSurfaces, ofsEnd;
};
// The record structs are filled straight from file bytes, so a padded or reordered field would
// shift the ones after it. The assertion catches a change of size, not a swap of equal fields.
static_assert(sizeof(Md3Header) == 108);

struct Md3Frame {
    Vec3 mins, maxs, localOrigin;
    float radius;
    char name[16];
};
static_assert(sizeof(Md3Frame) == 56);

struct Md3Tag {
    char name[64];
    Vec3 origin;
    Vec3 axis[3];
};
static_assert(sizeof(Md3Tag) == 112);

// Its offsets count from the start of this surface, unlike those of Md3Header, which count from
// the start of the file.
struct Md3SurfaceHeader {
    char ident[4];
    char name[64];
    int32_t flags;
    int32_t numFrames, numShaders, numVerts, numTriangles;
    int32_t ofsTriangles, ofsShaders, ofsSt, ofsXyzNormals, ofsEnd;
};
static_assert(sizeof(Md3SurfaceHeader) == 108);

struct Md3Shader {
    char name[64];
    int32_t index;
};

struct Md3Vertex {
    int16_t xyz[3];
    uint16_t normal;
};
static_assert(sizeof(Md3Vertex) == 8);

using Failed = ModelFailure;

/// Whether `count` records of `size` bytes at `offset` lie inside a file of `fileSize` bytes.
bool Inside(int64_t offset, int64_t count, int64_t size, size_t fileSize) {
    // Dividing the room that is left, instead of multiplying count by size, cannot overflow. In a
    // file of 1000 bytes, offset 900 leaves 100, so 8 records of 12 bytes fit and 9 do not. Zero
    // records at the very end are accepted.
    return offset >= 0 && count >= 0 && offset <= static_cast<int64_t>(fileSize) &&
           count <= (static_cast<int64_t>(fileSize) - offset) / size;
}

// Does not report a failed read, so callers establish the range with Inside first. Those that take
// element 0 rely on that.
template <PlainData T>
std::vector<T> ReadRecords(ByteSpan file, int64_t offset, int64_t count) {
    ByteReader reader(file);
    reader.Seek(offset);
    return reader.ReadArray<T>(count);
}

/// The surface name without a level-of-detail suffix: "Head_1" is "head", while "x_" stays.
std::string SurfaceName(const char (&field)[64]) {
    std::string name = Str::ToLower(Str::FromField(field).substr(0, 63));
    // One character after the underscore is cut, whatever it is: "body_l" becomes "body", but
    // "arm_10" stays whole because its underscore is third from the end.
    if (name.size() >= 3 && name[name.size() - 2] == '_')
        name.resize(name.size() - 2);
    return name;
}

/// The two bytes are angles in steps of 360/255 degrees: the high one around z, the low one from the z axis.
Vec3 DecodeNormal(uint16_t packed) {
    constexpr double STEP = 2 * std::numbers::pi / 255;
    auto a = static_cast<float>((packed >> 8) * STEP);
    auto b = static_cast<float>((packed & 0xFF) * STEP);
    // Spherical to Cartesian, which gives a unit vector up to rounding. A low byte of 0 gives (0,
    // 0, 1) whatever the high byte is.
    return {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
}

// Reads the surface whose header is at `start`. The limits on vertices and triangles come first,
// because they are drops while the other faults are warnings.
Result<mdvSurface_t, Failed> ReadSurface(ByteSpan file, int64_t start, int32_t numFrames, std::string_view modName) {
    if (!Inside(start, 1, sizeof(Md3SurfaceHeader), file.size()))
        return Failed::Warn("R_LoadMD3: %s has a surface outside the file", modName);
    auto header = ReadRecords<Md3SurfaceHeader>(file, start, 1)[0];

    if (header.numVerts > MD3_MAX_VERTS)
        return Failed::Drop("R_LoadMD3: %s has more than %i verts on a surface (%i)", modName, MD3_MAX_VERTS,
                            header.numVerts);
    if (int64_t{header.numTriangles} * 3 > MD3_MAX_TRIANGLES * 3)
        return Failed::Drop("R_LoadMD3: %s has more than %i triangles on a surface (%i)", modName, MD3_MAX_TRIANGLES,
                            header.numTriangles);
    // The vertex table is sized by the model's frame count, so a surface with another count would
    // be read with the wrong length.
    if (header.numFrames != numFrames)
        return Failed::Warn("R_LoadMD3: %s has a surface of %i frames in a model of %i", modName, header.numFrames,
                            numFrames);

    // Its data lies inside the surface, so that surfaces cannot share it and take more than the file holds.
    int64_t vertexCount = int64_t{numFrames} * header.numVerts;
    // A negative ofsEnd is raised to 0 before the cast to an unsigned type, where it could turn
    // into a huge end.
    size_t end = std::min(file.size(), static_cast<size_t>(start + std::max(header.ofsEnd, 0)));
    // Requiring ofsEnd to cover at least the header also makes R_LoadMD3 advance by 108 bytes or
    // more per surface, so a large surface count runs into the end of the file. Negative counts
    // are refused by Inside.
    if (header.ofsEnd < static_cast<int32_t>(sizeof(Md3SurfaceHeader)) ||
        !Inside(start + header.ofsTriangles, header.numTriangles, 12, end) ||
        !Inside(start + header.ofsShaders, 1, sizeof(Md3Shader), end) ||
        !Inside(start + header.ofsSt, header.numVerts, 8, end) ||
        !Inside(start + header.ofsXyzNormals, vertexCount, sizeof(Md3Vertex), end))
        return Failed::Warn("R_LoadMD3: %s has a surface whose data lies outside it", modName);

    auto shader = ReadRecords<Md3Shader>(file, start + header.ofsShaders, 1)[0];
    // The name is converted below as a C string, which would read past the array if it held no
    // zero byte.
    if (!std::memchr(shader.name, 0, sizeof(shader.name)))
        return Failed::Warn("R_LoadMD3: %s has a material name without an end", modName);

    mdvSurface_t surface{.name = SurfaceName(header.name), .shaderName = shader.name, .numVerts = header.numVerts};
    surface.triangles = ReadRecords<modelTriangle_t>(file, start + header.ofsTriangles, header.numTriangles);
    // Checked once here, so that users of the model can index the vertices of a frame without a
    // test.
    for (const modelTriangle_t& triangle : surface.triangles) {
        for (int32_t index : triangle) {
            if (index < 0 || index >= header.numVerts)
                return Failed::Warn("R_LoadMD3: %s has a triangle with the vertex %i of %i", modName, index,
                                    header.numVerts);
        }
    }

    surface.verts.reserve(vertexCount);
    surface.normals.reserve(vertexCount);
    // Positions are fixed-point numbers in 1/64 of a unit: 96 is 1.5, and the 16 bits reach from
    // -512 to just under 512.
    for (const Md3Vertex& vertex : ReadRecords<Md3Vertex>(file, start + header.ofsXyzNormals, vertexCount)) {
        surface.verts.push_back(Vec3(static_cast<float>(vertex.xyz[0] / 64.0), static_cast<float>(vertex.xyz[1] / 64.0),
                                     static_cast<float>(vertex.xyz[2] / 64.0)));
        surface.normals.push_back(DecodeNormal(vertex.normal));
    }
    surface.st = ReadRecords<Vec2>(file, start + header.ofsSt, header.numVerts);
    return surface;
}

} // namespace

// Goes by the version alone: the ident is not looked at, and ofsEnd is returned as stored, without
// comparing it with the size of `file`.
int32_t Md3DataSize(ByteSpan file) {
    auto header = ByteReader(file).Read<Md3Header>();
    return header.version == MD3_VERSION ? header.ofsEnd : 0;
}

Result<mdvModel_t, ModelFailure> R_LoadMD3(ByteSpan file, std::string_view modName) {
    ByteReader reader(file);
    auto header = reader.Read<Md3Header>();
    if (!reader.Ok())
        return Failed::Warn("R_LoadMD3: %s is too short for its header", modName);
    if (header.version != MD3_VERSION)
        return Failed::Warn("R_LoadMD3: %s has wrong version (%i should be %i)", modName, header.version, MD3_VERSION);
    // At least one frame is needed below, where the tag names are taken from the first one.
    if (header.numFrames < 1)
        return Failed::Warn("R_LoadMD3: %s has no frames", modName);

    // Widened before multiplying, since the product of two 32-bit counts may not fit in 32 bits.
    // As numFrames is positive, a negative numTags gives a negative product, which Inside refuses.
    int64_t tagCount = int64_t{header.numFrames} * header.numTags;
    if (header.numSurfaces < 0 || !Inside(header.ofsFrames, header.numFrames, sizeof(Md3Frame), file.size()) ||
        !Inside(header.ofsTags, tagCount, sizeof(Md3Tag), file.size()))
        return Failed::Warn("R_LoadMD3: %s has frames or tags outside the file", modName);

    mdvModel_t model{.numTags = header.numTags};
    for (const Md3Frame& frame : ReadRecords<Md3Frame>(file, header.ofsFrames, header.numFrames))
        model.frames.push_back({{frame.mins, frame.maxs}, frame.localOrigin, frame.radius});

    std::vector<Md3Tag> tags = ReadRecords<Md3Tag>(file, header.ofsTags, tagCount);
    for (const Md3Tag& tag : tags)
        model.tags.push_back({tag.origin, Axis(tag.axis[0], tag.axis[1], tag.axis[2])});
    // The tags are stored frame after frame, so the first numTags records are those of frame 0.
    for (int32_t i = 0; i < header.numTags; i++)
        model.tagNames.emplace_back(Str::FromField(tags[i].name).substr(0, 63));

    int64_t start = header.ofsSurfaces;
    for (int32_t i = 0; i < header.numSurfaces; i++) {
        auto surface = ReadSurface(file, start, header.numFrames, modName);
        if (!surface)
            return surface.Error();
        model.surfaces.push_back(std::move(*surface));
        // ofsEnd is relative to this surface, so adding it leads to the next header. ReadSurface
        // has already found this header to be inside the file.
        start += ReadRecords<Md3SurfaceHeader>(file, start, 1)[0].ofsEnd;
    }
    return model;
}
