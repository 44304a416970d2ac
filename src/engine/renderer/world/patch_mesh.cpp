/*
 * Turns a finished PatchGrid into the surface that is drawn, with its arrays in the hunk.
 * R_CreateSurfaceGridMesh first works out normals and tangent frames by looking from a vertex in
 * eight directions, across the seam where the grid closes into a ring, and then lays two triangles
 * over each grid cell. The grid is only read, so rows and columns must be inserted before this
 * runs; later changes to it do not reach the mesh.
 */
#include <optional>

#include "engine/renderer/world/hunk_copy.h"
#include "engine/renderer/world/patch_grid.h"

namespace {

/// The steps in column and row that lead once around a vertex.
constexpr glm::ivec2 DIRECTIONS[] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};

/// How far to look for a vertex that lies elsewhere.
constexpr int MAX_NEIGHBOUR_STEPS = 3;

/// Opposite edges that are nowhere further apart than this are one seam.
constexpr float SEAM_WIDTH = 1;

// `direction` is a unit vector from the vertex to its neighbour, while `st` is the neighbour's own
// texture coordinate, not a difference.
struct Neighbour {
    Vec3 direction;
    Vec2 st;
};

// Compares squares, which saves a root. A gap of exactly SEAM_WIDTH still counts as a seam.
bool FormSeam(const srfVert_t& a, const srfVert_t& b) {
    return glm::dot(a.xyz - b.xyz, a.xyz - b.xyz) <= SEAM_WIDTH * SEAM_WIDTH;
}

/// Whether the columns, and whether the rows, close into a ring.
glm::bvec2 FindSeams(const PatchGrid& grid) {
    // x is the column axis and y the row axis, as in the places and steps below. One pair of
    // points too far apart is enough to clear an axis.
    glm::bvec2 wraps(true);
    for (int row = 0; row < grid.Height(); row++)
        wraps.x = wraps.x && FormSeam(grid.At(row, 0), grid.At(row, grid.Width() - 1));
    for (int column = 0; column < grid.Width(); column++)
        wraps.y = wraps.y && FormSeam(grid.At(0, column), grid.At(grid.Height() - 1, column));
    return wraps;
}

std::optional<Neighbour> FindNeighbour(const PatchGrid& grid, glm::bvec2 wraps, glm::ivec2 place, glm::ivec2 step) {
    const glm::ivec2 last(grid.Width() - 1, grid.Height() - 1);
    for (int distance = 1; distance <= MAX_NEIGHBOUR_STEPS; distance++) {
        // Patches may have vertices that coincide, so the search goes on past them in the same
        // direction.
        glm::ivec2 other = place + step * distance;
        for (int axis = 0; axis < 2; axis++) {
            // The first and last lines of a ring are the same place, so wrapping skips one of
            // them: with 9 columns, -1 becomes 7 and 9 becomes 1. On a small grid the result can
            // still lie outside (3 columns: -3 becomes -1), which the next test catches.
            if (wraps[axis])
                other[axis] += other[axis] < 0 ? last[axis] : other[axis] > last[axis] ? -last[axis] : 0;
            if (other[axis] < 0 || other[axis] > last[axis])
                return std::nullopt;
        }
        const srfVert_t& vertex = grid.At(other.y, other.x);
        // A zero offset has no direction to normalize.
        if (const Vec3 offset = vertex.xyz - grid.At(place.y, place.x).xyz; glm::dot(offset, offset) != 0)
            return Neighbour{Normalize(offset), vertex.st};
    }
    return std::nullopt;
}

/// The vertex with the mean normal and tangents of the corners around it.
srfVert_t WithTangentFrame(const PatchGrid& grid, glm::bvec2 wraps, glm::ivec2 place) {
    std::array<std::optional<Neighbour>, std::size(DIRECTIONS)> around;
    // Neighbours are stored in circular order, so two successive entries enclose one corner.
    for (size_t i = 0; i < around.size(); i++)
        around[i] = FindNeighbour(grid, wraps, place, DIRECTIONS[i]);

    srfVert_t vertex = grid.At(place.y, place.x);
    Vec3 tangent(0), binormal(0), normal(0);
    bool anyCorner = false;
    for (size_t i = 0; i < around.size(); i++) {
        const std::optional<Neighbour>& a = around[i];
        // The modulo pairs the last direction with the first and closes the circle.
        const std::optional<Neighbour>& b = around[(i + 1) % around.size()];
        // Taking b before a makes the normal follow column step cross row step in all eight
        // corners; swapping them would turn the surface's normals round. A corner that lacks a
        // neighbour, as at an open border, gets zero and is skipped.
        const Vec3 cornerNormal = a && b ? Normalize(glm::cross(b->direction, a->direction)) : Vec3(0);
        if (cornerNormal == Vec3(0))
            continue;

        // The directions are relative to the vertex, which therefore sits at the origin.
        const Tangents corner = R_CalcTangents(Vec3(0), a->direction, b->direction, vertex.st, a->st, b->st);
        tangent += corner.tangent;
        binormal += corner.binormal;
        normal += cornerNormal;
        anyCorner = true;
    }
    // If no corner could be formed, the normal points up and both tangents are still zero.
    vertex.normal = anyCorner ? Normalize(normal) : Vec3(0, 0, 1);
    vertex.qtangent = R_TBNtoQtangents(tangent, binormal, vertex.normal);
    return vertex;
}

/// The grid's vertices with their normals and tangent frames, in the hunk.
std::span<srfVert_t> MakeMeshNormals(const PatchGrid& grid) {
    const auto verts = Hunk_AllocArray<srfVert_t>(std::ssize(grid.verts));
    const glm::bvec2 wraps = FindSeams(grid);
    // Keeps the grid's order, row after row, which the triangle indices depend on.
    auto next = verts.begin();
    for (int row = 0; row < grid.Height(); row++) {
        for (int column = 0; column < grid.Width(); column++)
            *next++ = WithTangentFrame(grid, wraps, {column, row});
    }
    return verts;
}

std::span<srfTriangle_t> MakeMeshTriangles(int width, int height) {
    const auto triangles = Hunk_AllocArray<srfTriangle_t>(2 * (width - 1) * (height - 1));
    auto next = triangles.begin();
    for (int row = 0; row < height - 1; row++) {
        for (int column = 0; column < width - 1; column++) {
            // With width 3, row 1 and column 0, the corner is 3 and the triangles are {3, 6, 4}
            // and {4, 6, 7}. Both wind the same way and share the edge from 4 to 6.
            const int corner = row * width + column;
            *next++ = {corner, corner + width, corner + 1};
            *next++ = {corner + 1, corner + width, corner + width + 1};
        }
    }
    return triangles;
}

} // namespace

srfGridMesh_t& R_CreateSurfaceGridMesh(const PatchGrid& grid) {
    auto& mesh = HunkNew<srfGridMesh_t>();
    mesh.surfaceType = SF_GRID;
    mesh.width = grid.Width();
    mesh.height = grid.Height();
    mesh.verts = MakeMeshNormals(grid);
    mesh.triangles = MakeMeshTriangles(mesh.width, mesh.height);
    mesh.lodOrigin = grid.lodOrigin;
    mesh.lodRadius = grid.lodRadius;
    // The errors stay parallel to the columns and rows: one value for each line of vertices.
    mesh.widthLodError = HunkCopy(grid.columnErrors);
    mesh.heightLodError = HunkCopy(grid.rowErrors);

    Bounds bounds = CLEARED_BOUNDS;
    for (const srfVert_t& vertex : mesh.verts)
        bounds.Add(vertex.xyz);
    mesh.SetBounds(bounds);
    return mesh;
}
