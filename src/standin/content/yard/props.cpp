#include "standin/content/yard/props.h"

#include "standin/content/yard/dice.h"
#include "standin/content/yard/materials.h"

namespace Content::Yard {

namespace {

constexpr int ARCH_POINTS = 9;
constexpr int TURNED_SIDES = 16;

/// The control points of a half circle, from left to right, `out` from the wall.
std::vector<Vec3> ArchRow(const WallFrame& frame, float radius, float out) {
    constexpr float STEP = PI / (ARCH_POINTS - 1);
    std::vector<Vec3> row;
    for (int i = 0; i < ARCH_POINTS; i++) {
        const float reach = i % 2 ? radius / std::cos(STEP) : radius;
        row.push_back(frame.At({-reach * std::cos(i * STEP), out, reach * std::sin(i * STEP)}));
    }
    return row;
}

/// The patch that runs straight from one row to another.
MapSurface Ruled(const MapMaterial& material, const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
    std::vector<Vec3> points = from;
    for (size_t i = 0; i < from.size(); i++)
        points.push_back((from[i] + to[i]) * 0.5f);
    points.insert(points.end(), to.begin(), to.end());
    return Patch(material, static_cast<int>(from.size()), 3, points);
}

void AddClip(MapModel& model, Vec3 foot, float radius, float height) {
    model.brushes.push_back({CLIP, {foot - Vec3(radius, radius, 0), foot + Vec3(radius, radius, height)}});
}

} // namespace

void AddArch(MapModel& model, const WallFrame& frame, float radius, float depth, float top) {
    constexpr float RING = 14, PROUD = 3;
    const Bounds whole = frame.Box({-radius - RING, -depth - PROUD, 0}, {radius + RING, PROUD, top});
    auto addStones = [&](const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
        MapSurface& stones = model.Add(Ruled(VOUSSOIRS, from, to));
        stones.lodBounds = whole;
        for (drawVert_t& vertex : stones.vertices)
            vertex.st = {vertex.lightmap.x * 2, vertex.st.y};
    };

    addStones(ArchRow(frame, radius, -depth - PROUD), ArchRow(frame, radius, PROUD));
    for (const WallFrame& side : {frame, WallFrame{frame.At({0, -depth, 0}), -frame.normal}}) {
        addStones(ArchRow(side, radius, PROUD), ArchRow(side, radius + RING, PROUD));
        addStones(ArchRow(side, radius + RING, PROUD), ArchRow(side, radius + RING, 0));

        std::vector<Vec3> above = ArchRow(side, radius, 0);
        for (Vec3& point : above)
            point.z = side.origin.z + top;
        MapSurface& spandrel = model.Add(Ruled(PLASTER, ArchRow(side, radius + 1, 0), above));
        ProjectTexture(spandrel, side.normal);
    }
    model.brushes.push_back({CLIP, frame.Box({-radius, -depth, radius}, {radius, 0, top})});
}

void AddSurround(MapModel& model, const WallFrame& frame, float width, float height, float thickness) {
    const float inner = width / 2, outer = inner + thickness;
    model.AddBox(LIMESTONE, frame.Box({-outer, 0, 0}, {-inner, 4, height}));
    model.AddBox(LIMESTONE, frame.Box({inner, 0, 0}, {outer, 4, height}));
    model.AddBox(LIMESTONE, frame.Box({-outer - 2, 0, height}, {outer + 2, 6, height + thickness + 2}));
}

void AddWindow(MapModel& model, const WallFrame& frame) {
    constexpr float WIDTH = 32, HEIGHT = 56;
    AddSurround(model, frame, WIDTH, HEIGHT, 4);
    model.AddBox(LIMESTONE, frame.Box({-24, 0, -5}, {24, 9, 0}));
    model.Add(Panel(WINDOW, frame.At({-WIDTH / 2, 1, 0}), frame.Along({WIDTH, 0, 0}), {0, 0, HEIGHT}));
    model.Add(Panel(SHUTTER, frame.At({-38, 6, 0}), frame.Along({18, -3, 0}), {0, 0, HEIGHT}));
    model.Add(Panel(SHUTTER, frame.At({20, 3, 0}), frame.Along({18, 3, 0}), {0, 0, HEIGHT}));
}

void AddBanner(MapModel& model, const WallFrame& frame, float length) {
    model.AddBox(IRON, frame.Box({-21, 10, 0}, {21, 14, 2}));
    model.AddBox(IRON, frame.Box({-1, 0, 2}, {1, 14, 4}));
    model.Add(Panel(BANNER, frame.At({-17, 12, -length}), frame.Along({34, 0, 0}), {0, 0, length}, 8));
}

void AddRoof(MapModel& model, Vec3 corner, Vec3 eaves, Vec3 rise) {
    const std::vector<Vec3> top{corner, corner + rise, corner + rise + eaves, corner + eaves};
    const Vec3 down(0, 0, -5);
    model.Add(Face(ROOF, top));
    model.Add(Face(WOOD, {top[3] + down, top[2] + down, top[1] + down, top[0] + down}));
    for (size_t i = 0; i < top.size(); i++) {
        const Vec3 from = top[i], to = top[(i + 1) % top.size()];
        model.Add(Face(ROOF, {from, from + down, to + down, to}));
    }
}

void AddSpire(MapModel& model, const Bounds& box) {
    const std::vector<Vec3> base{box.Corner(0), box.Corner(1), box.Corner(3), box.Corner(2)};
    const Vec3 tip(Vec2(box.Center()), box.maxs.z);
    model.Add(Face(WOOD, base));
    for (size_t i = 0; i < base.size(); i++)
        model.Add(Face(ROOF, {base[i], tip, base[(i + 1) % base.size()]}));
}

void AddKerb(MapModel& model, const MapMaterial& material, const Bounds& outer, float thickness) {
    const Vec3 low = outer.mins, high = outer.maxs;
    model.AddBox(material, {low, {low.x + thickness, high.y, high.z}});
    model.AddBox(material, {{high.x - thickness, low.y, low.z}, high});
    model.AddBox(material, {{low.x + thickness, low.y, low.z}, {high.x - thickness, low.y + thickness, high.z}});
    model.AddBox(material, {{low.x + thickness, high.y - thickness, low.z}, {high.x - thickness, high.y, high.z}});
}

void AddTurned(MapModel& model, const MapMaterial& material, Vec3 foot, const std::vector<Vec2>& profile) {
    constexpr int COLUMNS = TURNED_SIDES + 1;
    std::vector<Vec3> points;
    for (Vec2 ring : profile) {
        for (int side = 0; side < COLUMNS; side++) {
            const float angle = 2 * PI * (side % TURNED_SIDES) / TURNED_SIDES;
            points.push_back(foot + Vec3(ring.x * std::cos(angle), ring.x * std::sin(angle), ring.y));
        }
    }
    MapSurface& soup = model.Add(Soup(material, points, GridIndexes(COLUMNS, static_cast<int>(profile.size()))));
    for (size_t i = 0; i < points.size(); i++) {
        const Vec2 ring = profile[i / COLUMNS];
        soup.vertices[i].st = {static_cast<float>(i % COLUMNS) / TURNED_SIDES, (ring.x - ring.y) / material.repeat};
    }
    for (size_t first = 0; first < points.size(); first += COLUMNS) {
        Vec3 &start = soup.vertices[first].normal, &end = soup.vertices[first + TURNED_SIDES].normal;
        start = end = Normalize(start + end);
    }
}

void AddFoliage(MapModel& model, const MapMaterial& material, Vec3 centre, Vec3 radii, int sprays, float size) {
    Dice dice(static_cast<int>(centre.x * 7 + centre.y * 13 + centre.z));
    MapSurface& soup = model.Add({material, MST_TRIANGLE_SOUP, {}});
    for (int i = 0; i < sprays; i++) {
        const Vec3 out = dice.Direction(), middle = centre + out * radii * dice.Between(0.5f, 1);
        const Vec3 facing = Normalize(Normalize(out / radii) + dice.Direction() * 0.8f);
        const Vec3 right = Normalize(glm::cross(facing, dice.Direction())) * size, up = glm::cross(facing, right);

        const MapSurface spray = Panel(material, middle - (right + up) * 0.5f, right, up);
        for (int32_t index : spray.indexes)
            soup.indexes.push_back(static_cast<int32_t>(soup.vertices.size()) + index);
        for (drawVert_t vertex : spray.vertices) {
            // Lit as the round mass that it stands for.
            vertex.normal = Normalize((vertex.xyz - centre) / (radii * radii));
            soup.vertices.push_back(vertex);
        }
    }
}

void AddUrn(MapModel& model, Vec3 foot, const MapMaterial& plant) {
    AddTurned(model, TERRACOTTA, foot,
              {{8, 0}, {9, 3}, {13, 11}, {15, 19}, {14, 25}, {11, 30}, {13, 32}, {13, 34}, {10, 34}, {0, 30}});
    AddFoliage(model, plant, foot + Vec3(0, 0, 45), {13, 13, 10}, 18, 24);
    AddClip(model, foot, 13, 34);
}

void AddCypress(MapModel& model, Vec3 foot, float height) {
    constexpr int TIERS = 7;
    AddKerb(model, LIMESTONE, {foot - Vec3(28, 28, 0), foot + Vec3(28, 28, 12)}, 6);
    AddTurned(model, WOOD, foot, {{24, 6}, {6, 9}, {4, 20}, {3, height / 2}, {0, height * 0.8f}});
    for (int tier = 0; tier < TIERS; tier++) {
        const float along = static_cast<float>(tier) / (TIERS - 1);
        const float radius = 3 + 17 * std::sin(PI * (0.3f + 0.7f * along));
        AddFoliage(model, CYPRESS, foot + Vec3(0, 0, glm::mix(56.0f, height - 24, along)), {radius, radius, height / 9},
                   14 + static_cast<int>(radius), 14 + radius * 0.8f);
    }
    AddClip(model, foot, 16, height);
}

void AddBrazier(MapModel& model, Vec3 foot) {
    AddTurned(model, IRON, foot, {{12, 0}, {11, 3}, {3, 6}, {2, 24}, {9, 28}, {16, 34}, {18, 40}, {16, 40}, {14, 36}});
    AddTurned(model, FLAME, foot, {{15, 37}, {10, 42}, {5, 44}, {0, 45}});
    model.Add(Panel(HAZE, foot + Vec3(0, 18, 42), {0, -36, 0}, {0, 0, 56}));
    model.Add(Panel(HAZE, foot + Vec3(-18, 0, 42), {36, 0, 0}, {0, 0, 56}));
    AddClip(model, foot, 14, 40);
}

void AddLantern(MapModel& model, Vec3 centre, float drop) {
    AddTurned(model, FLAME, centre, {{0, -7}, {3, -7}, {6, 0}, {5, 6}});
    AddTurned(model, IRON, centre, {{7, 6}, {2, 11}, {0.6f, 12}, {0.6f, drop}});
}

} // namespace Content::Yard
