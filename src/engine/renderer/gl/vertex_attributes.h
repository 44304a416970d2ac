#pragma once

#include <array>
#include <cstdint>

/// The location to which every GLSL program binds each vertex attribute.
enum AttributeIndex : uint32_t {
    ATTR_INDEX_POSITION,
    ATTR_INDEX_TEXCOORD,
    ATTR_INDEX_QTANGENT,
    ATTR_INDEX_COLOR,
    ATTR_INDEX_BONE_FACTORS,
    ATTR_INDEX_POSITION2, ///< Of the second key frame.
    ATTR_INDEX_QTANGENT2,
    ATTR_INDEX_COUNT
};

/// A set of attributes: bit i stands for location i.
using AttributeBits = uint32_t;

inline constexpr AttributeBits ATTR_POSITION = 1u << ATTR_INDEX_POSITION;
inline constexpr AttributeBits ATTR_TEXCOORD = 1u << ATTR_INDEX_TEXCOORD;
inline constexpr AttributeBits ATTR_QTANGENT = 1u << ATTR_INDEX_QTANGENT;
inline constexpr AttributeBits ATTR_COLOR = 1u << ATTR_INDEX_COLOR;
inline constexpr AttributeBits ATTR_BONE_FACTORS = 1u << ATTR_INDEX_BONE_FACTORS;
inline constexpr AttributeBits ATTR_POSITION2 = 1u << ATTR_INDEX_POSITION2;
inline constexpr AttributeBits ATTR_QTANGENT2 = 1u << ATTR_INDEX_QTANGENT2;

/// The names of the attributes in GLSL, by location.
inline constexpr std::array<const char*, ATTR_INDEX_COUNT> attributeNames = {
    "attr_Position",    "attr_TexCoord0", "attr_QTangent",  "attr_Color",
    "attr_BoneFactors", "attr_Position2", "attr_QTangent2",
};
