/*
 * Does the bookkeeping that turns a world's surface stages into materials, buffer offsets and draw
 * commands, without calling the GL. Stages are first counted into the materials of a pack;
 * LayOutBlocks then turns the counts into offsets, from which NextBlock hands out one block after
 * another. LayOutBatches needs the final number of draw commands of each material, and its batch
 * count goes to RefuseWorld. The surface commands are written once and copied to the other view
 * frames last.
 */
#include "engine/renderer/gpu_driven/generation.h"

#include <algorithm>
#include <bit>

#include "common/format.h"

namespace {

// Works for any multiple, not just powers of two: RoundUp(16, 12) is 27 / 12 * 12 = 24. A stride
// of 0 leaves the value alone instead of dividing by it.
uint32_t RoundUp(uint32_t value, uint32_t multiple) {
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

bool Set(const expression_t& expression) {
    return expression.numOps != 0;
}

// Tells whether a modifier can change the texture matrix over time. Modifiers driven by
// expressions count only if one is set, and a stretch only if it has a wave.
bool MovesTexture(const textureModifier_t& modifier) {
    switch (modifier.texModType) {
    case TexModType::TURBULENT:
    case TexModType::SCROLL:
    case TexModType::ROTATE:
    case TexModType::ENTITY_TRANSLATE: return true;
    case TexModType::STRETCH: return modifier.wave.func != genFunc_t::NONE;
    case TexModType::SCROLL_EXPRESSION:
    case TexModType::SCALE_EXPRESSION:
    case TexModType::CENTER_SCALE:
    case TexModType::SHEAR: return Set(modifier.sExp) || Set(modifier.tExp);
    case TexModType::ROTATE_EXPRESSION: return Set(modifier.rExp);
    default: return false;
    }
}

// Goes by presence alone: an expression that always yields the same number still makes the stage
// dynamic.
bool HasExpressions(const shaderStage_t& stage) {
    const expression_t* const expressions[] = {&stage.ifExp,
                                               &stage.rgbExp,
                                               &stage.redExp,
                                               &stage.greenExp,
                                               &stage.blueExp,
                                               &stage.alphaExp,
                                               &stage.alphaTestExp,
                                               &stage.refractionIndexExp,
                                               &stage.fresnelPowerExp,
                                               &stage.fresnelScaleExp,
                                               &stage.fresnelBiasExp,
                                               &stage.normalIntensityExp,
                                               &stage.fogDensityExp,
                                               &stage.depthScaleExp,
                                               &stage.deformMagnitudeExp};
    return std::ranges::any_of(expressions, [](const expression_t* e) { return Set(*e); });
}

} // namespace

// Pack 0 needs an exact match and is tested first; pack 1 includes both ends of its range. Any
// other sort, even one between the two, lands in pack 2.
int MaterialPackForSort(float sort) {
    if (sort == MATERIAL_PACK_SORTS[0].fromSort)
        return 0;
    const PackSorts opaque = MATERIAL_PACK_SORTS[1];
    if (sort >= opaque.fromSort && sort <= opaque.toSort)
        return 1;
    return 2;
}

// Each field hashed here must also count in the equality of MaterialKey, or equal keys could hash
// differently and be filed as two materials.
size_t MaterialKeyHash::operator()(const MaterialKey& key) const {
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t word : {uint64_t(key.program), uint64_t(key.stateBits), uint64_t(key.vbo), uint64_t(key.ibo),
                          uint64_t(uint32_t(key.cullType)), uint64_t(key.usePolygonOffset)})
        hash = (hash ^ word) * 1099511628211ull;
    return hash;
}

StageDynamics StageDynamicsOf(const shaderStage_t& stage, bool deforms) {
    StageDynamics dynamics;
    dynamics.colorDynamic = stage.rgbGen == colorGen_t::WAVEFORM || stage.rgbGen == colorGen_t::CUSTOM_RGB ||
                            stage.rgbGen == colorGen_t::CUSTOM_CHANNELS || stage.alphaGen == alphaGen_t::WAVEFORM ||
                            stage.alphaGen == alphaGen_t::CUSTOM;
    for (const textureBundle_t& bundle : stage.bundle) {
        dynamics.texMatricesDynamic = dynamics.texMatricesDynamic || std::ranges::any_of(bundle.texMods, MovesTexture);
        dynamics.texturesDynamic = dynamics.texturesDynamic || bundle.isVideoMap || bundle.numImages > 1;
    }
    // The union is wider than the three flags: a stage whose only expression is alphaTestExp has
    // all three false and is still dynamic.
    dynamics.dynamic = deforms || HasExpressions(stage) || dynamics.colorDynamic || dynamics.texMatricesDynamic ||
                       dynamics.texturesDynamic;
    return dynamics;
}

void Material::AddStage(uint32_t surface, bool dynamic) {
    (dynamic ? totalDynamicDrawSurfCount : totalStaticDrawSurfCount)++;
    // Only the last entry is compared, so the stages of one surface must be added in succession to
    // list it once. The counts go by stage: surface 7 with two stages here adds 2 to them but one
    // entry to the list.
    if (surfaces.empty() || surfaces.back() != surface)
        surfaces.push_back(surface);
}

void Material::AddTexture(const image_t* image) {
    // The set filters repeats, while the vector keeps the order in which textures were first seen.
    if (listed_.insert(image).second)
        textures.push_back(image);
}

// Valid once LayOutBlocks has set the offsets, and at most once for each stage counted by AddStage
// with the same `dynamic`; further calls would run into the next material's blocks. With offset 24
// and stride 12, the calls give words 24 and 36, indices 2 and 3.
MaterialBlock Material::NextBlock(bool dynamic) {
    // A material without record words takes no block, and the division below needs a stride.
    if (stride == 0)
        return {};
    uint32_t& taken = dynamic ? currentDynamicDrawSurfCount_ : currentStaticDrawSurfCount_;
    const uint32_t word = (dynamic ? dynamicMaterialsSSBOOffset : staticMaterialsSSBOOffset) + taken++ * stride;
    // Exact, because LayOutBlocks starts each material at a multiple of its stride.
    return {.index = word / stride, .word = word};
}

Material& MaterialPack::Find(const MaterialKey& key, uint32_t stride, uint32_t minimumID) {
    std::vector<uint32_t>& ids = ids_[key];
    // Ids are handed out in rising order, so the list is sorted. With ids 2 and 5, a minimum of 3
    // finds 5 and a minimum of 6 adds a material. The minimum may be at most the number of
    // materials, since that becomes the new id.
    const auto found = std::ranges::lower_bound(ids, minimumID);
    if (found != ids.end())
        return materials[*found];
    const uint32_t id = static_cast<uint32_t>(materials.size());
    ids.push_back(id);
    Material& material = materials.emplace_back();
    material.key = key;
    material.id = id;
    material.stride = stride;
    return material;
}

// Places all static blocks before all dynamic ones, so that the dynamic part is one range. Take
// strides 8 and 12 with static counts 2 and 1, and one dynamic block of stride 8. The static parts
// start at 0 and at 24, rounded up from 16, and end at 36. The dynamic block starts at 40, and the
// total is 48.
BlockLayout LayOutBlocks(MaterialPacks& packs) {
    uint32_t offset = 0;
    for (MaterialPack& pack : packs) {
        for (Material& material : pack.materials) {
            material.staticMaterialsSSBOOffset = offset = RoundUp(offset, material.stride);
            offset += material.stride * material.totalStaticDrawSurfCount;
        }
    }
    BlockLayout layout{.dynamicDrawSurfsOffset = offset};
    for (MaterialPack& pack : packs) {
        for (Material& material : pack.materials) {
            material.dynamicMaterialsSSBOOffset = offset = RoundUp(offset, material.stride);
            offset += material.stride * material.totalDynamicDrawSurfCount;
        }
    }
    layout.totalWords = offset;
    // Includes the gap before the first dynamic block: 48 - 36 = 12 in the example above.
    layout.dynamicDrawSurfsSize = offset - layout.dynamicDrawSurfsOffset;
    return layout;
}

BatchLayout LayOutBatches(MaterialPacks& packs) {
    BatchLayout layout;
    uint32_t globalID = 0;
    for (uint32_t p = 0; p < MATERIAL_PACKS; p++) {
        for (Material& material : packs[p].materials) {
            // Rounds up, so a partly filled batch still counts; a material without draw commands
            // gets none.
            material.surfaceCommandBatchCount =
                (material.drawCommands + SURFACE_COMMANDS_PER_BATCH - 1) / SURFACE_COMMANDS_PER_BATCH;
            // Batches are numbered across all packs, so a material's commands start at this number
            // times SURFACE_COMMANDS_PER_BATCH.
            material.surfaceCommandBatchOffset = layout.batchCount;
            material.globalID = globalID;
            material.sort = p;
            for (uint32_t batch = 0; batch < material.surfaceCommandBatchCount; batch++)
                layout.batches.push_back({globalID, material.surfaceCommandBatchOffset});
            layout.batchCount += material.surfaceCommandBatchCount;
            globalID++;
        }
    }
    return layout;
}

uint32_t MaterialCount(const MaterialPacks& packs) {
    uint32_t count = 0;
    for (const MaterialPack& pack : packs)
        count += static_cast<uint32_t>(pack.materials.size());
    return count;
}

// Returns the first reason that applies, or nothing if the world can be drawn. Counts equal to the
// limits are accepted.
std::optional<std::string> RefuseWorld(const MaterialPacks& packs, uint32_t batchCount) {
    const uint32_t materials = MaterialCount(packs);
    if (materials == 0)
        return "The world has no surfaces that the material system draws";
    if (materials > MAX_WORLD_MATERIALS)
        return Str::Format("The world has %u materials, more than the %u that the material system culls", materials,
                           MAX_WORLD_MATERIALS);
    if (batchCount > MAX_SURFACE_BATCHES)
        return Str::Format("The world needs %u surface batches, more than the %u that the material system holds",
                           batchCount, MAX_SURFACE_BATCHES);
    return std::nullopt;
}

// Writes the culling sphere and one command number for each stage. If the descriptor is too short,
// nothing is touched; if a command number is out of range, the descriptor and earlier commands are
// already partly written when it returns false.
bool WriteSurfaceDescriptor(std::span<uint32_t> descriptor, std::span<SurfaceCommand> surfaceCommands,
                            const BoundingSphere& sphere, std::span<const SurfaceStageCommand> stages) {
    if (descriptor.size() < DESCRIPTOR_SPHERE_WORDS + stages.size())
        return false;
    std::ranges::fill(descriptor, 0u);
    // The buffer holds unsigned words, so the floats are stored by their bits, not converted to
    // integers.
    for (int axis = 0; axis < 3; axis++)
        descriptor[axis] = std::bit_cast<uint32_t>(sphere.origin[axis]);
    descriptor[3] = std::bit_cast<uint32_t>(sphere.radius);
    for (size_t slot = 0; slot < stages.size(); slot++) {
        const SurfaceStageCommand& stage = stages[slot];
        // Widened before multiplying, so that a large batch offset cannot wrap in 32 bits and pass
        // the range check.
        const size_t id = size_t(SURFACE_COMMANDS_PER_BATCH) * stage.batchOffset + stage.drawCommandID;
        if (id >= surfaceCommands.size())
            return false;
        // Commands start disabled; the culling switches them on.
        surfaceCommands[id] = {.enabled = 0, .drawCommand = stage.command};
        // 0 is an empty slot.
        descriptor[DESCRIPTOR_SPHERE_WORDS + slot] = static_cast<uint32_t>(id + 1);
    }
    return true;
}

// Must run after the first `count` commands are complete, since later changes to them do not reach
// the copies. `all` needs room for MAX_VIEWFRAMES times `count`: with a count of 100, copy 1
// starts at 100 and copy 2 at 200, the same spacing that CullSurfaces uses for its command
// offsets.
void CopySurfaceCommandsToViewFrames(std::span<SurfaceCommand> all, uint32_t count) {
    const std::span<const SurfaceCommand> first = all.first(count);
    for (int copy = 1; copy < MAX_VIEWFRAMES; copy++)
        std::ranges::copy(first, all.begin() + size_t(copy) * count);
}
