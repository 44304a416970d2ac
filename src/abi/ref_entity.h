#pragma once

#include "abi/ref_skeleton.h"

enum refEntityType_t : int32_t {
    RT_MODEL,
    RT_SPRITE,
    RT_PORTALSURFACE, ///< Never drawn: it tells a portal where its camera is.
    RT_MAX_REF_ENTITY_TYPE,
};

// The bits of renderfx.
inline constexpr int32_t RF_EXTRA_AMBIENT = 0x1;
inline constexpr int32_t RF_THIRD_PERSON = 0x2; ///< Seen only through portals and mirrors.
inline constexpr int32_t RF_FIRST_PERSON = 0x4; ///< Never seen through them.
inline constexpr int32_t RF_DEPTHHACK = 0x8;    ///< Drawn in the near part of the depth range.
inline constexpr int32_t RF_NOSHADOW = 0x10;
inline constexpr int32_t RF_LIGHTING_ORIGIN = 0x20;
inline constexpr int32_t RF_WRAP_FRAMES = 0x80;
inline constexpr int32_t RF_NOLOD = 0x400;
inline constexpr int32_t RF_SWAPCULL = 0x800;

/// Something that cgame adds to a scene. Start one from `{}`.
struct refEntity_t {
    /// Copies `other` at the cost of refSkeleton_t::Assign.
    void Assign(const refEntity_t& other);

    refEntityType_t reType;
    int32_t renderfx;
    int32_t hModel;
    Vec3 lightingOrigin;
    Axis axis;
    uint8_t nonNormalizedAxes; ///< The axes carry a scale. Not a bool, since any byte can arrive.
    uint8_t padding[3];
    Vec3 origin;
    int32_t frame;
    Vec3 oldorigin; ///< Of a portal marker, its camera's position.
    int32_t oldframe;
    float backlerp; ///< The share of the old frame.
    int32_t reserved0;
    int32_t customSkin;   ///< 0 for none.
    int32_t customShader; ///< 0 for none.
    std::array<uint8_t, 4> shaderRGBA;
    Vec2 shaderTexCoord; ///< The scroll rates of "tcMod entityTranslate".
    float shaderTime;    ///< Seconds by which its materials' deforms run late.
    float radius;        ///< Of a sprite.
    float rotation;      ///< Of a sprite, in degrees.
    int32_t altShaderIndex;
    int32_t reserved1;
    refSkeleton_t skeleton;
};
static_assert(sizeof(refEntity_t) == 12480 && offsetof(refEntity_t, axis) == 24 && offsetof(refEntity_t, origin) == 64);
static_assert(offsetof(refEntity_t, backlerp) == 96 && offsetof(refEntity_t, shaderRGBA) == 112);
static_assert(offsetof(refEntity_t, radius) == 128 && offsetof(refEntity_t, skeleton) == 144);

/// The bytes before the skeleton, then the skeleton in its own form.
template <>
struct Util::SerializeTraits<refEntity_t> {
    static void Write(Writer& writer, const refEntity_t& entity);
    static refEntity_t Read(Reader& reader);

    /// Reads over an existing entity, at the cost of refEntity_t::Assign.
    static void ReadInto(Reader& reader, refEntity_t& entity);
};
