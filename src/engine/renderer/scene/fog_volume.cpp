/*
 * Finds the fog that a polygon or a box lies in by testing its bounds against the world's fogs in
 * order and taking the first hit.
 */
#include "engine/renderer/scene/fog_volume.h"

#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

bool WorldHasFog() {
    return trWorld.world && trWorld.world->fogs.size() > 1;
}

template <typename Predicate>
int FirstFog(Predicate reaches) {
    const std::span fogs = trWorld.world->fogs;
    // Number 0 means no fog, so the search starts at 1 and WorldHasFog asks for more than one
    // entry.
    for (size_t i = 1; i < fogs.size(); i++) {
        if (reaches(fogs[i].bounds))
            return static_cast<int>(i);
    }
    return 0;
}

} // namespace

int R_PolygonFogNum(std::span<const polyVert_t> verts) {
    if (!WorldHasFog())
        return 0;

    Bounds box = Bounds::Empty();
    for (const polyVert_t& vertex : verts)
        box.Add(vertex.xyz);
    return FirstFog([&](const Bounds& fog) { return box.Intersects(fog); });
}

int R_BoxFogNum(const Bounds& box) {
    if (tr.refdef.rdflags & REFDEF_NOWORLD || !WorldHasFog())
        return 0;

    return FirstFog([&](const Bounds& fog) {
        // Strict on both sides: a box that ends at 64 is outside a fog that starts at 64.
        return glm::all(glm::lessThan(box.mins, fog.maxs)) && glm::all(glm::greaterThan(box.maxs, fog.mins));
    });
}
