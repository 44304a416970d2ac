// The portal views of a frame, from the distances that the GPU's culling wrote for the frame before.

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/scene/portals.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// Whether the portal is a mirror: the portal marker nearest to it has its camera where it stands.
bool IsMirror(const MaterialSystem& system, uint32_t drawSurfID) {
    if (drawSurfID >= system.portalBounds.size())
        return false;
    const Vec3 centre = system.portalBounds[drawSurfID].sphere.origin;
    const refEntity_t* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::max();
    for (const trRefEntity_t& entity : tr.refdef.entities) {
        const Vec3 offset = entity.e.origin - centre;
        if (entity.e.reType == RT_PORTALSURFACE && glm::dot(offset, offset) < nearestDistance) {
            nearest = &entity.e;
            nearestDistance = glm::dot(offset, offset);
        }
    }
    return nearest && nearest->origin == nearest->oldorigin;
}

/// Whether a face lies in the plane of another, facing the same way.
bool Coplanar(const drawSurf_t& a, const drawSurf_t& b) {
    constexpr float NORMAL_EPSILON = 0.001f, DISTANCE_EPSILON = 0.5f;
    if (a.surface->surfaceType != SF_FACE || b.surface->surfaceType != SF_FACE)
        return false;
    const cplane_t& p = static_cast<const srfSurfaceFace_t*>(a.surface)->plane;
    const cplane_t& q = static_cast<const srfSurfaceFace_t*>(b.surface)->plane;
    return glm::dot(p.normal, q.normal) > 1 - NORMAL_EPSILON && std::abs(p.dist - q.dist) < DISTANCE_EPSILON;
}

/// What view `filed` makes of the portal. The main view, which is being built, judges whether it is on screen and
/// in range. A portal view is built later, and R_MirrorViewBySurface judges there what it sees; until then the
/// culling's distance, from that view as it was a frame before, is all there is to go by. A mirror's view sees nothing
/// in the mirror's own plane, which is its near plane: neither the mirror nor another mirror beside it, whose views
/// would otherwise take view numbers back and forth without end.
portalSight_t SightFrom(const MaterialSystem& system, uint32_t filed, const PortalSurface& portal) {
    if (filed == 0) {
        screenRect_t rect;
        return PortalOffScreenOrOutOfRange(system.portalDrawSurfs[portal.drawSurfID], rect);
    }
    const uint32_t through = system.viewFrames[system.recordFrame].views[filed].portalDrawSurfID;
    if (through == portal.drawSurfID)
        return PORTAL_OFF_SCREEN;
    const bool inMirrorPlane = IsMirror(system, through) &&
                               Coplanar(system.portalDrawSurfs[through], system.portalDrawSurfs[portal.drawSurfID]);
    return inMirrorPlane ? PORTAL_OFF_SCREEN : PORTAL_OPEN;
}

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
        const portalSight_t sight = SightFrom(system, filed, portal);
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
