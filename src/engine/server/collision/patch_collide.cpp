/*
 * Builds the collision facets of curved patches and triangle soups. Both entry points check their
 * input first, since the code behind them indexes without checks. They then find the planes of all
 * triangles, add a facet for each usable one with borders along its edges, and let
 * FacetBuilder::Finish assemble the result. A patch is first refined into a grid, whose quads can
 * border on their neighbours' planes; a soup's triangles get upright edge planes only.
 */
#include "engine/server/collision/patch_collide.h"

#include "common/errors.h"
#include "engine/server/collision/facet_builder.h"
#include "engine/server/collision/log.h"
#include "engine/server/collision/patch_grid.h"

namespace {

constexpr size_t MAX_PATCH_VERTS = 4096;
constexpr size_t SHADER_MAX_VERTEXES = 10000;
constexpr size_t SHADER_MAX_INDEXES = 60000;

// Zero is a valid plane number, so the test has to be against NO_PLANE.
int FirstOf(int plane, int fallback) {
    return plane != NO_PLANE ? plane : fallback;
}

/// Turns each quad of a grid into one facet, or into two if it is not flat.
class GridFacets {
public:
    explicit GridFacets(const cGrid_t& grid) : grid_(grid), columns_(grid.Width() - 1), rows_(grid.Height() - 1) {}

    cPatchCollide_t Build() {
        // The planes of all quads are found before any facet is added, because AddQuad looks at
        // the neighbours on all four sides. The push order, column by column, is what the index in
        // Quad relies on.
        for (int i = 0; i < columns_; i++) {
            for (int j = 0; j < rows_; j++) {
                const auto [topLeft, topRight, bottomRight, bottomLeft] = Corners(i, j);
                quads_.push_back(
                    {builder_.Plane(topLeft, topRight, bottomRight), builder_.Plane(bottomRight, bottomLeft, topLeft)});
            }
        }
        for (int i = 0; i < columns_; i++) {
            for (int j = 0; j < rows_; j++)
                AddQuad(i, j);
        }

        Bounds bounds = Bounds::Empty();
        for (const auto& column : grid_.points) {
            for (Vec3 point : column)
                bounds.Add(point);
        }
        return builder_.Finish(bounds);
    }

private:
    /// The planes of the triangle with the top and right edges, and of that with the other two.
    struct QuadPlanes {
        int upper = NO_PLANE;
        int lower = NO_PLANE;
    };

    std::array<Vec3, 4> Corners(int i, int j) const {
        const auto& p = grid_.points;
        return {p[i][j], p[i + 1][j], p[i + 1][j + 1], p[i][j + 1]};
    }

    /// Beyond the grid's edge there is a quad only where the grid wraps.
    QuadPlanes Quad(int i, int j) const {
        // The width is added first because % keeps the sign of a negative number in C++. With 8
        // columns, -1 becomes 7 and 8 becomes 0.
        if (grid_.wrapWidth)
            i = (i + columns_) % columns_;
        if (grid_.wrapHeight)
            j = (j + rows_) % rows_;
        // With 4 columns of 2 rows, quad (3, 1) is at 3 * 2 + 1 = 7.
        return i >= 0 && i < columns_ && j >= 0 && j < rows_ ? quads_[i * rows_ + j] : QuadPlanes{};
    }

    /// The neighbour's plane borders a triangle, unless there is none or the two lie in one plane.
    int Border(int neighbour, int own, int otherHalf, Vec3 p1, Vec3 p2, Vec3 foot) {
        if (neighbour != NO_PLANE && neighbour != own)
            return neighbour;
        // An edge plane stands on the triangle's own plane, or on that of the quad's other half if
        // this triangle has none.
        return builder_.EdgePlane(FirstOf(own, otherHalf), p1, p2, foot);
    }

    void AddQuad(int i, int j) {
        const auto [topLeft, topRight, bottomRight, bottomLeft] = Corners(i, j);
        const auto [upper, lower] = Quad(i, j);
        // A neighbour is asked for the triangle that shares the edge. The quad above touches this
        // one with its bottom edge, which belongs to its lower half; the quad to the left touches
        // with its right edge, which belongs to its upper half.
        const int top = Border(Quad(i, j - 1).lower, upper, lower, topLeft, topRight, topLeft);
        const int bottom = Border(Quad(i, j + 1).upper, lower, upper, bottomRight, bottomLeft, bottomLeft);
        const int left = Border(Quad(i - 1, j).upper, lower, upper, bottomLeft, topLeft, topLeft);
        const int right = Border(Quad(i + 1, j).lower, upper, lower, topRight, bottomRight, topRight);

        // A full table ends the surface even where this quad would add nothing.
        builder_.CheckRoom();
        // The table stores each plane once, so equal numbers mean that both halves lie in one
        // plane and a single four-sided facet will do. If both are NO_PLANE, the quad has no area
        // and adds nothing.
        if (upper == lower) {
            if (upper != NO_PLANE)
                builder_.Add(upper, {top, right, bottom, left}, {topLeft, topRight, bottomRight, bottomLeft});
            return;
        }

        // Across the diagonal, the other half is the neighbour, so its plane is the border. If
        // that half has no plane, the border on its outer side stands in, and an edge plane is the
        // last resort.
        int diagonal = FirstOf(lower, bottom);
        if (diagonal == NO_PLANE)
            diagonal = builder_.EdgePlane(upper, bottomRight, topLeft, bottomRight);
        builder_.Add(upper, {top, right, diagonal}, {topLeft, topRight, bottomRight});

        diagonal = FirstOf(upper, top);
        if (diagonal == NO_PLANE)
            diagonal = builder_.EdgePlane(lower, topLeft, bottomRight, topLeft);
        builder_.Add(lower, {bottom, left, diagonal}, {bottomRight, bottomLeft, topLeft});
    }

    // Only a reference, so the grid must outlive Build. CM_GeneratePatchCollide passes a
    // temporary, which lasts because Build is called in the same expression.
    const cGrid_t& grid_;
    int columns_;
    int rows_;
    std::vector<QuadPlanes> quads_;
    FacetBuilder builder_;
};

void CheckSoup(std::span<const Vec3> vertices, std::span<const int32_t> indexes) {
    if (vertices.size() > SHADER_MAX_VERTEXES)
        Sys::Drop("CMod_LoadSurfaces: SHADER_MAX_VERTEXES");
    if (indexes.size() > SHADER_MAX_INDEXES)
        Sys::Drop("CMod_LoadSurfaces: SHADER_MAX_INDEXES");
    // This has to pass before the corners are looked up, as the `triangle` lambda uses the indexes
    // unchecked.
    for (int32_t index : indexes) {
        if (index < 0 || index >= std::ssize(vertices))
            Sys::Drop("CMod_LoadSurfaces: Bad index in trisoup surface");
    }
    if (vertices.size() < 3 || indexes.size() < 3)
        Sys::Drop("CM_GenerateTriangleSoupCollide: bad parameters: (%i, %p, %i, %p)", vertices.size(), vertices.data(),
                  indexes.size(), indexes.data());
}

} // namespace

cPatchCollide_t CM_GeneratePatchCollide(int width, int height, std::span<const Vec3> points) {
    // Computed in 64 bits, since 70000 * 70000 would overflow an int before the limit could reject
    // it.
    const int64_t count = int64_t{width} * height;
    if (count > int64_t{MAX_PATCH_VERTS})
        Sys::Drop("CMod_LoadSurfaces: MAX_PATCH_VERTS");
    if (width < 3 || height < 3 || std::ssize(points) < count)
        Sys::Drop("CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height, points.data());
    // Neighbouring curve pieces share a column of control points, so n pieces take 2n + 1 columns:
    // 3, 5, 7 and so on.
    if (width % 2 == 0 || height % 2 == 0)
        Sys::Drop("CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    // The count alone does not ensure this: 131 * 3 is just 393 points, yet 131 exceeds the grid's
    // limit of 129.
    if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE)
        Sys::Drop("CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");
    return GridFacets(cGrid_t::Refine(width, height, points)).Build();
}

cPatchCollide_t CM_GenerateTriangleSoupCollide(std::span<const Vec3> vertices, std::span<const int32_t> indexes) {
    CheckSoup(vertices, indexes);
    auto triangle = [&](size_t number) {
        return std::array{vertices[indexes[3 * number]], vertices[indexes[3 * number + 1]],
                          vertices[indexes[3 * number + 2]]};
    };

    FacetBuilder builder;
    Bounds bounds = Bounds::Empty();
    // The division drops an incomplete last triangle, so 7 indexes give 2 triangles.
    std::vector<int> planes(indexes.size() / 3);
    for (size_t i = 0; i < planes.size(); i++) {
        const auto [a, b, c] = triangle(i);
        planes[i] = builder.Plane(a, b, c);
        for (Vec3 corner : {a, b, c})
            bounds.Add(corner);
    }
    for (size_t i = 0; i < planes.size(); i++) {
        const auto [a, b, c] = triangle(i);
        auto edge = [&](Vec3 from, Vec3 to) { return builder.EdgePlane(planes[i], from, to, from); };
        // A triangle without a plane adds no facet, though its corners already count in the
        // bounds.
        if (planes[i] != NO_PLANE)
            builder.Add(planes[i], {edge(a, b), edge(b, c), edge(c, a)}, {a, b, c});
    }

    cPatchCollide_t soup = builder.Finish(bounds);
    cmLog.Debug("CM_GenerateTriangleSoupCollide: %i planes %i facets", soup.planes.size(), soup.facets.size());
    return soup;
}
