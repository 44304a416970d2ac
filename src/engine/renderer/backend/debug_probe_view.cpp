/*
 * Shows the world's reflection probes as textured cubes, either one at each probe's origin or one
 * at each cell of the probe grid, and outlines the two nearest to the eye. CubeProbesShown has to
 * hold before ShowCubeProbes runs, since the drawing uses the world and the reflection shader
 * without testing them again. World space is set first, because the cubes and the outlines are
 * given in world coordinates.
 */
#include <array>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_overlays.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

enum ProbeDisplay { SHOW_GRID = 1, SHOW_UNIQUE = 2 };

constexpr float PROBE_HALF_SIZE = 8;
// Larger than a probe's cube, so that the outline goes round it and does not coincide with its
// faces.
constexpr float NEAREST_HALF_SIZE = 9;

// `cell` counts cells, not units: with a spacing of 128, cell (1, 0, 2) lies at the world's mins
// plus (128, 0, 256).
Vec3 CellPosition(Vec3 cell) {
    return trWorld.world->nodes.front().bounds.mins + cell * static_cast<float>(trWorld.cubeProbeGrid.spacing);
}

/// A cube textured with a probe's cube map. The program, built for this display, samples the map along the direction
/// from `centre`, so the cube shows what the probe saw around it.
void DrawProbeCube(GLShader& program, Vec3 centre, const cubemapProbe_t& probe) {
    program.Set(u_CameraPosition, centre);
    SetImage(program, u_ColorMapCube, probe.cubemap ? probe.cubemap : trImages.whiteCubeImage);
    // Each cube is a batch of its own, since the camera position and the cube map are uniforms and
    // cannot change within one.
    Tess_Begin(Tess_StageIteratorDebug, nullptr, nullptr, true, -1, 0, false);
    Tess_AddCube(centre, Vec3(-PROBE_HALF_SIZE), Vec3(PROBE_HALF_SIZE), Color::White);
    Tess_End();
}

void DrawProbes(bool grid) {
    GLShader& program = *gl_reflectionShader;
    program.SetActiveMacros(0);
    Tess_BindProgram(program, 0);
    program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());
    program.Set(u_TextureMatrix, Mat4(1));
    SetModelMatrices(program);
    GL_State(0);
    GL_Cull(cullType_t::FRONT_SIDED);

    const auto& probes = trWorld.cubeProbes;
    if (!grid) {
        for (const cubemapProbe_t& probe : probes)
            DrawProbeCube(program, probe.origin, probe);
        return;
    }
    const glm::uvec3 size = trWorld.cubeProbeGrid.size;
    // Counts along with the loops, x fastest, then y, then z, as the cell list is laid out. In a
    // grid of 4 by 3 by 2, cell (1, 2, 1) is number 1 + 2 * 4 + 1 * 12 = 21.
    size_t cell = 0;
    for (uint32_t z = 0; z < size.z; z++) {
        for (uint32_t y = 0; y < size.y; y++) {
            for (uint32_t x = 0; x < size.x; x++, cell++) {
                // A cell past the end of the list falls back to probe 0. The test below then drops
                // any number without a probe, which also covers an empty probe list.
                const uint32_t probe = cell < trWorld.cubeProbeCells.size() ? trWorld.cubeProbeCells[cell] : 0;
                if (probe < probes.size())
                    DrawProbeCube(program, CellPosition(Vec3(x, y, z)), probes[probe]);
            }
        }
    }
}

/// Green about the nearest probe, red about the next.
void MarkNearest(bool grid) {
    std::array<const cubemapProbe_t*, 2> nearest;
    std::array<float, 2> weights;
    std::array<Vec3, 2> cells;
    R_GetNearestCubeMaps(backEnd.viewParms.orientation.origin, nearest, weights, cells);

    // The depth test always passes, so the outlines are seen through walls.
    BeginDebugBatch(STATE_POLYMODE_LINE | STATE_DEPTHFUNC_ALWAYS);
    const std::array<Color::Color, 2> colors = {Color::Green, Color::Red};
    for (size_t k = 0; k < nearest.size(); k++) {
        // In the grid display the box goes round the cell, not the probe's origin, to match where
        // DrawProbes put the cube.
        if (nearest[k])
            AddBox(grid ? CellPosition(cells[k]) : nearest[k]->origin, NEAREST_HALF_SIZE, colors[k]);
    }
    Tess_End();
}

} // namespace

bool CubeProbesShown() {
    const int flags = backEnd.refdef.rdflags;
    return r_showCubeProbes.Get() != 0 && glConfig2.reflectionMapping && gl_reflectionShader && trWorld.world &&
           !(flags & (REFDEF_NOWORLD | REFDEF_NOPROBEVIEW));
}

void ShowCubeProbes() {
    // Any other value that is not zero shows each probe once, at its origin.
    const bool grid = r_showCubeProbes.Get() == SHOW_GRID;
    UseWorldSpace();
    DrawProbes(grid);
    MarkNearest(grid);
}
