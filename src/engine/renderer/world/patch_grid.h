#pragma once

#include <vector>

#include "engine/renderer/world/surfaces.h"

/// The most control points along a side of a patch.
inline constexpr int MAX_PATCH_SIZE = 64;
/// The most vertices along a side of its grid.
inline constexpr int MAX_GRID_SIZE = 65;

/// A patch while the map is being loaded: it can still grow, and has neither normals nor triangles yet.
struct PatchGrid {
    int Width() const { return static_cast<int>(columnErrors.size()); }
    int Height() const { return static_cast<int>(rowErrors.size()); }

    srfVert_t& At(int row, int column) { return verts[row * Width() + column]; }
    const srfVert_t& At(int row, int column) const { return verts[row * Width() + column]; }

    std::vector<srfVert_t> verts; ///< Row after row.
    std::vector<float> columnErrors;
    std::vector<float> rowErrors;
    Vec3 lodOrigin{0};
    float lodRadius = 0;
};

/// Turns rows of quadratic control points into vertices on the surface, subdividing wherever a curve lies more than
/// `tolerance` from its chord. Both sizes must be odd, at least 3 and at most MAX_PATCH_SIZE.
PatchGrid R_CreatePatchGrid(int width, int height, std::vector<srfVert_t> points, float tolerance);

/// Inserts a row before `row`, midway between its neighbours except that its vertex in `column` lies at `point`.
void R_GridInsertRow(PatchGrid& grid, int row, int column, Vec3 point, float lodError);
/// The same with rows and columns exchanged.
void R_GridInsertColumn(PatchGrid& grid, int column, int row, Vec3 point, float lodError);

/// The finished surface, with its triangles, normals and bounds, in the hunk.
srfGridMesh_t& R_CreateSurfaceGridMesh(const PatchGrid& grid);
