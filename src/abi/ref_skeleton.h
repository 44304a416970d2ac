#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "abi/ipc/serialize.h"
#include "common/geometry.h"

inline constexpr int MAX_BONES = 256;

/// Maps a point p to scale * rotate(rot, p) + trans. The programs receive bones in this layout too.
struct alignas(16) transform_t {
    Quat rot;
    Vec3 trans;
    float scale;
};
static_assert(sizeof(transform_t) == 32 && offsetof(transform_t, trans) == 16);

struct refBone_t {
    int16_t parentIndex; ///< Negative for a root.
    uint8_t padding[14];
    transform_t t;
};
static_assert(sizeof(refBone_t) == 48 && offsetof(refBone_t, t) == 16);

enum refSkeletonType_t : int32_t {
    SK_INVALID,  ///< No pose.
    SK_RELATIVE, ///< Each bone is relative to its parent.
    SK_ABSOLUTE, ///< Each bone is in model space.
};

/// The pose of a skeletal model. The bones past `numBones` are zero in one that starts so and is only assigned or read.
struct refSkeleton_t {
    /// Copies `other`, touching only the bones that either of the two uses.
    void Assign(const refSkeleton_t& other);

    refSkeletonType_t type;
    uint16_t numBones; ///< At most MAX_BONES.
    uint16_t padding;
    Bounds bounds;
    float scale; ///< Of the bones' translations.
    std::array<refBone_t, MAX_BONES> bones;
};
static_assert(sizeof(refSkeleton_t) == 12336 && offsetof(refSkeleton_t, bounds) == 8);
static_assert(offsetof(refSkeleton_t, scale) == 32 && offsetof(refSkeleton_t, bones) == 48);

/// Only the bones in use travel. More than MAX_BONES drop.
template <>
struct Util::SerializeTraits<refSkeleton_t> {
    static void Write(Writer& writer, const refSkeleton_t& skeleton);
    static refSkeleton_t Read(Reader& reader);

    /// Reads over an existing skeleton, at the cost of refSkeleton_t::Assign.
    static void ReadInto(Reader& reader, refSkeleton_t& skeleton);
};
