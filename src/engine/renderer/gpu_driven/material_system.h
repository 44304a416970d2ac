#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/frustum.h"
#include "common/geometry.h"
#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/gpu_driven/generation.h"
#include "engine/renderer/gpu_driven/world_surfaces.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/render_commands.h"

// The GPU-driven way of drawing the static world: its stages grouped into materials once per map, culled on the GPU
// for each view, and each material drawn by one indirect multi-draw whose count the GPU supplies. While it draws a
// world, the front end walks no world for its views: only the world's autosprites, its sky and its portals go the
// ordinary way.

/// A world surface that the material system draws, kept for as long as the world data: the frame's draw surfaces are
/// gone by the next frame.
struct MaterialSurface {
    drawSurf_t drawSurface;             ///< A copy; its depth companion is not kept.
    const shader_t* material = nullptr; ///< After remapping.
    StaticRange range;
    /// One for each stage of the draw surface's own material.
    std::vector<SurfaceStage> stages;
};

/// A portal as the culling sees it, in the std430 layout of the compute programs.
struct PortalSurface {
    BoundingSphere sphere;
    uint32_t drawSurfID = 0;
    float distance = -1.0f; ///< From the view's camera, or -1 when culled.
    float padding[2]{};
};
static_assert(sizeof(PortalSurface) == 32);

/// What the front end records of each view, for the culling of that frame.
struct MaterialView {
    Vec3 origin{0};
    std::array<plane_t, FRUSTUM_PLANES> frustum{};
    /// The views seen through portals from this one; 0 for none.
    std::array<uint32_t, MAX_VIEWS> portalViews{};
    uint32_t numPortalViews = 0;
    /// Of a portal view: the portal it looks through, by its index in the portal lists.
    uint32_t portalDrawSurfID = 0;
};

struct MaterialViewFrame {
    uint32_t viewCount = 0;
    std::array<MaterialView, MAX_VIEWS> views{};
};

/// The portal views seen from one view, by view number.
struct PortalStackEntry {
    uint32_t count = 0;
    const drawSurf_t* drawSurf = nullptr; ///< Of the view that looks through it.
    std::array<uint32_t, MAX_VIEWS> views{};
    /// The portals in sight from this view that are too far to look through, drawn closed as in the ordinary path.
    std::vector<const drawSurf_t*> closed;
};

/// The material system's world data and per-frame state. One exists: `materialSystem`. Generation runs on the main
/// thread with the GL context taken from the render thread; drawing and culling run where render commands run.
class MaterialSystem {
public:
    /// Builds the world data of the loaded map: materials, blocks, draw commands, the culling's buffers and the portal
    /// records. Called by RE_RenderScene for the first scene that shows the world. A world that the culling cannot
    /// take is warned of and left to the ordinary path; a drop during the run restores what the run changed.
    void GenerateWorldMaterials();

    /// Forgets the world data and unmaps the buffers, after waiting for the render thread. Renderer shutdown, and
    /// whatever destroys the programs that the materials refer to.
    void DropWorld();

    /// Draws, for one view, the materials of the packs whose sort range lies inside [fromSort, toSort]. The first
    /// call of a frame also rewrites the dynamic blocks and clears the counters that the next culling fills.
    void RenderMaterials(int fromSort, int toSort, uint32_t viewID);

    /// One material's indirect multi-draw, from the commands and count that the culling of `currentFrame` wrote.
    void RenderMaterial(Material& material, uint32_t viewID);

    /// The culling of every view that the front end recorded for `culling.frame`: frustum and occlusion tests, then
    /// the packed commands and their counts; that frame is then the one drawn. After the depth pyramid, in the
    /// scene's post-processing, which carries the views.
    void CullSurfaces(const WorldCulling& culling);

    /// Files the portal views seen from `viewID` on the portal stack, nearest first, and those seen through them,
    /// from the distances that the culling wrote into one area of the portal buffer.
    bool AddPortalSurface(uint32_t viewID, PortalSurface* portalSurfaces);

    /// The world data exists and the material system draws this world.
    bool DrawsWorld() const { return worldMaterialsBuilt && !worldRefused; }

    bool worldMaterialsBuilt = false;
    /// The culling could not take this map, which the ordinary path draws.
    bool worldRefused = false;
    Bounds worldViewBounds{};
    /// The most stages of a world material, rounded up to a multiple of 4. Raised while materials are finished.
    uint8_t maxStages = 0;
    uint32_t descriptorSize = 0; ///< Words.

    MaterialPacks materialPacks;
    std::vector<MaterialSurface> surfaces;
    /// Each stage whose block is written every frame, once, as (surface, stage).
    std::vector<std::array<uint32_t, 2>> dynamicStages;
    uint32_t dynamicDrawSurfsOffset = 0; ///< Words.
    uint32_t dynamicDrawSurfsSize = 0;

    uint32_t totalDrawSurfs = 0;
    uint32_t totalBatchCount = 0;
    uint32_t surfaceCommandsCount = 0; ///< Of one view and frame.
    uint32_t surfaceDescriptorsCount = 0;

    // Collected while the world is walked for generation.
    std::vector<const shader_t*> skyShaders;
    std::vector<drawSurf_t> autospriteDrawSurfs;
    std::vector<const drawSurf_t*> pendingPortalDrawSurfs;

    std::vector<drawSurf_t> portalDrawSurfs;
    std::vector<PortalSurface> portalBounds;
    uint32_t totalPortals = 0;
    uint32_t portalViewCount = 0;
    std::array<PortalStackEntry, MAX_VIEWS> portalStack{};

    std::vector<Material*> renderedMaterials; ///< This frame.
    bool frameStart = false;
    /// Whether the counters of each frame of the ring were zeroed since the culling last filled them.
    std::array<bool, MAX_FRAMES> countersCleared{};

    /// r_lockpvs: the culling inputs frozen per view slot, and the one frozen model-view matrix.
    bool lockedViews = false;
    std::array<WorldCullingView, MAX_VIEWS> lockedViewData{};
    Mat4 lockedModelView{1};

    // The front end's side of the ring: it records its views into `recordFrame`, and turns the ring when it queues
    // their culling. The frame it queued last is the other.
    std::array<MaterialViewFrame, MAX_FRAMES> viewFrames{};
    uint32_t recordFrame = 1;
    uint32_t QueuedFrame() const { return recordFrame == 0 ? 1 : 0; }

    // The back end's side: the frame it culled last, which it draws, and the one whose counters it clears for the
    // next culling.
    uint32_t currentFrame = 0;
    uint32_t nextFrame = 1;
};

extern MaterialSystem materialSystem;
