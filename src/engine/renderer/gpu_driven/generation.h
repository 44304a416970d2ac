#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/material/stage.h"

class GLShader;
struct IBO_t;
struct shader_t;
struct VBO_t;

// How the world's surface stages are grouped into the materials that one indirect multi-draw each draws, and where
// their uniform blocks, commands and batches lie. This is the bookkeeping of world generation, apart from the GL.

inline constexpr int MATERIAL_PACKS = 3;
/// The culling counters hold this many materials per view and frame.
inline constexpr uint32_t MAX_WORLD_MATERIALS = 64;
/// The batch block holds 2048 uvec4, two batches in each.
inline constexpr uint32_t MAX_SURFACE_BATCHES = 4096;
inline constexpr uint32_t SURFACE_COMMANDS_PER_BATCH = 64;
/// The sphere that opens a surface descriptor.
inline constexpr int DESCRIPTOR_SPHERE_WORDS = 4;

/// The sorts of the passes that draw each pack: pack 0 holds the depth materials, pack 1 the opaque ones, pack 2 all
/// others, whatever their sort.
struct PackSorts {
    int fromSort;
    int toSort;
};
inline constexpr std::array<PackSorts, MATERIAL_PACKS> MATERIAL_PACK_SORTS = {{{2, 2}, {3, 4}, {5, 22}}};

int MaterialPackForSort(float sort);

/// The state bits that decide a material: those that only matter to other passes are cleared.
inline uint32_t MaterialStateBits(uint32_t stateBits) {
    return stateBits & 0x3C7FFFFFu;
}

/// Command slots of a surface descriptor: the stages and, in the next group of four, the depth pre-pass's command.
inline int SurfaceCommandSlots(int maxStages) {
    return maxStages + 4;
}

/// What the stages of one material must share to be drawn by one multi-draw. Textures are not part of it: they are
/// bindless and live in the uniform blocks.
struct MaterialKey {
    uint32_t program = 0;
    uint32_t stateBits = 0;
    uint32_t vbo = 0;
    uint32_t ibo = 0;
    int32_t cullType = 0;
    bool usePolygonOffset = false;

    bool operator==(const MaterialKey&) const = default;
};

struct MaterialKeyHash {
    size_t operator()(const MaterialKey& key) const;
};

/// Which of a stage's values change over time, so that its block is written each frame.
struct StageDynamics {
    bool colorDynamic = false;
    bool texMatricesDynamic = false;
    bool texturesDynamic = false;
    bool dynamic = false;
};

/// `deforms`: the surface's material moves its vertices, whose time is in the block.
StageDynamics StageDynamicsOf(const shaderStage_t& stage, bool deforms);

/// Where a stage's uniforms lie: `index` in blocks of its material's stride, as the programs read it, and `word` in
/// the whole materials buffer, as the engine writes it.
struct MaterialBlock {
    uint32_t index = 0;
    uint32_t word = 0;
};

/// The world surface stages that one indirect multi-draw draws, all with the program permutation and draw state of
/// `key`.
struct Material {
    MaterialKey key;
    uint32_t id = 0;
    /// Words of one block; 0 for a program with only global uniforms, whose stages take no blocks.
    uint32_t stride = 0;
    uint32_t totalStaticDrawSurfCount = 0;
    uint32_t totalDynamicDrawSurfCount = 0;
    uint32_t staticMaterialsSSBOOffset = 0; ///< In words.
    uint32_t dynamicMaterialsSSBOOffset = 0;
    uint32_t drawCommands = 0; ///< One for each of its stages.
    uint32_t surfaceCommandBatchOffset = 0;
    uint32_t surfaceCommandBatchCount = 0;
    uint32_t globalID = 0; ///< Across the packs.
    uint32_t sort = 0;     ///< The index of its pack; set with `globalID`.
    /// The draw surfaces with stages here, each once, in the order met.
    std::vector<uint32_t> surfaces;
    /// The images that the stages sample, each once.
    std::vector<const image_t*> textures;
    bool texturesResident = false;

    // What draws it, from the first stage given to it: its other stages share the program's macros and view values.
    GLShader* shader = nullptr;
    int deformIndex = 0;
    const shader_t* firstMaterial = nullptr; ///< After remapping.
    const shaderStage_t* firstStage = nullptr;
    int lightmapNum = -1;
    bool bspSurface = false;
    VBO_t* vbo = nullptr;
    IBO_t* ibo = nullptr;

    /// Counts a stage of `surface`. The stages of a surface are met together.
    void AddStage(uint32_t surface, bool dynamic);
    void AddTexture(const image_t* image);

    /// The next block of a stage, in the order that the blocks are handed out after the layout.
    MaterialBlock NextBlock(bool dynamic);

private:
    uint32_t currentStaticDrawSurfCount_ = 0;
    uint32_t currentDynamicDrawSurfCount_ = 0;
    std::unordered_set<const image_t*> listed_;
};

/// The materials of one pack, in order of creation.
class MaterialPack {
public:
    /// The material equal to `key` with the least id not below `minimumID`, appended when there is none, so that a
    /// surface's stages keep the order of their materials.
    Material& Find(const MaterialKey& key, uint32_t stride, uint32_t minimumID);

    std::vector<Material> materials;

private:
    /// The ids of each key's materials, ascending.
    std::unordered_map<MaterialKey, std::vector<uint32_t>, MaterialKeyHash> ids_;
};

using MaterialPacks = std::array<MaterialPack, MATERIAL_PACKS>;

struct BlockLayout {
    uint32_t dynamicDrawSurfsOffset = 0; ///< Where the blocks written each frame begin, in words.
    uint32_t dynamicDrawSurfsSize = 0;
    uint32_t totalWords = 0;
};

/// Places the static blocks of all materials, then the dynamic ones, each material's on a multiple of its stride.
BlockLayout LayOutBlocks(MaterialPacks& packs);

struct BatchLayout {
    uint32_t batchCount = 0;
    /// Per batch: the material's index across the packs and its first batch.
    std::vector<std::array<uint32_t, 2>> batches;
};

/// Gives each material its batches of surface commands, once all its draw commands are recorded, and its place
/// among the packs.
BatchLayout LayOutBatches(MaterialPacks& packs);

/// Why the culling cannot take this world, or nothing when it can. Such a world is drawn by the ordinary path.
std::optional<std::string> RefuseWorld(const MaterialPacks& packs, uint32_t batchCount);

uint32_t MaterialCount(const MaterialPacks& packs);

/// The records that the culling reads, in the std430 layout of the compute programs.
struct BoundingSphere {
    Vec3 origin{0};
    float radius = 0;
};

struct IndirectCompactCommand {
    uint32_t count = 0;
    uint32_t firstIndex = 0;
    uint32_t baseInstance = 0; ///< The stage's block index.
};

struct SurfaceCommand {
    uint32_t enabled = 0;
    IndirectCompactCommand drawCommand;
};
static_assert(sizeof(SurfaceCommand) == 16);

/// One draw command of a surface: where it lies in its material's batches, and what it draws.
struct SurfaceStageCommand {
    uint32_t batchOffset = 0; ///< Of its material.
    uint32_t drawCommandID = 0;
    IndirectCompactCommand command;
};

/// Writes a surface's descriptor, of `descriptor.size()` words, and its commands among `surfaceCommands` (those of
/// one view and frame), all disabled. `stages` holds the depth pre-pass's command first, when there is one. False when
/// the descriptor has too few slots or a command lies outside.
bool WriteSurfaceDescriptor(std::span<uint32_t> descriptor, std::span<SurfaceCommand> surfaceCommands,
                            const BoundingSphere& sphere, std::span<const SurfaceStageCommand> stages);

/// Copies the surface commands of view 0 of frame 0 to every other view and frame, `count` to each.
void CopySurfaceCommandsToViewFrames(std::span<SurfaceCommand> all, uint32_t count);
