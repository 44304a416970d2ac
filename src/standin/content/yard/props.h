#pragma once

#include "standin/content/map_builder.h"

// The pieces from which the yard is put together.
namespace Content::Yard {

/// A place on a wall that is square to the axes. Points in it are (to the right, out of the wall, up).
struct WallFrame {
    Vec3 Along(Vec3 v) const { return PlaneAxes(normal)[0] * v.x + normal * v.y + Vec3(0, 0, v.z); }
    Vec3 At(Vec3 point) const { return origin + Along(point); }
    Bounds Box(Vec3 a, Vec3 b) const { return {glm::min(At(a), At(b)), glm::max(At(a), At(b))}; }

    Vec3 origin;
    Vec3 normal;
};

/// A round arch through a wall of `depth`, with the wall above it up to `top`. The frame is at its centre.
void AddArch(MapModel& model, const WallFrame& frame, float radius, float depth, float top);

/// A shuttered window. The frame is at the middle of its sill.
void AddWindow(MapModel& model, const WallFrame& frame);

/// A banner that hangs from a rod at the frame.
void AddBanner(MapModel& model, const WallFrame& frame, float length);

/// A stone surround for an opening that stands on the frame's origin.
void AddSurround(MapModel& model, const WallFrame& frame, float width, float height, float thickness);

/// A tiled slab that rises from its eaves, which run to the right from `corner`.
void AddRoof(MapModel& model, Vec3 corner, Vec3 eaves, Vec3 rise);

/// A tiled pyramid on the bottom of the box.
void AddSpire(MapModel& model, const Bounds& box);

/// Four walls around the inside of `outer`.
void AddKerb(MapModel& model, const MapMaterial& material, const Bounds& outer, float thickness);

/// A round triangle soup. The profile gives radius and height from the bottom up, outside first.
void AddTurned(MapModel& model, const MapMaterial& material, Vec3 foot, const std::vector<Vec2>& profile);

/// Sprays of leaves, each `size` across, that fill an ellipsoid.
void AddFoliage(MapModel& model, const MapMaterial& material, Vec3 centre, Vec3 radii, int sprays, float size);

void AddUrn(MapModel& model, Vec3 foot, const MapMaterial& plant);
void AddCypress(MapModel& model, Vec3 foot, float height);

/// A bowl of embers with the air shimmering above it.
void AddBrazier(MapModel& model, Vec3 foot);

/// A lantern around `centre` on a chain of `drop`.
void AddLantern(MapModel& model, Vec3 centre, float drop);

} // namespace Content::Yard
