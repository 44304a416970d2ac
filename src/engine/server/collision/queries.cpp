/*
 * Answers questions about the loaded map in `cm`: which leaf holds a point, what a cluster sees,
 * and which areas are connected. Connection is not searched for on each question.
 * CM_FloodAreaConnections gives all areas joined by open portals the same floodNum, and
 * CM_AreasConnected just compares these numbers, so each change to the portal counts must be
 * followed by a new flood.
 */
#include <algorithm>

#include "common/errors.h"
#include "engine/core/cvar.h"
#include "engine/server/collision/collision_map.h"

namespace {

Cvar::Cvar<bool> cm_noAreas("cm_noAreas", "Ignore the areas (ie make them all connected)", Cvar::CHEAT, false);

int NumAreas() {
    return static_cast<int>(cm.areas.size());
}

int32_t& OpenPortals(int from, int to) {
    return cm.areaPortals[from * NumAreas() + to];
}

void CM_FloodArea_r(int number, int floodNum) {
    cArea_t& area = cm.areas[number];
    if (area.floodValid == cm.floodValid) {
        if (area.floodNum != floodNum)
            Sys::Drop("FloodArea_r: reflooded");
        return;
    }
    // Marked before the recursion, so that a ring of open portals comes to an end.
    area = {floodNum, cm.floodValid};
    for (int other = 0; other < NumAreas(); other++) {
        if (OpenPortals(number, other) > 0)
            CM_FloodArea_r(other, floodNum);
    }
}

} // namespace

const cLeaf_t& CM_PointLeaf(Vec3 point) {
    if (cm.leafs.empty())
        Sys::Drop("CM_LeafArea: bad number");
    int32_t at = cm.nodes.empty() ? LeafOfChild(0) : 0;
    while (at >= 0) {
        const cplane_t& plane = *cm.nodes[at].plane;
        const float distance = plane.type <= PLANE_Z ? point[plane.type] - plane.dist : plane.Distance(point);
        // Child 0 is the front and also takes points exactly on the plane; child 1 is the back. A
        // negative child stands for a leaf and ends the walk.
        at = cm.nodes[at].children[distance < 0];
    }
    return cm.leafs[LeafOfChild(at)];
}

ClusterRow CM_ClusterPVS(int cluster) {
    // A cluster outside the range, such as -1, gets row 0.
    const bool hasRow = cm.vised && cluster >= 0 && cluster < cm.visibility.numClusters;
    return cm.visibility.Row(hasRow ? cluster : 0);
}

bool CM_NoAreas() {
    return cm_noAreas.Get();
}

bool CM_AreasConnected(int area1, int area2) {
    if (cm_noAreas.Get())
        return true;
    if (area1 < 0 || area2 < 0)
        return false;
    if (area1 >= NumAreas() || area2 >= NumAreas())
        Sys::Drop("area >= cm.numAreas");
    return cm.areas[area1].floodNum == cm.areas[area2].floodNum;
}

int CM_WriteAreaBits(std::span<uint8_t, MAX_MAP_AREAS / 8> bits, int area) {
    const int bytes = (NumAreas() + 7) / 8;
    if (area < 0 || cm_noAreas.Get()) {
        std::fill_n(bits.begin(), bytes, 0xFF);
        return bytes;
    }
    for (int other = 0; other < NumAreas(); other++) {
        // Bits are only added, so whatever the caller's buffer already holds stays set. Area 10
        // sets bit 2 of byte 1.
        if (CM_AreasConnected(area, other))
            bits[other >> 3] |= 1 << (other & 7);
    }
    return bytes;
}

void CM_AdjustAreaPortalState(int area1, int area2, bool open) {
    if (area1 < 0 || area2 < 0)
        return;
    if (area1 >= NumAreas() || area2 >= NumAreas())
        Sys::Drop("CM_AdjustAreaPortalState: bad area number");

    // The entries count openings, so a portal opened twice must be closed twice. Closing one
    // already at zero changes no count.
    if (open || OpenPortals(area2, area1) != 0) {
        OpenPortals(area1, area2) += open ? 1 : -1;
        OpenPortals(area2, area1) += open ? 1 : -1;
        if (OpenPortals(area2, area1) < 0)
            Sys::Drop("CM_AdjustAreaPortalState: negative reference count");
    }
    CM_FloodAreaConnections();
}

void CM_FloodAreaConnections() {
    // A new round makes all old marks stale without clearing them. If only 0 and 2 of four areas
    // are joined, they get 1, area 1 gets 2 and area 3 gets 3.
    cm.floodValid++;
    int floodNum = 0;
    for (int area = 0; area < NumAreas(); area++) {
        if (cm.areas[area].floodValid != cm.floodValid)
            CM_FloodArea_r(area, ++floodNum);
    }
}
