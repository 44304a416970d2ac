#pragma once

#include <array>
#include <cstdint>

#include "common/frustum.h"
#include "engine/renderer/glsl/shared_limits.h"

struct shader_t;
struct surface_t;
struct trRefEntity_t;
struct trRefLight_t;

enum class refLightType_t : int32_t { OMNI, PROJECTED, DIRECTIONAL };

/// Window pixels from the bottom left.
struct screenRect_t {
    int left;
    int bottom;
    int right;
    int top;
};

/// A set of the INTERACTION_ bits: what a surface does in a light's passes.
using interactionType_t = int;
inline constexpr interactionType_t INTERACTION_LIGHT = 1 << 0;
inline constexpr interactionType_t INTERACTION_SHADOW = 1 << 1;
inline constexpr interactionType_t INTERACTION_SHADOW_CLIP = 1 << 2;

/// A surface that a light reaches.
struct interaction_t {
    interactionType_t type;
    int shaderNum; ///< The material's sorted index.
    trRefLight_t* light;
    trRefEntity_t* entity;
    const surface_t* surface;
    shader_t* shader;
    interaction_t* next;  ///< Of the same light.
    uint8_t cubeSideBits; ///< The sides of a shadow cube that it touches.
    int16_t scissorX;
    int16_t scissorY;
    int16_t scissorWidth;
    int16_t scissorHeight;
};

/// A dynamic light of a scene.
struct trRefLight_t {
    // As it was added.
    refLightType_t rlType;
    int materialHandle; ///< Of its attenuation; 0 for the default.
    Vec3 origin;
    Quat rotation;
    Vec3 center; ///< In light space, as are the five vectors of a projected light.
    Vec3 color;
    float intensity; ///< Below 0 for a negative light.
    float radius;
    Vec3 target;
    Vec3 right;
    Vec3 up;
    Vec3 start; ///< Zero means the origin.
    Vec3 end;   ///< Zero means the target.
    bool noShadows;
    bool negative;
    int firstTiedEntity; ///< In the scene's list; -1 for none.
    int lastTiedEntity;

    // Set up for each view.
    Vec3 worldOrigin;
    Vec3 direction;
    Mat4 transformMatrix; ///< Light space to world.
    Mat4 viewMatrix;      ///< World to light space.
    Mat4 projectionMatrix;
    float falloffLength;
    Bounds localBounds;
    Bounds worldBounds;
    float sphereRadius;
    int8_t shadowLOD; ///< -1 for no shadow map.
    frustum_t frustum;
    std::array<plane_t, FRUSTUM_PLANES> localFrustum;
    screenRect_t scissor;
    shader_t* shader;
    interaction_t* firstInteraction;
    interaction_t* lastInteraction;
    int numInteractions;
    int numShadowOnlyInteractions;
    int numLightOnlyInteractions;
    bool noSort;

    // Written by the back end.
    Vec3 transformedOrigin; ///< In the space of the entity being drawn.
    std::array<Mat4, MAX_SHADOWMAPS> shadowMatrices;
    std::array<Mat4, MAX_SHADOWMAPS> shadowMatricesBiased;
    Mat4 attenuationMatrix;  ///< Entity space to the attenuation images.
    Mat4 attenuationMatrix2; ///< The same after the texture matrix of the attenuation stage.
};
