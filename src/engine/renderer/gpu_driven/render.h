#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/math.h"
#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/gpu_driven/generation.h"

class MaterialSystem;

// Where the culling leaves what one material draws in one view, and how r_showGlobalMaterials colours materials.

/// The first surface command of view `view` of frame `frame`, counted in commands.
constexpr uint64_t SurfaceCommandsOffset(uint32_t frame, uint32_t view, uint32_t surfaceCommandsCount) {
    return uint64_t(MAX_VIEWS * frame + view) * surfaceCommandsCount;
}

/// Bytes into the culled commands: the first visible command of a material whose batches begin at `batchOffset`.
constexpr uint64_t IndirectCommandsOffset(uint32_t frame, uint32_t view, uint32_t surfaceCommandsCount,
                                          uint32_t batchOffset) {
    constexpr uint64_t COMMAND_BYTES = 20;
    return COMMAND_BYTES *
           (SurfaceCommandsOffset(frame, view, surfaceCommandsCount) + SURFACE_COMMANDS_PER_BATCH * batchOffset);
}

/// Bytes into the counters: how many commands of the material of `globalID` the culling found visible.
constexpr uint64_t DrawCountOffset(uint32_t frame, uint32_t view, uint32_t globalID) {
    return 4 * (uint64_t(MAX_COMMAND_COUNTERS) * (MAX_VIEWS * frame + view) + globalID);
}

/// Zeroes the counters of every view of frame `frame` of the ring, which the culling of that frame fills.
void ClearCounters(MaterialSystem& system, uint32_t frame);

/// What r_showGlobalMaterials does to one material.
struct DebugColouring {
    bool drawn = true;
    /// Sent to the program when set; otherwise the material is drawn as it is.
    std::optional<Vec3> colour;
};

/// `mode` is r_showGlobalMaterials, `pack` and `id` the material's, `packSizes` the material counts of the packs.
/// Only colourable materials (lit by light maps or generic, outside the depth pack) are affected.
DebugColouring DebugMaterialColouring(int mode, uint32_t pack, uint32_t id, const uint32_t (&packSizes)[MATERIAL_PACKS],
                                      bool colourable);

/// Makes the material's textures resident, unless they all are, at the cost of those of the materials drawn before it
/// in the frame when the driver has no room, and then of the other materials of `packs` and of the handles that
/// binding gave out up to the mark `boundBefore` (GL_HandlesGivenOut); what still finds none is warned of. Whether
/// they all are resident now: a material that samples one that is not is left out of the frame.
bool MakeTexturesResident(Material& material, std::span<Material* const> drawnBefore, MaterialPacks& packs,
                          uint64_t boundBefore);
