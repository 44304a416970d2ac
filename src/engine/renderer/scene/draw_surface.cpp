#include "engine/renderer/scene/draw_surface.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/errors.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"

namespace {

static_assert(MAX_DRAWSURFS == 1 << drawSurf_t::ORDER_BITS && MAX_REF_ENTITIES < 1 << drawSurf_t::ENTITY_BITS);

/// Null when the frame is full.
drawSurf_t* Append(const surface_t* surface, shader_t* shader, int lightmapNum, int fogNum, bool bspSurface) {
    trRefdef_t& scene = tr.refdef;
    if (scene.numDrawSurfs == MAX_DRAWSURFS)
        return nullptr;

    const int index = scene.numDrawSurfs++;
    const int order = shader->sort <= SS_OPAQUE ? index : MAX_DRAWSURFS - 1 - index;
    const int entityNum = tr.currentEntity == &tr.worldEntity ? -1 : tr.currentEntity - scene.entities.data();
    return &(scene.drawSurfs[index] = {
                 .entity = tr.currentEntity,
                 .surface = surface,
                 .shader = shader,
                 .sortKey = drawSurf_t::MakeSortKey(shader->sortedIndex, lightmapNum, entityNum, fogNum, order),
                 .depthSurface = nullptr,
                 .bspSurface = bspSurface,
                 .isDepthPass = false,
             });
}

void FindSortStarts(viewParms_t& view) {
    auto& starts = view.firstDrawSurfOfSort;
    starts.fill(static_cast<int>(view.drawSurfs.size()));

    int nextSort = 0;
    for (size_t i = 0; i < view.drawSurfs.size(); i++) {
        const shader_t& shader = *view.drawSurfs[i].shader;
        if (shader.sort == SS_BAD)
            Sys::Drop("Shader '%s'with sort == SS_BAD", shader.name);
        while (nextSort < NUM_SORT_STARTS - 1 && shader.sort > nextSort - 1)
            starts[nextSort++] = static_cast<int>(i);
    }
}

} // namespace

void R_AddDrawSurf(const surface_t* surface, shader_t* shader, int lightmapNum, int fogNum, bool bspSurface) {
    drawSurf_t* added = Append(surface, shader, lightmapNum, fogNum, bspSurface);
    if (added && r_worldRecording.buildingWorldMaterials)
        r_worldRecording.take(*added);
    if (!added || !shader->depthPrepassShader)
        return;

    added->depthSurface = Append(surface, shader->depthPrepassShader, 0, 0, bspSurface);
    if (added->depthSurface)
        added->depthSurface->isDepthPass = true;
}

/// The keys are sorted alone, since the records are large. Each key ends with the frame index of its record, or with
/// that counted from the end, and differs from every other key of the frame, which finds the record again.
void R_SortDrawSurfs() {
    // Grown once to the most that a view has held, so that a steady frame allocates nothing.
    static std::vector<uint64_t> keys;
    static std::vector<drawSurf_t> sorted;

    const std::span surfaces = tr.viewParms.drawSurfs;
    keys.resize(surfaces.size());
    for (size_t i = 0; i < surfaces.size(); i++)
        keys[i] = surfaces[i].sortKey;
    std::sort(keys.begin(), keys.end());

    const ptrdiff_t viewStart = surfaces.data() - tr.refdef.drawSurfs;
    // The record is read only where both readings of the order fall inside the view.
    const auto placeOf = [&](uint64_t key) {
        const ptrdiff_t order = static_cast<ptrdiff_t>(key & (MAX_DRAWSURFS - 1));
        const ptrdiff_t place = order - viewStart;
        const ptrdiff_t fromEnd = MAX_DRAWSURFS - 1 - order - viewStart;
        const bool inView = place >= 0 && place < std::ssize(surfaces);
        const bool fromEndInView = fromEnd >= 0 && fromEnd < std::ssize(surfaces);
        return inView && (!fromEndInView || surfaces[place].sortKey == key) ? place : fromEnd;
    };
    // Gathered into a second array and copied back, so that the reads of the records do not wait on one another.
    sorted.resize(surfaces.size());
    for (size_t i = 0; i < surfaces.size(); i++)
        sorted[i] = surfaces[placeOf(keys[i])];
    std::ranges::copy(sorted, surfaces.begin());
    FindSortStarts(tr.viewParms);
}
