#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/map_format.h"
#include "common/surface_flags.h"

// The surfaces of a map that is being made. Vertices come out white, with their normals and texture coordinates set and
// lightmap coordinates of zero unless stated.
namespace Content {

struct MapMaterial {
    MapMaterial(const char* name) : name(name) {}
    MapMaterial(std::string name, float repeat = 128, uint32_t contents = CONTENTS_SOLID, uint32_t surfaceFlags = 0)
        : name(std::move(name)), repeat(repeat), contents(contents), surfaceFlags(surfaceFlags) {}

    std::string name;
    float repeat = 128; ///< The size of its texture in the world
    uint32_t contents = CONTENTS_SOLID;
    uint32_t surfaceFlags = 0;
};

struct MapSurface {
    Bounds GetBounds() const;

    MapMaterial material;
    mapSurfaceType_t type;
    std::vector<drawVert_t> vertices; ///< A flare has one, which gives its origin, normal and colour
    std::vector<int32_t> indexes = {};
    int patchWidth = 0;
    int patchHeight = 0;
    int lightmap = -1;
    /// Patches are stitched to those with the same bounds here. Without any, a patch has its own.
    std::optional<Bounds> lodBounds = {};
};

/// The directions to the right and down for someone who faces a plane upright. For a floor they are +x and -y.
std::array<Vec3, 2> PlaneAxes(Vec3 normal);

/// Gives the surface the texture coordinates of a wall or floor with this normal, so that neighbours match.
void ProjectTexture(MapSurface& surface, Vec3 normal);

/// A convex polygon whose corners run clockwise when seen from its front.
MapSurface Face(const MapMaterial& material, const std::vector<Vec3>& corners);

/// A parallelogram that faces along right x up, as a face of `cells` x `cells` quads. Its texture and lightmap
/// coordinates both run from 0 at the top left to 1 at the bottom right.
MapSurface Panel(const MapMaterial& material, Vec3 bottomLeft, Vec3 right, Vec3 up, int cells = 1);

/// The sides of a box, facing out, in the order -x, +x, -y, +y, -z, +z.
std::vector<MapSurface> BoxFaces(const MapMaterial& material, const Bounds& box);

/// The same surface, seen from its other side. For faces and triangle soups.
MapSurface Flipped(MapSurface surface);

/// A quadratic patch from control points, row by row. It faces along (direction of a row) x (direction of a column).
/// Texture coordinates follow the lengths of its first row and column; lightmap coordinates run from 0 to 1.
MapSurface Patch(const MapMaterial& material, int width, int height, const std::vector<Vec3>& points);

/// A triangle soup with smooth normals. Triangles run clockwise when seen from their front.
MapSurface Soup(const MapMaterial& material, const std::vector<Vec3>& points, std::vector<int32_t> indexes);

/// The triangles of a grid of vertices, given row by row, that faces as a patch does.
std::vector<int32_t> GridIndexes(int width, int height);

} // namespace Content
