#pragma once

#include <array>
#include <span>

#include "abi/refdef.h"
#include "common/frustum.h"
#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/entity.h"
#include "engine/renderer/scene/light.h"
#include "engine/renderer/scene/vis_test.h"

struct backEndData_t;

/// A scene. What it points to lies in the frame data.
struct trRefdef_t : refdef_t {
    bool areaMaskModified;
    float floatTime; ///< Seconds.

    // This scene's own.
    std::span<trRefEntity_t> entities;
    std::span<trRefLight_t> lights;
    std::span<srfPoly_t> polys;
    std::span<visTestQueued_t> visTests;
    int numShaderLights; ///< Those that the view leaves to the tiled pass.

    // The whole frame's, with their running counts.
    int numDrawSurfs;
    drawSurf_t* drawSurfs;
    int numInteractions;
    interaction_t* interactions;
    const backEndData_t* frameData; ///< That which holds all of these.

    /// Where the picture is read back to, as RGBA; empty unless a reflection probe is being built.
    std::span<std::byte> pixelTarget;
    int pixelTargetWidth;
    int pixelTargetHeight;
};

/// The eye, the world or an entity, as one view or light sees it.
struct orientationr_t {
    Vec3 origin;
    Axis axis;
    Vec3 viewOrigin;      ///< The eye in this space.
    Mat4 transformMatrix; ///< This space to the world.
    Mat4 viewMatrix;      ///< Of an entity, the inverse of that; of the world, world to GL eye space.
    Mat4 viewMatrix2;     ///< Of the world only: world to the eye's forward, left and up.
    Mat4 modelViewMatrix;
};

/// The whole material sorts, and one more for the end.
inline constexpr int NUM_SORT_STARTS = 24;

/// One view of a scene: the main one, or one through a portal or a mirror.
struct viewParms_t {
    orientationr_t orientation; ///< The eye.
    orientationr_t world;
    int materialViewID; ///< Its slot in the GPU-driven system, or -1 when that does not draw its world.
    Vec3 pvsOrigin;

    int portalLevel; ///< 0 for the main view.
    bool isPortal;   ///< Set once it has drawn a portal view.
    int mirrorCount; ///< The mirrors on the way here. An odd number reverses the winding.
    bool isMirror;
    /// In GL eye space. Its near plane is the portal's, whose `dist` is the constant term of its equation: the
    /// negated distance.
    frustum_t portalFrustum;

    int frameSceneNum;
    int frameCount;
    int viewNum; ///< Within its scene.

    // Window pixels from the bottom left.
    int scissorX;
    int scissorY;
    int scissorWidth;
    int scissorHeight;
    int viewportX;
    int viewportY;
    int viewportWidth;
    int viewportHeight;
    std::array<Vec4, 4> viewportVerts;

    Vec4 gradingWeights;
    float fovX; ///< Degrees.
    float fovY;
    float zNear;
    float zFar;
    Mat4 projectionMatrix;
    Mat4 projectionMatrixNonPortal; ///< That of the scene's main view.
    Mat4 unprojectionMatrix;        ///< Window x, y and depth to the world.

    frustum_t frustum;
    std::array<float, MAX_SHADOWMAPS + 1> parallelSplits; ///< The far distances of the sun's shadow splits.
    std::array<frustum_t, MAX_SHADOWMAPS> parallelFrustums;
    Bounds visBounds; ///< Around all that is seen of the world.

    std::span<drawSurf_t> drawSurfs;
    /// Entry s is the index of the first surface whose material's sort is above s - 1.
    std::array<int, NUM_SORT_STARTS> firstDrawSurfOfSort;
    std::span<interaction_t> interactions;
};
