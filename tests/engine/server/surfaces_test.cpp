#include <gtest/gtest.h>

#include "engine/server/collision/patch_collide.h"
#include "support/drop.h"

using Testing::DropMessage;

namespace {

constexpr float EPSILON = 0.1f;

/// A border as the plane that the facet lies behind.
plane_t Outward(const cPatchCollide_t& collide, cBorder_t border) {
    const plane_t& plane = collide.planes[border.plane].plane;
    return border.inward ? -plane : plane;
}

/// Whether the point lies within every border of the facet.
bool Holds(const cPatchCollide_t& collide, const cFacet_t& facet, Vec3 point) {
    for (cBorder_t border : facet.Borders()) {
        if (Outward(collide, border).Distance(point) > EPSILON)
            return false;
    }
    return true;
}

bool AnyHolds(const cPatchCollide_t& collide, Vec3 point) {
    for (const cFacet_t& facet : collide.facets) {
        if (Holds(collide, facet, point))
            return true;
    }
    return false;
}

/// Whether the facet is closed off by the plane, as by an axial bevel at its extent.
bool HasBorder(const cPatchCollide_t& collide, const cFacet_t& facet, plane_t wanted) {
    for (cBorder_t border : facet.Borders()) {
        const plane_t plane = Outward(collide, border);
        if (glm::distance(plane.normal, wanted.normal) < 1e-4f && std::abs(plane.dist - wanted.dist) < EPSILON)
            return true;
    }
    return false;
}

} // namespace

TEST(TriangleSoup, HasAFacetBoundedByItsEdgesAndAxialBevels) {
    const Vec3 corners[] = {{0, 0, 0}, {64, 0, 0}, {0, 64, 32}};
    const int32_t indexes[] = {0, 1, 2};
    const cPatchCollide_t soup = CM_GenerateTriangleSoupCollide(corners, indexes);
    ASSERT_EQ(soup.facets.size(), 1u);
    const cFacet_t& facet = soup.facets[0];

    for (Vec3 corner : corners)
        EXPECT_TRUE(Holds(soup, facet, corner));
    EXPECT_TRUE(Holds(soup, facet, (corners[0] + corners[1] + corners[2]) / 3.0f));
    // Beyond each edge, within the triangle's plane, and off the plane.
    for (Vec3 outside : {Vec3(32, -4, 0), Vec3(-4, 32, 16), Vec3(40, 40, 20), Vec3(16, 16, 30)})
        EXPECT_FALSE(Holds(soup, facet, outside)) << outside.x << " " << outside.y << " " << outside.z;

    const std::pair<Vec3, float> extents[] = {{{1, 0, 0}, 64}, {{-1, 0, 0}, 0}, {{0, 1, 0}, 64},
                                              {{0, -1, 0}, 0}, {{0, 0, 1}, 32}, {{0, 0, -1}, 0}};
    for (auto [normal, dist] : extents)
        EXPECT_TRUE(HasBorder(soup, facet, {normal, dist})) << normal.x << " " << normal.y << " " << normal.z;
    EXPECT_EQ(soup.bounds.mins, Vec3(-1, -1, -1));
    EXPECT_EQ(soup.bounds.maxs, Vec3(65, 65, 33));
}

TEST(Patch, CoversItsRefinedCurveAndNothingBeside) {
    // A quarter pipe: flat along x, curved in y and z from the floor up to a wall.
    std::vector<Vec3> points;
    for (float x : {0.0f, 64.0f, 128.0f}) {
        for (Vec3 profile : {Vec3(0, 0, 0), Vec3(0, 64, 0), Vec3(0, 64, 64)})
            points.push_back(profile + Vec3(x, 0, 0));
    }
    // Rows run along the curve; the patch is 3 by 3.
    std::vector<Vec3> rows(9);
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++)
            rows[row * 3 + column] = points[column * 3 + row];
    }
    const cPatchCollide_t patch = CM_GeneratePatchCollide(3, 3, rows);
    // Straight along x, and cut once along the curve, where the halves stray less than 16 units from their chords.
    ASSERT_EQ(patch.facets.size(), 2u);

    // The chords from the floor to the curve's middle, (0, 48, 16), and on to the top of the wall.
    const Vec3 profile[] = {{0, 0, 0}, {0, 48, 16}, {0, 64, 64}};
    for (float x : {0.0f, 64.0f, 128.0f}) {
        for (int chord = 0; chord < 2; chord++) {
            for (float t = 0; t <= 1; t += 0.125f) {
                const Vec3 point = glm::mix(profile[chord], profile[chord + 1], t) + Vec3(x, 0, 0);
                EXPECT_TRUE(AnyHolds(patch, point)) << x << " " << chord << " " << t;
            }
        }
    }
    EXPECT_FALSE(AnyHolds(patch, {64, 24, 24})) << "above the first chord";
    for (Vec3 outside : {Vec3(-8, 32, 16), Vec3(136, 32, 16), Vec3(64, 0, 60), Vec3(64, 70, -8)})
        EXPECT_FALSE(AnyHolds(patch, outside)) << outside.x << " " << outside.y << " " << outside.z;
}

TEST(Patch, RefusesBadSizes) {
    const std::vector<Vec3> points(9, Vec3(0, 0, 0));
    for (auto [width, height] : {std::pair{2, 3}, {3, 1}, {4, 3}})
        EXPECT_NE(DropMessage([&] { CM_GeneratePatchCollide(width, height, std::span(points).first(9)); }), "")
            << width << "x" << height;
}
