#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abi/ref_skeleton.h"
#include "common/bytes.h"
#include "common/result.h"
#include "engine/renderer/formats/md3.h"
#include "engine/renderer/formats/model_failure.h"

inline constexpr uint32_t IQM_VERSION = 2;
inline constexpr uint32_t IQM_MAX_FILE_SIZE = 16 * 1024 * 1024;
inline constexpr size_t IQM_HEADER_SIZE = 124;
/// Frames cost nothing in a file whose poses are constant, but each takes a transform of every joint once read.
inline constexpr uint64_t IQM_MAX_POSES = uint64_t{1} << 21;

/// One animation of a model, pointing into the model's own arrays.
struct IQAnim_t {
    int32_t num_frames; ///< At least 1.
    int32_t num_joints; ///< The model's; every frame holds a pose for each.
    int32_t framerate;
    int32_t flags; ///< Bit 0: it loops.
    std::span<const int32_t> jointParents;
    std::span<const transform_t> poses; ///< Of its frames, parent-relative, num_joints a frame.
    std::span<const Bounds> bounds;     ///< One a frame, or none.
    Bounds modelBounds;                 ///< Of the model's positions, for an animation without bounds.
    std::string name;
    const std::vector<std::string>* jointNames; ///< The model's: the same list for every animation of a file.
};

/// A mesh: a range of the model's vertices and one of its triangles.
struct srfIQModel_t {
    std::string name; ///< Empty when it has none.
    std::string material;
    int32_t first_vertex, num_vertexes, first_triangle, num_triangles;
};

/// A skeletal model with its animations. It stays where it is made, as its animations point into it.
struct IQModel_t {
    IQModel_t() = default;
    IQModel_t(const IQModel_t&) = delete;
    IQModel_t& operator=(const IQModel_t&) = delete;

    int32_t num_vertexes = 0, num_triangles = 0, num_frames = 0, num_joints = 0;
    std::vector<srfIQModel_t> surfaces;
    std::vector<IQAnim_t> anims;
    Bounds bounds{Vec3(99999), Vec3(-99999)}; ///< Of the positions, in model units.
    /// The largest coordinate of the bounds, by which positions are divided; 0 without positions.
    float internalScale = 0;

    // One entry a vertex in each, zero where the file has no such array.
    std::vector<Vec3> positions, normals, tangents, bitangents;
    std::vector<Vec2> texcoords;
    /// Below num_joints under a weight that is not 0, and all 0 in a model without joints.
    std::vector<std::array<uint8_t, 4>> blendIndexes;
    /// The first is 255 less the others, so that they add up to 255 modulo 256.
    std::vector<std::array<uint8_t, 4>> blendWeights;
    std::vector<std::array<uint8_t, 4>> colors;
    /// Indexes of the model's vertexes.
    std::vector<modelTriangle_t> triangles;

    /// At most MAX_BONES. Each parent comes before its child, or is -1.
    std::vector<int32_t> jointParents;
    std::vector<transform_t> joints; ///< The bind pose, in model space.
    std::vector<std::string> jointNames;

    std::vector<transform_t> poses; ///< num_frames x num_joints.
    std::vector<Bounds> frameBounds;
};

/// Reads an IQM file, checking all of it before it builds anything. Every refusal is a warning; one after a triangle
/// that names a missing vertex has no words.
Result<std::unique_ptr<IQModel_t>, ModelFailure> R_LoadIQModel(ByteSpan file, std::string_view modName);
