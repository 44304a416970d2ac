/*
 * Builds the world's light grid from the map's lump and makes the 3D textures from it. FitLattice
 * works out which points the spacing calls for and allocates them only if the lump agrees; then
 * each point is converted to the packed form that light_grid.cpp reads, and black points are
 * filled from their neighbours. If the lump does not fit, or precomputed lighting is off, a grid
 * of one point takes its place. R_CreateLightGridImages is a separate step that must come after
 * the loading.
 */
#include "engine/renderer/world/load_light_grid.h"

#include "engine/core/hunk.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/world/light_grid.h"
#include "engine/renderer/world/overbright.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// The default grid has one point, so lookups on the CPU end there whatever the spacing is.
constexpr float DEFAULT_GRID_SPACING = 100000;

/// `firstPoint` is the place of point 0 in steps from the world's origin.
void SetLattice(world_t& world, Vec3 spacing, Vec3 firstPoint, glm::ivec3 counts) {
    world.lightGridSize = spacing;
    world.lightGridInverseSize = 1.0f / spacing;
    world.lightGridOrigin = spacing * firstPoint;
    world.lightGridBounds = counts;
    // The texture's origin is half a step before point 0, because a texel's value belongs to its
    // centre. With 4 points on an axis, point 0 then maps to 0.5 / 4 = 0.125, the centre of the
    // first texel.
    world.lightGridGLOrigin = (firstPoint - 0.5f) * spacing;
    world.lightGridGLScale = world.lightGridInverseSize / Vec3(counts);
    world.lightGridData1 = Hunk_AllocArray<bspGridPoint1_t>(counts.x * counts.y * counts.z);
    world.lightGridData2 = Hunk_AllocArray<bspGridPoint2_t>(counts.x * counts.y * counts.z);
}

void R_SetDefaultLightGrid(world_t& world) {
    SetLattice(world, Vec3(DEFAULT_GRID_SPACING), Vec3(0), glm::ivec3(1));
    // An ambientPart of 128 splits the light almost evenly: about a quarter of full intensity each
    // for ambient and directed. The direction bytes below stand for (0, 0, 1), straight up.
    world.lightGridData1[0] = {{64, 64, 64}, 128};
    world.lightGridData2[0] = {{128, 128, 255}, 0};
}

/// False unless the lump has exactly the points that the spacing calls for.
bool FitLattice(world_t& world, Vec3 spacing, int lumpBytes) {
    const Bounds& bounds = world.models.front().bounds;
    const Vec3 inverse = 1.0f / spacing;
    // Points lie at multiples of the spacing inside the bounds. For an axis from -100 to 100 and a
    // spacing of 64, first is -1 and the last step is 1, so counts is 3: points at -64, 0 and 64.
    const Vec3 first = glm::ceil(bounds.mins * inverse);
    const Vec3 counts = glm::trunc(spacing * inverse * (glm::floor(bounds.maxs * inverse) - first) + 1.0f);

    auto whole = [](float value) { return SaturateCast<int>(value); };
    Log::Debug("grid size (%i %i %i)", whole(spacing.x), whole(spacing.y), whole(spacing.z));
    Log::Debug("grid bounds (%i %i %i)", whole(counts.x), whole(counts.y), whole(counts.z));

    const bool positive = glm::all(glm::greaterThan(spacing, Vec3(0))) && glm::all(glm::greaterThan(counts, Vec3(0)));
    // The product is taken in double, so that absurd counts cannot overflow. SetLattice multiplies
    // the counts as integers, which is fine once the product is known to equal an int.
    if (!positive || double{sizeof(dgridpoint_t)} * counts.x * counts.y * counts.z != lumpBytes)
        return false;
    SetLattice(world, spacing, first, counts);
    return true;
}

uint8_t RoundToByte(float value) {
    return SaturateCast<uint8_t>(std::rint(value));
}

/// The colours are on a scale of 0 to 255, which keeps the mean of two bytes exact.
void StorePoint(world_t& world, size_t index, Vec3 ambient, Vec3 directed, Vec3 direction) {
    const Vec3 mean = (ambient + directed) * 0.5f;
    const float total = glm::length(ambient) + glm::length(directed);
    // The ratio of the lengths goes into the fourth byte. Grey 60 ambient and grey 180 directed
    // give a mean of 120 and a part of 64, from which AddPoint gets back about 60 and 180. Two
    // black colours would divide by zero, hence the test.
    world.lightGridData1[index] = {{RoundToByte(mean.r), RoundToByte(mean.g), RoundToByte(mean.b)},
                                   RoundToByte(total > 0 ? glm::length(ambient) / total * 255 : 0)};
    for (int axis = 0; axis < 3; axis++)
        world.lightGridData2[index].direction[axis] = RoundToByte(128 + std::rint(127 * direction[axis]));
}

Vec3 BakedColor(std::array<uint8_t, 3> rgb) {
    // The array is a copy, so the map's own bytes stay as they are.
    R_ApplyOverbright(rgb);
    return Vec3(rgb[0], rgb[1], rgb[2]);
}

// The first byte is the angle from the z axis and the second the angle around it, with 255 as a
// full turn. Bytes (0, 0) give (0, 0, 1).
Vec3 DirectionOf(const dgridpoint_t& point) {
    constexpr float STEP = 2 * PI / 255;
    const float polar = point.latLong[0] * STEP;
    const float azimuth = point.latLong[1] * STEP;
    return {std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar)};
}

/// Points inside walls are black, and would darken what stands near them. A filled point counts for later ones.
void FillBlackPoints(world_t& world) {
    static constexpr float WEIGHTS[] = {0.25f, 0.5f, 0.25f};
    const glm::ivec3 counts = world.lightGridBounds;
    for (int index = 0; index < std::ssize(world.lightGridData1); index++) {
        if (world.lightGridData1[index].color != std::array<uint8_t, 3>{})
            continue;
        // Undoes index = x + counts.x * (y + counts.y * z). With counts of 4 and 3 for x and y,
        // index 17 is the place (1, 1, 1).
        const glm::ivec3 place(index % counts.x, index / counts.x % counts.y, index / counts.x / counts.y);
        // The box reaches one point to each side. The centre is black itself and so adds nothing,
        // and if all its neighbours are black too, the weight is 0 and the point stays black.
        const auto [sum, weight] = R_InterpolateLightGrid(world, place - 1, {WEIGHTS, WEIGHTS, WEIGHTS});
        // The sums are on a scale of 0 to 1, while StorePoint wants 0 to 255; dividing by the
        // weight makes up for neighbours that did not count.
        if (weight > 0)
            StorePoint(world, index, sum.ambient * (255 / weight), sum.directed * (255 / weight),
                       sum.direction / weight);
    }
}

} // namespace

void R_LoadLightGrid(world_t& world, const MapFile& map, Vec3 spacing) {
    if (glConfig2.max3DTextureSize == 0) {
        Log::Warn("Grid lighting disabled because of missing 3D texture support.");
        if (glConfig2.deluxeMapping)
            Log::Warn("Grid deluxe mapping disabled because of missing 3D texture support.");
        // The grid stays unallocated here, which R_CreateLightGridImages and R_LightForPoint
        // recognize by its empty data.
        return;
    }
    if (!r_precomputedLighting.Get())
        return R_SetDefaultLightGrid(world);

    Log::Debug("...loading light grid");
    if (!FitLattice(world, spacing, map.header.lumps[LUMP_LIGHTGRID].filelen)) {
        Log::Warn("light grid mismatch, default light grid used");
        return R_SetDefaultLightGrid(world);
    }

    for (size_t i = 0; i < map.lightGrid.size(); i++) {
        const dgridpoint_t& point = map.lightGrid[i];
        StorePoint(world, i, BakedColor(point.ambient), BakedColor(point.directed), DirectionOf(point));
    }
    // This has to wait until every point is stored, since it looks at neighbours with higher
    // indexes too.
    FillBlackPoints(world);
    Log::Debug("%i light grid points created", map.lightGrid.size());
}

void R_CreateLightGridImages(const world_t& world) {
    if (world.lightGridData1.empty())
        return;

    const glm::ivec3 size = world.lightGridBounds;
    const imageParams_t params{.bits = IMGFLAG_NO_PICMIP | IMGFLAG_DATA_TABLE,
                               .filter = size == glm::ivec3(1) ? FILTER_DEFAULT : FILTER_LINEAR,
                               .wrapType = WRAP_EDGE_CLAMP};
    trWorld.lightGrid1Image =
        R_Create3DImage("<lightGrid1>", std::as_bytes(world.lightGridData1), size.x, size.y, size.z, params);
    trWorld.lightGrid2Image =
        R_Create3DImage("<lightGrid2>", std::as_bytes(world.lightGridData2), size.x, size.y, size.z, params);
}
