#include <gtest/gtest.h>

#include <functional>

#include "engine/renderer/world/patch_seams.h"

namespace {

/// Control points row by row, at the places that `place` gives for (row, column).
std::vector<srfVert_t> Points(int width, int height, const std::function<Vec3(int, int)>& place) {
    std::vector<srfVert_t> points;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++)
            points.push_back({.xyz = place(row, column), .st = Vec2(column, row)});
    }
    return points;
}

/// Its rows run along x and curve up in the middle by `lift`; its columns are straight lines along y.
PatchGrid Arch(float y, float lift, float tolerance = 4) {
    return R_CreatePatchGrid(
        3, 3,
        Points(3, 3, [&](int row, int column) { return Vec3(16 * column, y + 16 * row, column == 1 ? lift : 0); }),
        tolerance);
}

TEST(PatchGrid, AFlatPatchLosesItsMiddleLines) {
    const PatchGrid grid = Arch(0, 0);
    EXPECT_EQ(grid.Width(), 2);
    EXPECT_EQ(grid.Height(), 2);
    EXPECT_EQ(grid.At(1, 1).xyz, Vec3(32, 32, 0));
}

TEST(PatchGrid, SubdividesUntilTheCurveIsNearItsChords) {
    for (auto [tolerance, width] : {std::pair{9.0f, 3}, {4.0f, 5}, {1.0f, 9}}) {
        const PatchGrid grid = Arch(0, 16, tolerance);
        ASSERT_EQ(grid.Width(), width) << tolerance;
        EXPECT_EQ(grid.Height(), 2) << tolerance;
        // The middle vertex lies on the curve, half the control point's height up.
        EXPECT_FLOAT_EQ(grid.At(0, width / 2).xyz.z, 8) << tolerance;
        EXPECT_EQ(grid.columnErrors.front(), 0);
        EXPECT_EQ(grid.columnErrors.back(), 0);
        for (int column = 1; column < width - 1; column += 2)
            EXPECT_GT(grid.columnErrors[column], 0) << tolerance << " " << column;
    }
    // Errors belong to places: the first split's middle, moved on by the second split, has none.
    EXPECT_EQ(Arch(0, 16, 1).columnErrors[4], 0);
}

TEST(PatchGrid, ATallGridIsTurnedIntoAWideOneThatFacesTheSameWay) {
    // Its columns curve, its rows are straight.
    const PatchGrid grid = R_CreatePatchGrid(
        3, 3, Points(3, 3, [](int row, int column) { return Vec3(16 * column, 16 * row, row == 1 ? 16 : 0); }), 4);
    ASSERT_EQ(grid.Width(), 5);
    ASSERT_EQ(grid.Height(), 2);
    EXPECT_EQ(grid.At(0, 0).xyz, Vec3(0, 32, 0));
    EXPECT_EQ(grid.At(0, 4).xyz, Vec3(0, 0, 0));
    EXPECT_EQ(grid.At(1, 0).xyz, Vec3(32, 32, 0));
}

TEST(PatchSeams, AnEdgeGainsTheVerticesOfItsFinerNeighbourAndTheirErrors) {
    for (bool stitch : {true, false}) {
        // Both rows of the first lie along the second's first row; the second bends more at its far row.
        std::vector<PatchGrid> grids{Arch(-32, 16, 8),
                                     R_CreatePatchGrid(3, 3,
                                                       Points(3, 3,
                                                              [](int row, int column) {
                                                                  return Vec3(16 * column, 16 * row,
                                                                              column == 1 ? 16.0f + 12 * row : 0);
                                                              }),
                                                       8)};
        ASSERT_EQ(grids[0].Width(), 3);
        ASSERT_EQ(grids[1].Width(), 5);
        R_JoinPatches(grids, stitch);

        const PatchGrid& coarse = grids[0];
        const PatchGrid& fine = grids[1];
        ASSERT_EQ(coarse.Width(), stitch ? 5 : 3) << stitch;
        for (int column = 1; column < coarse.Width() - 1; column++) {
            const int shared = stitch ? column : 2 * column;
            EXPECT_EQ(coarse.At(coarse.Height() - 1, column).xyz, fine.At(0, shared).xyz) << stitch << column;
            EXPECT_EQ(coarse.columnErrors[column], fine.columnErrors[shared]) << stitch << column;
        }
    }
}

} // namespace
