#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/geometry.h"
#include "common/result.h"
#include "engine/renderer/formats/model_failure.h"

inline constexpr int32_t MD3_VERSION = 15;
inline constexpr int32_t MD3_MAX_VERTS = 10000;
inline constexpr int32_t MD3_MAX_TRIANGLES = 20000;

struct mdvFrame_t {
    Bounds bounds;
    Vec3 localOrigin;
    float radius;
};

struct mdvTag_t {
    Vec3 origin;
    /// Column i is the tag's i-th axis vector, as the file gives it.
    Axis axis;
};

/// Three vertex indexes, each below the surface's vertex count.
using modelTriangle_t = std::array<int32_t, 3>;

struct mdvSurface_t {
    /// Lower case, without a level-of-detail suffix such as "_1".
    std::string name;
    /// Of the first shader record.
    std::string shaderName;
    int32_t numVerts = 0;
    /// In model units, frame after frame: numFrames x numVerts of each.
    std::vector<Vec3> verts;
    std::vector<Vec3> normals;
    std::vector<Vec2> st;
    std::vector<modelTriangle_t> triangles;
};

/// One level of detail of a vertex-animated model. Every surface holds the model's number of frames.
struct mdvModel_t {
    std::vector<mdvFrame_t> frames;
    int32_t numTags = 0;
    /// Frame after frame, numTags of them each.
    std::vector<mdvTag_t> tags;
    /// Those of frame 0, at most 63 characters each.
    std::vector<std::string> tagNames;
    std::vector<mdvSurface_t> surfaces;
};

/// The size that the header of an MD3 file of version 15 gives for it, else 0.
int32_t Md3DataSize(ByteSpan file);

/// Reads an MD3 file whose ident has been checked. `modName` names it in the messages. A surface above the vertex or
/// triangle limits is a drop; every other fault, inside the file or pointing outside it, is a warning.
Result<mdvModel_t, ModelFailure> R_LoadMD3(ByteSpan file, std::string_view modName);
