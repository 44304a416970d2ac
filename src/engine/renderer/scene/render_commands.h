#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/color.h"
#include "engine/renderer/scene/view.h"

// What the front end asks of the back end. Whatever a command points to must last until its frame has been drawn.

struct image_t;

struct SetColorCommand {
    Color::Color32Bit color;
};

struct SetColorGradingCommand {
    const image_t* image;
    int slot;
};

/// In window pixels from the top left. (s1, t1) lies at that corner of the picture and (s2, t2) at the opposite one.
struct StretchPicCommand {
    const shader_t* shader;
    float x, y, w, h;
    float s1, t1, s2, t2;
};

struct RotatedPicCommand : StretchPicCommand {
    float angle; ///< Degrees anticlockwise about its centre.
};

struct GradientPicCommand : StretchPicCommand {
    Color::Color32Bit gradientColor; ///< Of the bottom edge.
};

/// In window pixels from the bottom left.
struct ScissorSetCommand {
    int x, y, w, h;
};

/// A fan of at least three vertices.
struct Poly2dCommand {
    std::span<const polyVert_t> verts;
    const shader_t* shader;
};

/// Triangles that are seen from either side. Every index names one of the vertices.
struct Poly2dIndexedCommand {
    std::span<const polyVert_t> verts;
    std::span<const int> indexes;
    const shader_t* shader;
    int translateX, translateY;
};

struct SetMatrixTransformCommand {
    Mat4 matrix;
};

struct ResetMatrixTransformCommand {};

struct SetupLightsCommand {
    trRefdef_t refdef;
};

/// The scene and the view as they were when the command was queued.
struct ViewCommand {
    trRefdef_t refdef;
    viewParms_t viewParms;
};

struct ClearBufferCommand : ViewCommand {};

struct PreparePortalCommand : ViewCommand {
    const drawSurf_t* surface;
};

struct FinalisePortalCommand : ViewCommand {
    const drawSurf_t* surface;
};

struct DrawViewCommand : ViewCommand {
    bool depthPass;
};

/// A view as the GPU's culling of the world takes it.
struct WorldCullingView {
    Vec3 origin{0};
    std::array<plane_t, FRUSTUM_PLANES> frustum{};
};

/// The views that the front end recorded for one GPU culling of the world, and the frame of the ring they fill: the
/// back end culls from this copy while the front end records the next frame.
struct WorldCulling {
    uint32_t frame = 0;
    uint32_t viewCount = 0;
    std::array<WorldCullingView, MAX_VIEWS> views{};
    /// The settings of the culling as the front end read them, since they change meanwhile: r_gpuFrustumCulling,
    /// r_gpuOcclusionCulling, r_lockpvs.
    bool frustumCulling = true;
    bool occlusionCulling = false;
    int lockPvs = 0;
};

struct RenderPostProcessCommand : ViewCommand {
    WorldCulling culling; ///< Read only where the GPU draws the scene's world.
};

struct DrawBufferCommand {
    uint32_t buffer; ///< GL_FRONT or GL_BACK.
};

struct SwapBuffersCommand {};

struct RenderFinishCommand {};

enum class ssFormat_t { TGA, JPEG, PNG };

/// Saves the window just before the next swap.
struct ScreenshotCommand {
    std::string fileName; ///< In the home path.
    ssFormat_t format;
};

/// Hands the window to the video recorder just before the next swap.
struct VideoFrameCommand {
    int width, height;
    bool motionJpeg;
};
