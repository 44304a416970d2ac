/*
 * Checks the collision shapes built from curved patches and from triangle soups, and the table
 * that merges nearly equal planes. Helpers make control points or numbered triangles for the
 * generators. The resulting facets are read back through Outward, which turns a border's plane by
 * its flag, and Holds, which tests a point against a facet's borders. The tests for refused input
 * compare the start of the text that a drop carries.
 */
#include <gtest/gtest.h>

#include "engine/server/collision/patch_collide.h"
#include "engine/server/collision/patch_grid.h"
#include "engine/server/collision/plane_table.h"
#include "support/drop.h"

using Testing::DropMessage;

namespace {

/// A border as the plane that the facet lies behind.
plane_t Outward(const cPatchCollide_t& collide, cBorder_t border) {
    // A border is an index into the shape's shared planes plus a flag, so two facets can use one
    // plane from opposite sides. With inward set, the normal and the distance change sign
    // together.
    const plane_t& plane = collide.planes[border.plane].plane;
    return border.inward ? -plane : plane;
}

// The facet is treated as the space behind all its borders, with 0.1 units of slack so that points
// lying on the surface or an edge still count.
bool Holds(const cPatchCollide_t& collide, const cFacet_t& facet, Vec3 point) {
    return std::ranges::all_of(facet.Borders(),
                               [&](cBorder_t border) { return Outward(collide, border).Distance(point) <= 0.1f; });
}

bool HasBorder(const cPatchCollide_t& collide, const cFacet_t& facet, plane_t wanted) {
    return std::ranges::any_of(facet.Borders(), [&](cBorder_t border) {
        // The table may hand back a stored plane that is slightly off the one asked for, so the
        // distance may differ by up to 0.02, the same margin that the PlaneTable test finds.
        const plane_t plane = Outward(collide, border);
        return glm::distance(plane.normal, wanted.normal) < 1e-4f && std::abs(plane.dist - wanted.dist) < 0.02f;
    });
}

/// Control points row by row, from a function of the column and the row.
std::vector<Vec3> Grid(int width, int height, auto point) {
    // Point (column, row) ends up at index row * width + column, the layout that the patch
    // generator and cGrid_t::Refine are given here.
    std::vector<Vec3> points;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++)
            points.push_back(point(column, row));
    }
    return points;
}

std::vector<Vec3> FlatGrid(int width, int height) {
    return Grid(width, height, [](int column, int row) { return Vec3(8 * column, 8 * row, 0); });
}

// Numbers the corners 0, 1, 2 and so on, so each three in a row form a triangle and no corner is
// shared through its index.
cPatchCollide_t Soup(std::vector<Vec3> corners) {
    std::vector<int32_t> indexes(corners.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    return CM_GenerateTriangleSoupCollide(corners, indexes);
}

} // namespace

TEST(PatchCollide, ChecksItsSizes) {
    // Each row breaks one rule. 65x65 has odd sides below the grid limit but 4225 points in total,
    // so it is the product that is refused.
    const std::tuple<int, int, std::string_view> cases[] = {
        {2, 3, "CM_GeneratePatchFacets: bad parameters"},
        {3, 1, "CM_GeneratePatchFacets: bad parameters"},
        {4, 3, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
        {131, 3, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE"},
        {65, 65, "CMod_LoadSurfaces: MAX_PATCH_VERTS"},
        {129, 31, ""},
    };
    for (auto [width, height, message] : cases) {
        const std::vector<Vec3> points = FlatGrid(width, height);
        EXPECT_TRUE(DropMessage([&] { CM_GeneratePatchCollide(width, height, points); }).starts_with(message))
            << width << "x" << height;
    }
    // A 3x3 patch needs 9 points and gets 6. The wording of the drop is left open; it just has to
    // happen.
    EXPECT_NE(DropMessage([] { CM_GeneratePatchCollide(3, 3, FlatGrid(3, 2)); }), "") << "too few points";
}

TEST(PatchCollide, RefusesMoreThan20000Planes) {
    // 129 x 31 control points that refine to 128 x 120 twisted quads, each with two planes.
    const std::vector<Vec3> points = Grid(129, 31, [](int column, int row) {
        // The term 4 * column * row bends each quad out of a plane, so its two triangles can't
        // share one. That asks for 128 * 120 * 2 = 30720 planes, well above 20000.
        return Vec3(8 * column, 32 * row + (row % 2) * 600, (column % 2) * 40 + 4 * column * row);
    });
    // Refining on its own succeeds, which shows that the drop below comes from the number of
    // planes and not from the size of the grid.
    const cGrid_t grid = cGrid_t::Refine(129, 31, points);
    EXPECT_EQ(grid.Width(), 121);
    EXPECT_EQ(grid.Height(), 129);
    EXPECT_EQ(DropMessage([&] { CM_GeneratePatchCollide(129, 31, points); }), "CM_FindPlane: SHADER_MAX_TRIANGLES");
}

TEST(PatchCollide, CollapsesAFlatPatchToOneFacet) {
    const cPatchCollide_t patch = CM_GeneratePatchCollide(3, 3, FlatGrid(3, 3));
    ASSERT_EQ(patch.facets.size(), 1u);
    const cFacet_t& facet = patch.facets[0];
    // Four edges and its own plane; every bevel would repeat one of them.
    EXPECT_EQ(facet.numBorders, 5);
    // The last border is the facet's own plane turned over. Through Outward it rejects points more
    // than 0.1 behind the surface.
    EXPECT_EQ(facet.Borders().back().plane, facet.surfacePlane);
    EXPECT_TRUE(facet.Borders().back().inward);
    EXPECT_TRUE(Holds(patch, facet, {8, 8, 0}));
    // Each point lies one unit past one edge of the 16x16 square, ten times the slack that Holds
    // allows.
    for (Vec3 outside : {Vec3(-1, 8, 0), Vec3(17, 8, 0), Vec3(8, -1, 0), Vec3(8, 17, 0)})
        EXPECT_FALSE(Holds(patch, facet, outside)) << outside.x << " " << outside.y << " " << outside.z;
    // The bounds are one unit wider on each side than the points, which span 0 to 16 in x and y
    // and are flat in z.
    EXPECT_EQ(patch.bounds.mins, Vec3(-1, -1, -1));
    EXPECT_EQ(patch.bounds.maxs, Vec3(17, 17, 1));
}

TEST(PatchCollide, SubdividesWhereTheCurveStrays16Units) {
    // A quadratic curve passes its middle at a quarter of each end plus half the control point.
    // With ends at 0 and a control point at 31.8 that is 15.9 above the chord, and two columns are
    // enough; at 32 it is 16, and the middle column stays.
    for (auto [height, columns] : {std::pair{15.9f, 2}, {16.0f, 3}}) {
        // The middle column rises twice as high as the curve does between its ends.
        const std::vector<Vec3> points =
            Grid(3, 3, [&](int column, int row) { return Vec3(32 * column, 32 * row, column == 1 ? 2 * height : 0); });
        const cGrid_t grid = cGrid_t::Refine(3, 3, points);
        // Refinement leaves rows and columns exchanged.
        EXPECT_EQ(grid.Height(), columns) << height;
        // The other direction is straight, so its middle row is dropped and two remain.
        EXPECT_EQ(grid.Width(), 2) << height;
    }
}

TEST(PatchCollide, WrapsATubeAtItsSeam) {
    // Around the z axis in two half turns; rows go up.
    auto tube = [](float opening) {
        // The control points at y = 128 and -128 pull each half turn to y = 64 and -64 at its
        // middle. The last point meets the first when opening is 0; with 1 it leaves a gap of one
        // unit.
        const Vec3 around[] = {{64, 0, 0}, {0, 128, 0}, {-64, 0, 0}, {0, -128, 0}, {64, opening, 0}};
        return Grid(5, 3, [&](int column, int row) { return around[column] + Vec3(0, 0, 32 * row); });
    };
    const cGrid_t closed = cGrid_t::Refine(5, 3, tube(0)), open = cGrid_t::Refine(5, 3, tube(1));
    // The columns run around the tube, and refinement exchanges the directions, so the closed
    // direction is the grid's height.
    EXPECT_TRUE(closed.wrapHeight);
    EXPECT_FALSE(closed.wrapWidth);
    EXPECT_FALSE(open.wrapHeight);

    // Across the seam the borders are the neighbours' planes, where an open tube needs edge planes of its own.
    const cPatchCollide_t wrapped = CM_GeneratePatchCollide(5, 3, tube(0));
    const cPatchCollide_t unwrapped = CM_GeneratePatchCollide(5, 3, tube(1));
    EXPECT_EQ(wrapped.facets.size(), unwrapped.facets.size());
    EXPECT_LT(wrapped.planes.size(), unwrapped.planes.size());
    for (const cFacet_t& facet : wrapped.facets) {
        // Halved, the points are (31.5, 0, 8) and (0, 47.5, 8), inside a wall that crosses those
        // axes at 64. No facet's borders may reach inwards that far.
        for (Vec3 inside : {Vec3(63, 0, 16), Vec3(0, 95, 16)})
            EXPECT_FALSE(Holds(wrapped, facet, inside * 0.5f)) << "the tube is hollow";
    }
}

TEST(PatchCollide, GivesAQuadWithTwoCornersInOneAPlaneOnlyForItsTriangle) {
    // The last row is one point three times, so the patch is the triangle (0, 0), (64, 0), (64,
    // 64), and one half of its quad has no area.
    const Vec3 rows[] = {{0, 0, 0},   {32, 0, 0},  {64, 0, 0},  {32, 32, 0}, {48, 32, 0},
                         {64, 32, 0}, {64, 64, 0}, {64, 64, 0}, {64, 64, 0}};
    const cPatchCollide_t patch = CM_GeneratePatchCollide(3, 3, rows);
    ASSERT_EQ(patch.facets.size(), 1u);
    // The diagonal x = y is the limit: (48, 16) lies on the triangle's side of it, and (16, 48) on
    // the side where the empty half would be.
    EXPECT_TRUE(Holds(patch, patch.facets[0], {48, 16, 0}));
    EXPECT_FALSE(Holds(patch, patch.facets[0], {16, 48, 0}));
}

TEST(SoupCollide, GivesATriangleItsEdgesThenBevelsThenItsPlane) {
    const Vec3 corners[] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 32}};
    const cPatchCollide_t soup = Soup({corners[0], corners[1], corners[2]});
    ASSERT_EQ(soup.facets.size(), 1u);
    const cFacet_t& facet = soup.facets[0];
    // Border number edge runs through corners edge and edge + 1, and the third corner must lie
    // behind it. This fixes both the order of the borders and the way they face.
    for (int edge = 0; edge < 3; edge++) {
        const plane_t plane = Outward(soup, facet.borders[edge]);
        EXPECT_NEAR(plane.Distance(corners[edge]), 0, 0.01f) << edge;
        EXPECT_NEAR(plane.Distance(corners[(edge + 1) % 3]), 0, 0.01f) << edge;
        EXPECT_LT(plane.Distance(corners[(edge + 2) % 3]), -1) << edge;
    }
    // The triangle's box is 0 to 64 in x and y and 0 to 32 in z. A side facing down an axis has
    // the negated minimum as its distance, which is 0 here.
    const std::pair<Vec3, float> extents[] = {{{1, 0, 0}, 64}, {{-1, 0, 0}, 0}, {{0, 1, 0}, 64},
                                              {{0, -1, 0}, 0}, {{0, 0, 1}, 32}, {{0, 0, -1}, 0}};
    for (auto [normal, dist] : extents)
        EXPECT_TRUE(HasBorder(soup, facet, {normal, dist})) << normal.x << " " << normal.y << " " << normal.z;
    EXPECT_EQ(facet.Borders().back().plane, facet.surfacePlane);
    EXPECT_TRUE(Holds(soup, facet, (corners[0] + corners[1] + corners[2]) / 3.0f));
    // The first three points lie past one edge each; (40, 40, 20), for example, has x + y = 80
    // where the slanted edge allows 64. The fourth is within the edges and the box, but the
    // triangle faces down and is at z = 8 there, so z = 30 is behind it and its own plane rejects
    // it.
    for (Vec3 outside : {Vec3(32, -4, 0), Vec3(-4, 32, 16), Vec3(40, 40, 20), Vec3(16, 16, 30)})
        EXPECT_FALSE(Holds(soup, facet, outside)) << outside.x << " " << outside.y << " " << outside.z;
}

TEST(SoupCollide, KeepsFacetsWithinTheWorldsExtent) {
    // On a slanted plane the start square reaches farther along an axis than the limit allows.
    for (auto [size, facets] : {std::pair{50000.0f, 1u}, {100000.0f, 0u}}) {
        const cPatchCollide_t soup = Soup({{size, -size, 0}, {0, size, -size}, {-size, 0, size}});
        EXPECT_EQ(soup.facets.size(), facets) << size;
    }

    // Beyond the start square the axial bevel stops at its edge.
    const cPatchCollide_t far = Soup({{70000, 0, 0}, {70000, 64, 0}, {70000, 0, 64}});
    ASSERT_EQ(far.facets.size(), 1u);
    // The lowest x of the triangle would give a distance of -70000. The border found is at -65535
    // instead, which admits points from x = 65535 upwards.
    EXPECT_TRUE(HasBorder(far, far.facets[0], {{-1, 0, 0}, -65535}));
}

TEST(SoupCollide, RefusesBadTriangles) {
    // The oversized lists hold nothing but zeros, which are valid positions and indexes, so their
    // length alone gets them refused. In outside, index 3 is one past the last of three vertices.
    const std::vector<Vec3> three(3, Vec3(0)), many(10001, Vec3(0));
    const std::vector<int32_t> indexes{0, 1, 2}, outside{0, 1, 3}, tooMany(60001, 0);
    const std::tuple<std::span<const Vec3>, std::span<const int32_t>, std::string_view> cases[] = {
        {many, indexes, "CMod_LoadSurfaces: SHADER_MAX_VERTEXES"},
        {three, tooMany, "CMod_LoadSurfaces: SHADER_MAX_INDEXES"},
        {three, outside, "CMod_LoadSurfaces: Bad index in trisoup surface"},
        {std::span(three).first(2), std::span(indexes).first(2), "CM_GenerateTriangleSoupCollide: bad parameters"},
    };
    for (auto [vertices, list, message] : cases)
        EXPECT_TRUE(DropMessage([&] { CM_GenerateTriangleSoupCollide(vertices, list); }).starts_with(message))
            << message;
    EXPECT_EQ(Soup({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).facets.size(), 0u) << "a triangle on one line has no plane";
}

TEST(PlaneTable, SharesPlanesWithinItsEpsilons) {
    PlaneTable table;
    const int first = table.CM_FindPlane({0, 0, 10}, {0, 64, 10}, {64, 0, 10});
    // These are three other points of the same plane in the same turning direction, so the lookup
    // goes by the plane and not by the points.
    EXPECT_EQ(table.CM_FindPlane({64, 64, 10}, {64, 0, 10}, {0, 64, 10}), first) << "the same winding";
    EXPECT_NE(table.CM_FindPlane({0, 0, 10}, {64, 0, 10}, {0, 64, 10}), first) << "the other winding";

    const plane_t up{{0, 0, 1}, 10};
    // The table now also holds the plane facing the other way. Starting afresh leaves a single
    // plane, so the flipped lookups below have to find that one.
    table = PlaneTable();
    EXPECT_EQ(table.CM_FindPlane({0, 0, 10}, {0, 64, 10}, {64, 0, 10}), first);
    EXPECT_EQ(table.CM_FindPlane2({up.normal, 10.019f}).plane, first);
    EXPECT_FALSE(table.CM_FindPlane2({up.normal, 10.019f}).inward);
    EXPECT_EQ(table.CM_FindPlane2({-up.normal, -10.019f}).plane, first);
    EXPECT_TRUE(table.CM_FindPlane2({-up.normal, -10.019f}).inward) << "flipped";
    // 0.021 is just past the margin of 0.02 and adds a plane. This comes last because 10.019 would
    // then be near two stored planes.
    EXPECT_NE(table.CM_FindPlane2({up.normal, 10.021f}).plane, first);
}
