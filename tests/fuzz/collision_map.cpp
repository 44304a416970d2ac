// A map file, as the server's loader reads it, and the questions that a snapshot asks of it.

#include "engine/server/collision/collision_map.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/yard/layout.h"

void Fuzz::Run(ByteSpan input) {
    cMap_t map = CM_ParseMap("fuzz", input, "");
    cm = std::move(map);
    CM_FloodAreaConnections();
    std::array<uint8_t, MAX_MAP_AREAS / 8> bits{};
    for (Vec3 point : {Vec3(0, 0, 64), Vec3(1e9f, -1e9f, 0), Vec3(-300, 200, 10)}) {
        const cLeaf_t& leaf = CM_PointLeaf(point);
        CM_WriteAreaBits(bits, leaf.area);
        CM_ClusterPVS(leaf.cluster).Sees(leaf.cluster);
    }
    for (int area = 0; area < static_cast<int>(cm.areas.size()); area++) {
        CM_AdjustAreaPortalState(area, 0, true);
        CM_AreasConnected(area, 0);
    }
    CM_ClearMap();
}

std::vector<Bytes> Fuzz::Seeds() {
    return {Content::Yard::Layout().map.Write(), Content::LargeMap(20).Write(), Content::MapBuilder().Write()};
}
