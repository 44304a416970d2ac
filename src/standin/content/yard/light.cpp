/*
 * Computes the scene's light by casting rays from surface points to the sun and the lamps. Bake
 * first turns the solid brushes into blockers, held by Lighting, so the geometry must be complete
 * before it starts. BakeModel then gives flat faces and patches a chart from the shared Packer and
 * lights its texels, while triangle soups are lit at their vertices. The page buffer has to grow
 * to the Packer's page count before a chart is written. The light grid is handed over as a
 * function that computes a point when asked.
 */
#include "standin/content/yard/light.h"

#include <algorithm>
#include <cmath>

namespace Content::Yard {
namespace {

constexpr Vec3 SUN_COLOR(1.0f, 0.9f, 0.74f);
constexpr Vec3 SKY_COLOR(0.3f, 0.36f, 0.46f);
constexpr Vec3 BOUNCE_COLOR(0.12f, 0.1f, 0.08f);
// Longer than the diagonal around all the layout's rooms, about 1950, so a ray towards the sun
// leaves the scene.
constexpr float SUN_REACH = 4096;
/// Nearer than this to its surface, a ray would find the brush that the surface lies on.
constexpr float SURFACE_LIFT = 0.5f;
constexpr int SIDE = LIGHTMAP_SIZE;
/// The map's light factor: the stored light is this much below the light.
constexpr float LIGHT_FACTOR = 2;

/// A brush that blocks light: its planes, with what lies in front of any of them outside.
struct Blocker {
    Bounds bounds;
    std::vector<plane_t> planes;
};

// Sky brushes enclose the court, so they must let light pass or no sun would get in.
bool CastsShadow(const MapBrush& brush) {
    const uint32_t flags = brush.material.surfaceFlags;
    return brush.material.contents & CONTENTS_SOLID && !(flags & SURF_SKY);
}

Blocker ToBlocker(const MapBrush& brush) {
    Blocker blocker{brush.bounds, brush.cuts};
    for (int axis = 0; axis < 3; axis++) {
        Vec3 normal(0);
        normal[axis] = 1;
        blocker.planes.push_back({normal, brush.bounds.maxs[axis]});
        blocker.planes.push_back({-normal, -brush.bounds.mins[axis]});
    }
    return blocker;
}

// Narrows the stretch of the ray that lies behind all planes so far, from enter to leave, and
// misses once nothing is left. From z = 10 straight down onto a top at z = 0, distance is 10 and
// along is -1, so enter becomes 10. A ray that starts inside keeps enter at 0 and counts as
// blocked. The direction must have length 1, or t could not be compared with length.
bool Crosses(const Blocker& blocker, Vec3 from, Vec3 direction, float length) {
    float enter = 0, leave = length;
    for (const plane_t& plane : blocker.planes) {
        const float along = glm::dot(plane.normal, direction);
        const float distance = plane.Distance(from);
        // A parallel ray is either outside this plane for its whole length or not limited by it.
        if (along == 0) {
            if (distance > 0)
                return false;
            continue;
        }
        const float t = -distance / along;
        if (along < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter >= leave)
            return false;
    }
    return true;
}

// A quick test ahead of Crosses. It lets a mere touch pass, which Crosses then turns down, so it
// errs only towards more work.
bool BoxCrossed(const Bounds& box, Vec3 from, Vec3 direction, float length) {
    float enter = 0, leave = length;
    for (int axis = 0; axis < 3; axis++) {
        if (direction[axis] == 0) {
            if (from[axis] < box.mins[axis] || from[axis] > box.maxs[axis])
                return false;
            continue;
        }
        float near = (box.mins[axis] - from[axis]) / direction[axis];
        float far = (box.maxs[axis] - from[axis]) / direction[axis];
        if (near > far)
            std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    return true;
}

class Lighting {
public:
    explicit Lighting(const Scene& scene) : lamps_(scene.lamps) {
        auto add = [&](const MapModel& model) {
            for (const MapBrush& brush : model.brushes) {
                if (CastsShadow(brush))
                    blockers_.push_back(ToBlocker(brush));
            }
        };
        add(scene.map.world);
        // The door's brushes block light too, in the shut position that the layout gives them.
        for (const MapModel& model : scene.map.models)
            add(model);
    }

    // Only blockers between the two points count, so a wall behind a lamp does not hide it. The
    // points must differ, as the offset is divided by its length.
    bool Visible(Vec3 from, Vec3 to) const {
        const Vec3 offset = to - from;
        const float length = glm::length(offset);
        const Vec3 direction = offset / length;
        for (const Blocker& blocker : blockers_) {
            if (BoxCrossed(blocker.bounds, from, direction, length) && Crosses(blocker, from, direction, length))
                return false;
        }
        return true;
    }

    /// The light that falls on a surface at `point` that faces along `normal`.
    Vec3 At(Vec3 point, Vec3 normal) const {
        const Vec3 from = point + normal * SURFACE_LIFT;
        // Sky and bounce light depend on the normal alone and cast no shadows, so the cellar gets
        // them too. A floor takes 1.0 of the sky and 0.2 of the bounce, a ceiling 0.1 and 1.0.
        Vec3 light = SKY_COLOR * (0.55f + 0.45f * normal.z) + BOUNCE_COLOR * (0.6f - 0.4f * normal.z);
        if (const float facing = glm::dot(normal, SUN_DIRECTION);
            facing > 0 && Visible(from, from + SUN_DIRECTION * SUN_REACH))
            light += SUN_COLOR * facing;
        for (const Lamp& lamp : lamps_) {
            const Vec3 toLamp = lamp.origin - from;
            // The lower limit of 8 caps the gain near a lamp at 64 * 64 / (8 * 8) = 64. The gain
            // is 1 at 64 units and has fallen to 1/256 at the cut-off of 1024.
            const float distance = std::max(glm::length(toLamp), 8.0f);
            const float facing = glm::dot(normal, toLamp / distance);
            if (facing > 0 && distance < 1024 && Visible(from, lamp.origin))
                light += lamp.color * facing * (64 * 64 / (distance * distance));
        }
        return light;
    }

    /// What the light grid holds at a point: the sun as the directed light where it reaches.
    dgridpoint_t GridPoint(Vec3 point) const {
        // A grid point has no normal, so the sky counts with a fixed share and the lamps without a
        // facing factor.
        Vec3 ambient = SKY_COLOR * 0.8f + BOUNCE_COLOR;
        for (const Lamp& lamp : lamps_) {
            const float distance = std::max(glm::length(lamp.origin - point), 16.0f);
            if (distance < 512 && Visible(point, lamp.origin))
                ambient += lamp.color * (64 * 64 / (distance * distance));
        }
        const bool sunlit = Visible(point, point + SUN_DIRECTION * SUN_REACH);
        // Angles are stored in 255ths of a turn. The sun's azimuth, about -128 degrees, is -0.356
        // turns; adding 1 before the fmod makes it 0.644, stored as 164.
        const float polar = std::acos(SUN_DIRECTION.z), azimuth = std::atan2(SUN_DIRECTION.y, SUN_DIRECTION.x);
        const auto turns = [](float radians) {
            return static_cast<uint8_t>(std::lround(std::fmod(radians / (2 * PI) + 1, 1.0f) * 255));
        };
        return {ToBytes(ambient), ToBytes(sunlit ? SUN_COLOR : Vec3(0)), {turns(polar), turns(azimuth)}};
    }

    static std::array<uint8_t, 3> ToBytes(Vec3 light) {
        // Adding 0.5 makes the cast round: light of 1 becomes 127.5 + 0.5 = 128. Light above 2
        // ends at 255 in its channel.
        const glm::vec3 bytes = glm::clamp(light / LIGHT_FACTOR, 0.0f, 1.0f) * 255.0f + 0.5f;
        return {static_cast<uint8_t>(bytes.x), static_cast<uint8_t>(bytes.y), static_cast<uint8_t>(bytes.z)};
    }

private:
    std::vector<Lamp> lamps_;
    std::vector<Blocker> blockers_;
};

bool TakesLightmap(const MapSurface& surface) {
    const uint32_t flags = surface.material.surfaceFlags;
    if (flags & (SURF_NOLIGHTMAP | SURF_SKY | SURF_NODRAW))
        return false;
    return surface.type == MST_PLANAR || surface.type == MST_PATCH;
}

/// Where a chart lies on a page, in texels.
struct Chart {
    int page, x, y, width, height;
};

/// Fills pages row by row, each row as tall as its tallest chart.
class Packer {
public:
    // The row test comes first, since it moves y_, which the page test reads. Gaps left behind are
    // not filled later. Neither side may exceed SIDE, or the chart would run off its page;
    // TexelsFor sees to that.
    Chart Place(int width, int height) {
        if (x_ + width > SIDE) {
            x_ = 0;
            y_ += rowHeight_;
            rowHeight_ = 0;
        }
        if (y_ + height > SIDE) {
            page_++;
            x_ = y_ = rowHeight_ = 0;
        }
        const Chart chart{page_, x_, y_, width, height};
        x_ += width;
        rowHeight_ = std::max(rowHeight_, height);
        return chart;
    }

    int Pages() const { return page_ + 1; }

private:
    int page_ = 0, x_ = 0, y_ = 0, rowHeight_ = 0;
};

/// A place on a surface for each texel of its chart.
struct SurfacePoint {
    Vec3 position;
    Vec3 normal;
};

using PointOf = std::function<SurfacePoint(float u, float v)>;

void BakeChart(Bytes& pages, const Chart& chart, const Lighting& lighting, const PointOf& pointOf) {
    for (int row = 0; row < chart.height; row++) {
        for (int column = 0; column < chart.width; column++) {
            // The first and last texels are a border, which sampling between texels reads.
            const float u = (column - 0.5f) / (chart.width - 2), v = (row - 0.5f) / (chart.height - 2);
            // In a chart 6 wide the columns give u = -0.125, 0.125, 0.375, 0.625, 0.875 and 1.125,
            // and the clamp puts both border texels on the surface's edge.
            const SurfacePoint point = pointOf(std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f));
            const auto bytes = Lighting::ToBytes(lighting.At(point.position, point.normal));
            const size_t texel = size_t{LIGHTMAP_BYTES} * chart.page + 3 * ((chart.y + row) * SIDE + chart.x + column);
            for (int channel = 0; channel < 3; channel++)
                pages[texel + channel] = std::byte{bytes[channel]};
        }
    }
}

/// Sets the surface's lightmap coordinates to its chart, from coordinates that run from 0 to 1 over it.
void PointAtChart(MapSurface& surface, const Chart& chart, const std::vector<Vec2>& units) {
    surface.lightmap = chart.page;
    for (size_t i = 0; i < surface.vertices.size(); i++) {
        // In a chart 6 wide at x = 10, units 0 and 1 land on 11 and 15. The centre of the first
        // inner texel, 11.5, then stands for 0.125, the u at which BakeChart lights it.
        const Vec2 texel = Vec2(chart.x + 1, chart.y + 1) + units[i] * Vec2(chart.width - 2, chart.height - 2);
        surface.vertices[i].lightmap = texel / static_cast<float>(SIDE);
    }
}

int TexelsFor(float length) {
    constexpr float LUXEL = 8;
    // A length of 96 gives 12 + 1 = 13 texels, and 15 with the border. The lower limit keeps the
    // divisions by width - 2 away from zero. The upper one keeps the chart within a page, so very
    // long surfaces get coarser texels.
    return std::clamp(static_cast<int>(std::ceil(length / LUXEL)) + 1, 2, SIDE - 2) + 2;
}

void BakeFace(MapSurface& face, Packer& packer, Bytes& pages, const Lighting& lighting) {
    const Vec3 normal = face.vertices[0].normal;
    const auto axes = PlaneAxes(normal);
    Vec2 low(1e9f), high(-1e9f);
    for (const drawVert_t& vertex : face.vertices) {
        const Vec2 place(glm::dot(vertex.xyz, axes[0]), glm::dot(vertex.xyz, axes[1]));
        low = glm::min(low, place);
        high = glm::max(high, place);
    }
    // At least 1, so that a face with no extent along an axis does not divide by zero.
    const Vec2 size = glm::max(high - low, Vec2(1));
    const Chart chart = packer.Place(TexelsFor(size.x), TexelsFor(size.y));
    // The new chart may have opened a page, and BakeChart writes without extending the buffer.
    pages.resize(size_t{LIGHTMAP_BYTES} * packer.Pages());

    std::vector<Vec2> units;
    for (const drawVert_t& vertex : face.vertices)
        units.push_back((Vec2(glm::dot(vertex.xyz, axes[0]), glm::dot(vertex.xyz, axes[1])) - low) / size);
    PointAtChart(face, chart, units);

    // The plane's own offset along the normal, for the points that the two axes give.
    const Vec3 onPlane = normal * glm::dot(face.vertices[0].xyz, normal);
    BakeChart(pages, chart, lighting, [&](float u, float v) {
        const Vec2 place = low + Vec2(u, v) * size;
        return SurfacePoint{onPlane + axes[0] * place.x + axes[1] * place.y, normal};
    });
}

/// The control points stand in for the curve, which lies close to them.
void BakePatch(MapSurface& patch, Packer& packer, Bytes& pages, const Lighting& lighting) {
    const int width = patch.patchWidth, height = patch.patchHeight;
    auto at = [&](int column, int row) -> const drawVert_t& { return patch.vertices[row * width + column]; };
    float across = 0, along = 0;
    for (int column = 1; column < width; column++)
        across += glm::length(at(column, 0).xyz - at(column - 1, 0).xyz);
    for (int row = 1; row < height; row++)
        along += glm::length(at(0, row).xyz - at(0, row - 1).xyz);
    const Chart chart = packer.Place(TexelsFor(across), TexelsFor(along));
    pages.resize(size_t{LIGHTMAP_BYTES} * packer.Pages());

    std::vector<Vec2> units;
    // Units follow the control points' numbers, not their distances, as x and y do below, so each
    // texel is lit at the place where it shows.
    for (int i = 0; i < width * height; i++)
        units.push_back({static_cast<float>(i % width) / (width - 1), static_cast<float>(i / width) / (height - 1)});
    PointAtChart(patch, chart, units);

    BakeChart(pages, chart, lighting, [&](float u, float v) {
        const float x = u * (width - 1), y = v * (height - 1);
        // At u = 1 a patch 3 wide has x = 2. Holding column at 1 leaves fx = 1, which picks the
        // last column without reading past it.
        const int column = std::min(static_cast<int>(x), width - 2), row = std::min(static_cast<int>(y), height - 2);
        const float fx = x - column, fy = y - row;
        auto mix = [&](auto field) {
            const auto top = glm::mix(field(at(column, row)), field(at(column + 1, row)), fx);
            const auto bottom = glm::mix(field(at(column, row + 1)), field(at(column + 1, row + 1)), fx);
            return glm::mix(top, bottom, fy);
        };
        // Normals that cancel out, as on a fold, leave the corner's own.
        const Vec3 normal = mix([](const drawVert_t& vertex) { return vertex.normal; });
        const float length = glm::length(normal);
        return SurfacePoint{mix([](const drawVert_t& vertex) { return vertex.xyz; }),
                            length > 1e-4f ? normal / length : at(column, row).normal};
    });
}

/// Surfaces without a lightmap carry their light in their vertex colours.
void LightVertices(MapSurface& surface, const Lighting& lighting) {
    for (drawVert_t& vertex : surface.vertices) {
        const auto bytes = Lighting::ToBytes(lighting.At(vertex.xyz, vertex.normal));
        vertex.color = {bytes[0], bytes[1], bytes[2], vertex.color[3]};
    }
}

void BakeModel(MapModel& model, Packer& packer, Bytes& pages, const Lighting& lighting) {
    for (MapSurface& surface : model.surfaces) {
        if (!TakesLightmap(surface)) {
            if (surface.type == MST_TRIANGLE_SOUP && !(surface.material.surfaceFlags & SURF_NOLIGHTMAP))
                LightVertices(surface, lighting);
        } else if (surface.type == MST_PLANAR) {
            BakeFace(surface, packer, pages, lighting);
        } else {
            BakePatch(surface, packer, pages, lighting);
        }
    }
}

} // namespace

void Bake(Scene& scene) {
    const Lighting lighting(scene);
    Packer packer;
    Bytes pages;
    // One packer serves all models, so the door's charts can share pages with the world's.
    BakeModel(scene.map.world, packer, pages, lighting);
    for (MapModel& model : scene.map.models)
        BakeModel(model, packer, pages, lighting);
    scene.map.lightmaps = std::move(pages);

    // One bit doubles the stored light again, which undoes LIGHT_FACTOR, so the two must change
    // together.
    scene.map.worldspawn.push_back({"mapOverBrightBits", "1"});
    scene.map.gridSize = Vec3(64, 64, 128);
    // The function outlives this call, so it captures a copy of the lighting and not a reference
    // to the local.
    scene.map.gridLight = [lighting](Vec3 point) { return lighting.GridPoint(point); };
}

} // namespace Content::Yard
