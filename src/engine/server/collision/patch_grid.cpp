/*
 * Refines the control points of a quadratic patch into points on its curve. The column steps work
 * in one direction only, so Refine runs them, transposes the grid and runs them again, which
 * leaves rows and columns exchanged. Subdivision comes before the removal of coinciding columns,
 * because it needs the pattern of curve point, control point, curve point intact.
 */
#include "engine/server/collision/patch_grid.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/server/collision/winding.h"

namespace {

using Column = std::vector<Vec3>;

constexpr float SUBDIVIDE_DISTANCE = 16;

bool Coincide(const Column& a, const Column& b) {
    return std::ranges::equal(
        a, b, [](Vec3 p, Vec3 q) { return glm::all(glm::lessThanEqual(glm::abs(p - q), Vec3(POINT_EPSILON))); });
}

Column Halfway(const Column& a, const Column& b) {
    Column mean(a.size());
    for (size_t row = 0; row < a.size(); row++)
        mean[row] = (a[row] + b[row]) * 0.5f;
    return mean;
}

bool NeedsSubdivision(const Column& a, const Column& b, const Column& c) {
    for (size_t row = 0; row < a.size(); row++) {
        // The curve's middle is compared with the chord's. For heights 0, 32, 0 they are 16 and 0,
        // just far enough to subdivide.
        const Vec3 onCurve = (a[row] + 2.0f * b[row] + c[row]) * 0.25f;
        if (glm::distance(onCurve, (a[row] + c[row]) * 0.5f) >= SUBDIVIDE_DISTANCE)
            return true;
    }
    return false;
}

void CM_SubdivideGridColumns(cGrid_t& grid) {
    std::vector<Column>& columns = grid.points;
    for (int i = 0; i < grid.Width() - 2;) {
        if (!NeedsSubdivision(columns[i], columns[i + 1], columns[i + 2])) {
            // The piece is flat enough, so its control column goes. The increment leaves i at the
            // piece's end, where the next one starts.
            columns.erase(columns.begin() + ++i);
            continue;
        }
        // The columns up to i are final, and each further pair will leave at least one.
        if (i + 1 + (grid.Width() + 1 - i) / 2 > MAX_GRID_SIZE)
            Sys::Drop("CM_SubdivideGridColumns: curve is > MAX_GRID_SIZE");
        // Splits the piece at its middle into two that trace the same curve, and i stays put to
        // test the first. Each split quarters the deviation: 100, 25, 6.25.
        const Column before = Halfway(columns[i], columns[i + 1]), after = Halfway(columns[i + 1], columns[i + 2]);
        columns[i + 1] = before;
        columns.insert(columns.begin() + i + 2, {Halfway(before, after), after});
    }
}

void CM_RemoveDegenerateColumns(cGrid_t& grid) {
    for (int i = 0; i < grid.Width() - 1;) {
        // Compares with the last column kept, so small steps add up: at 0, 0.06 and 0.12 only the
        // second goes.
        if (Coincide(grid.points[i], grid.points[i + 1]))
            grid.points.erase(grid.points.begin() + i + 1);
        else
            i++;
    }
}

void RefineColumns(cGrid_t& grid) {
    grid.wrapWidth = Coincide(grid.points.front(), grid.points.back());
    CM_SubdivideGridColumns(grid);
    CM_RemoveDegenerateColumns(grid);
}

cGrid_t Transposed(const cGrid_t& grid) {
    cGrid_t result{std::vector<Column>(grid.Height()), grid.wrapHeight, grid.wrapWidth};
    for (const Column& column : grid.points) {
        for (size_t row = 0; row < column.size(); row++)
            result.points[row].push_back(column[row]);
    }
    return result;
}

} // namespace

cGrid_t cGrid_t::Refine(int width, int height, std::span<const Vec3> controlPoints) {
    cGrid_t grid{std::vector<Column>(width)};
    for (int i = 0; i < width * height; i++)
        grid.points[i % width].push_back(controlPoints[i]);
    RefineColumns(grid);
    grid = Transposed(grid);
    RefineColumns(grid);
    return grid;
}
