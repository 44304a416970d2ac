// The portal views of a frame, from the distances that the GPU's culling wrote for the frame before.

#include <algorithm>
#include <vector>

#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/scene/portals.h"

namespace {

/// Files under `filed` the portal views seen from the view that was culled as `culled` in the frame queued last. A
/// portal view is filed under the number that it gets now, which is the number under which the front end renders it and
/// reads its own portal views, while its distances are read under the number that it had when it was culled.
void AddPortalViews(MaterialSystem& system, uint32_t culled, uint32_t filed, const PortalSurface* portalSurfaces) {
    MaterialView& view = system.viewFrames[system.recordFrame].views[filed];
    const MaterialView& before = system.viewFrames[system.QueuedFrame()].views[culled];
    PortalStackEntry& entry = system.portalStack[filed];
    view.numPortalViews = 0;
    entry.count = 0;
    entry.closed.clear();
    std::array<uint32_t, MAX_VIEWS> accepted{};
    uint32_t n = 0;

    const PortalSurface* first = portalSurfaces + size_t{culled} * system.totalPortals;
    std::vector<PortalSurface> sorted(first, first + system.totalPortals);
    std::sort(sorted.begin(), sorted.end(),
              [](const PortalSurface& a, const PortalSurface& b) { return a.distance < b.distance; });

    for (const PortalSurface& portal : sorted) {
        if (portal.distance == -1.0f || portal.drawSurfID >= system.portalDrawSurfs.size())
            continue;
        const uint32_t w = system.portalViewCount + 1;
        const drawSurf_t& surface = system.portalDrawSurfs[portal.drawSurfID];
        screenRect_t rect;
        const portalSight_t sight = PortalOffScreenOrOutOfRange(surface, rect);
        if (sight == PORTAL_CLOSED)
            entry.closed.push_back(&surface);
        if (w == MAX_VIEWS || sight != PORTAL_OPEN)
            continue;

        accepted[n] = w;
        system.viewFrames[system.recordFrame].views[w].portalDrawSurfID = portal.drawSurfID;
        view.numPortalViews++;
        entry.views[n] = w;
        entry.count++;
        n++;
        system.portalViewCount++;
        PortalStackEntry& through = system.portalStack[w];
        through.drawSurf = &surface;
        // What another portal held under this number the frame before is not seen through this one.
        through.count = 0;
        through.closed.clear();
        system.viewFrames[system.recordFrame].views[w].numPortalViews = 0;

        const std::span children(before.portalViews.data(), std::min<uint32_t>(before.numPortalViews, MAX_VIEWS));
        for (uint32_t p : children) {
            if (p != 0 && p < MAX_VIEWS &&
                system.viewFrames[system.QueuedFrame()].views[p].portalDrawSurfID == portal.drawSurfID) {
                AddPortalViews(system, p, w, portalSurfaces);
                break;
            }
        }
    }
    view.portalViews = accepted;
}

} // namespace

bool MaterialSystem::AddPortalSurface(uint32_t viewID, PortalSurface* portalSurfaces) {
    AddPortalViews(*this, viewID, viewID, portalSurfaces);
    return true;
}
