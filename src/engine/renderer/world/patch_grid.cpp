#include "engine/renderer/world/patch_grid.h"

#include <algorithm>

// Every step is written for rows, which lie together in memory, and reaches the columns by transposing the grid.

namespace {

/// A span that bends less than this is flat.
constexpr float FLAT_DISTANCE = 0.1f;
/// The error of the middle line of a flat span, until that line is removed.
constexpr float FLAT_LINE = 999;

srfVert_t Average(const srfVert_t& a, const srfVert_t& b) {
    srfVert_t mean{};
    mean.xyz = (a.xyz + b.xyz) * 0.5f;
    mean.st = (a.st + b.st) * 0.5f;
    mean.lightmap = (a.lightmap + b.lightmap) * 0.5f;
    for (size_t i = 0; i < mean.lightColor.size(); i++)
        mean.lightColor[i] = static_cast<uint8_t>((a.lightColor[i] + b.lightColor[i]) / 2);
    return mean;
}

void Transpose(PatchGrid& grid) {
    std::vector<srfVert_t> turned;
    turned.reserve(grid.verts.size());
    for (int column = 0; column < grid.Width(); column++) {
        for (int row = 0; row < grid.Height(); row++)
            turned.push_back(grid.At(row, column));
    }
    grid.verts = std::move(turned);
    std::swap(grid.columnErrors, grid.rowErrors);
}

/// Inserts the average of the rows `row - 1` and `row` between them.
void InsertMiddleRow(PatchGrid& grid, int row, float lodError) {
    grid.verts.insert(grid.verts.begin() + row * grid.Width(), grid.Width(), srfVert_t{});
    grid.rowErrors.insert(grid.rowErrors.begin() + row, lodError);
    for (int column = 0; column < grid.Width(); column++)
        grid.At(row, column) = Average(grid.At(row - 1, column), grid.At(row + 1, column));
}

/// How far the middle of any curve of the span that begins at `row` lies from its chord.
float SpanBend(const PatchGrid& grid, int row) {
    float largest = 0;
    for (int column = 0; column < grid.Width(); column++) {
        const Vec3 first = grid.At(row, column).xyz;
        const Vec3 last = grid.At(row + 2, column).xyz;
        const Vec3 offset = (first + 2.0f * grid.At(row + 1, column).xyz + last) * 0.25f - first;
        const Vec3 chord = Normalize(last - first);
        const Vec3 across = offset - chord * glm::dot(offset, chord);
        largest = std::max(largest, glm::dot(across, across));
    }
    return std::sqrt(largest);
}

/// Makes two spans of the one that begins at `row`. They share a row on the curve.
void SplitSpan(PatchGrid& grid, int row, float lodError) {
    InsertMiddleRow(grid, row + 2, 0);
    InsertMiddleRow(grid, row + 1, 0);
    for (int column = 0; column < grid.Width(); column++)
        grid.At(row + 2, column) = Average(grid.At(row + 1, column), grid.At(row + 3, column));
    // Errors belong to places, not to lines: the former middle, two rows on, finds that place's error unset.
    grid.rowErrors[row + 4] = 0;
    grid.rowErrors[row + 2] = lodError;
}

void SubdivideRows(PatchGrid& grid, float tolerance) {
    for (int row = 0; row + 2 < grid.Height();) {
        const float bend = SpanBend(grid, row);
        if (bend >= FLAT_DISTANCE && bend > tolerance && grid.Height() + 2 <= MAX_GRID_SIZE) {
            SplitSpan(grid, row, 1 / bend);
        } else {
            grid.rowErrors[row + 1] = bend < FLAT_DISTANCE ? FLAT_LINE : 1 / bend;
            row += 2;
        }
    }
}

/// The middle row of each span still holds control points.
void PutRowsOnCurve(PatchGrid& grid) {
    for (int row = 1; row < grid.Height(); row += 2) {
        for (int column = 0; column < grid.Width(); column++) {
            srfVert_t& middle = grid.At(row, column);
            middle = Average(Average(middle, grid.At(row + 1, column)), Average(middle, grid.At(row - 1, column)));
        }
    }
}

void RemoveFlatRows(PatchGrid& grid) {
    for (int row = grid.Height() - 2; row > 0; row--) {
        if (grid.rowErrors[row] == FLAT_LINE) {
            const auto first = grid.verts.begin() + row * grid.Width();
            grid.verts.erase(first, first + grid.Width());
            grid.rowErrors.erase(grid.rowErrors.begin() + row);
        }
    }
}

void MirrorRows(PatchGrid& grid) {
    for (auto row = grid.verts.begin(); row != grid.verts.end(); row += grid.Width())
        std::reverse(row, row + grid.Width());
    std::reverse(grid.columnErrors.begin(), grid.columnErrors.end());
}

} // namespace

PatchGrid R_CreatePatchGrid(int width, int height, std::vector<srfVert_t> points, float tolerance) {
    PatchGrid grid{std::move(points), std::vector<float>(width), std::vector<float>(height)};

    Transpose(grid);
    SubdivideRows(grid, tolerance);
    Transpose(grid);
    SubdivideRows(grid, tolerance);

    for (int direction = 0; direction < 2; direction++) {
        PutRowsOnCurve(grid);
        RemoveFlatRows(grid);
        Transpose(grid);
    }

    // Longer rows make longer strips. The mirroring keeps the front in front.
    if (grid.Height() > grid.Width()) {
        Transpose(grid);
        MirrorRows(grid);
    }
    return grid;
}

void R_GridInsertRow(PatchGrid& grid, int row, int column, Vec3 point, float lodError) {
    InsertMiddleRow(grid, row, lodError);
    grid.At(row, column).xyz = point;
}

void R_GridInsertColumn(PatchGrid& grid, int column, int row, Vec3 point, float lodError) {
    Transpose(grid);
    R_GridInsertRow(grid, column, row, point, lodError);
    Transpose(grid);
}
