#include "standin/content/yard/textures.h"

#include <cmath>
#include <functional>

#include "common/text.h"
#include "standin/content/tga.h"
#include "standin/content/yard/dice.h"
#include "standin/content/yard/layout.h"

namespace Content::Yard {
namespace {

constexpr int SIZE = 256;

/// Smooth noise that repeats every `period` cells, from 0 to 1.
float Noise(Vec2 place, int period, uint32_t seed) {
    const Vec2 cell = glm::floor(place);
    const Vec2 f = place - cell;
    const Vec2 w = f * f * (3.0f - 2.0f * f);
    auto corner = [&](int dx, int dy) {
        const auto wrap = [&](float v, int d) { return static_cast<uint32_t>((static_cast<int>(v) + d) % period); };
        return Hash(wrap(cell.x, dx), wrap(cell.y, dy), seed);
    };
    return glm::mix(glm::mix(corner(0, 0), corner(1, 0), w.x), glm::mix(corner(0, 1), corner(1, 1), w.x), w.y);
}

/// Noise of four octaves over the tile, which repeats; `uv` runs from 0 to 1.
float Fbm(Vec2 uv, int cells, uint32_t seed) {
    float sum = 0, weight = 0.5f;
    for (int octave = 0; octave < 4; octave++) {
        sum += weight * Noise(uv * static_cast<float>(cells), cells, seed + octave);
        cells *= 2;
        weight *= 0.5f;
    }
    return sum / 0.9375f;
}

/// What a point of a surface is: its colour and its height, 0 to 1.
struct Texel {
    Vec3 color;
    float height;
};

using Painter = std::function<Texel(Vec2 uv)>;

/// Blocks in rows, each row shifted by half a block, with mortar between them.
Texel Masonry(Vec2 uv, Vec2 blocks, float mortar, Vec3 stone, Vec3 joint, uint32_t seed) {
    const float row = std::floor(uv.y * blocks.y);
    const float shifted = uv.x * blocks.x + (static_cast<int>(row) % 2) * 0.5f;
    const Vec2 inBlock(shifted - std::floor(shifted), uv.y * blocks.y - row);
    const auto id = static_cast<uint32_t>(std::fmod(std::floor(shifted), blocks.x) + row * 97);
    const float edge =
        std::min(std::min(inBlock.x, 1 - inBlock.x) / blocks.y * blocks.x, std::min(inBlock.y, 1 - inBlock.y));
    const float grain = Fbm(uv, 8, seed);
    const float tint = 0.85f + 0.3f * Hash(id, 0, seed);
    if (edge < mortar)
        return {joint * (0.85f + 0.3f * grain), 0.1f * grain};
    const float bevel = std::min(1.0f, (edge - mortar) * 12);
    return {stone * tint * (0.8f + 0.35f * grain), 0.5f + 0.5f * bevel - 0.15f * grain};
}

Texel Paving(Vec2 uv) {
    return Masonry(uv, {3, 4}, 0.03f, {0.62f, 0.58f, 0.52f}, {0.35f, 0.33f, 0.3f}, 11);
}

Texel Ashlar(Vec2 uv) {
    return Masonry(uv, {4, 6}, 0.04f, {0.8f, 0.72f, 0.6f}, {0.55f, 0.5f, 0.44f}, 12);
}

Texel Limestone(Vec2 uv) {
    const float grain = Fbm(uv, 4, 13);
    return {Vec3(0.86f, 0.82f, 0.72f) * (0.85f + 0.25f * grain), 0.5f + 0.3f * grain};
}

Texel Voussoirs(Vec2 uv) {
    return Masonry(uv, {8, 1}, 0.05f, {0.84f, 0.78f, 0.66f}, {0.5f, 0.46f, 0.4f}, 14);
}

Texel Plaster(Vec2 uv) {
    const float grain = Fbm(uv, 4, 15), stain = Fbm(uv, 2, 16);
    return {Vec3(0.9f, 0.78f, 0.6f) * (0.88f + 0.12f * grain) * (0.9f + 0.1f * stain), 0.5f + 0.2f * grain};
}

Texel Roof(Vec2 uv) {
    const float column = uv.x * 8, row = uv.y * 6;
    const float across = column - std::floor(column);
    const float down = row - std::floor(row);
    const float curve = std::sin(across * PI);
    const float tint = 0.8f + 0.3f * Hash(static_cast<uint32_t>(column), static_cast<uint32_t>(row), 17);
    const float shade = 0.6f + 0.4f * curve * (0.5f + 0.5f * down);
    return {Vec3(0.66f, 0.3f, 0.2f) * tint * shade, curve * 0.6f + down * 0.4f};
}

Texel Wood(Vec2 uv) {
    const float plank = std::floor(uv.x * 4);
    const float rings = Fbm({uv.x * 4 - plank, uv.y * 0.25f}, 4, 18 + static_cast<uint32_t>(plank));
    const float inPlank = uv.x * 4 - plank;
    const float gap = std::min(inPlank, 1 - inPlank) < 0.04f ? 0.5f : 1.0f;
    const float streak = 0.5f + 0.5f * std::sin((uv.y * 40 + rings * 12) * 2);
    return {Vec3(0.45f, 0.3f, 0.18f) * (0.8f + 0.25f * streak) * gap, gap * (0.6f + 0.2f * streak)};
}

Texel Mosaic(Vec2 uv) {
    const Vec2 cell = glm::floor(uv * 16.0f);
    const Vec2 in = uv * 16.0f - cell;
    const Vec3 colors[] = {{0.2f, 0.4f, 0.6f}, {0.85f, 0.8f, 0.7f}, {0.25f, 0.55f, 0.55f}, {0.7f, 0.5f, 0.25f}};
    const float ring = std::abs(glm::length(cell + 0.5f - 8.0f) - 5);
    const Vec3 tile = ring < 1.2f ? colors[3] : colors[Hash(cell.x, cell.y, 19) < 0.8f ? 1 : (ring < 3 ? 0 : 2)];
    const bool grout = std::min(std::min(in.x, 1 - in.x), std::min(in.y, 1 - in.y)) < 0.08f;
    return {grout ? Vec3(0.5f) : tile, grout ? 0.2f : 0.7f};
}

Texel Terracotta(Vec2 uv) {
    const float grain = Fbm(uv, 4, 20);
    const float band = std::abs(std::sin(uv.y * PI * 4)) > 0.95f ? 0.8f : 1.0f;
    return {Vec3(0.72f, 0.38f, 0.22f) * (0.85f + 0.2f * grain) * band, 0.5f};
}

Texel Iron(Vec2 uv) {
    const float grain = Fbm(uv, 8, 21);
    return {Vec3(0.16f, 0.15f, 0.15f) + Vec3(0.2f, 0.1f, 0.04f) * grain, 0.5f + 0.2f * grain};
}

Texel Door(Vec2 uv) {
    Texel wood = Wood({uv.x, uv.y});
    const bool studs = std::abs(std::fmod(uv.y * 6, 1.0f) - 0.5f) < 0.04f && std::fmod(uv.x * 4, 1.0f) < 0.2f;
    if (studs)
        wood.color = Vec3(0.2f);
    return wood;
}

Texel Shutter(Vec2 uv) {
    const float slat = uv.y * 12 - std::floor(uv.y * 12);
    const float frame = std::min(std::min(uv.x, 1 - uv.x), std::min(uv.y, 1 - uv.y)) < 0.06f ? 1.0f : 0.0f;
    const float grain = Fbm(uv, 4, 22);
    return {Vec3(0.25f, 0.42f, 0.35f) * (0.7f + 0.3f * std::max(frame, slat)) * (0.9f + 0.1f * grain), slat};
}

Texel Window(Vec2 uv) {
    const bool bar = std::abs(uv.x - 0.5f) < 0.02f || std::abs(uv.y - 0.5f) < 0.02f;
    const float glint = 0.1f * (1 - uv.y);
    return {bar ? Vec3(0.2f, 0.16f, 0.12f) : Vec3(0.12f, 0.14f, 0.18f) + glint, bar ? 1.0f : 0.3f};
}

Texel Water(Vec2 uv) {
    const float wave = Fbm(uv, 4, 23);
    return {Vec3(0.2f, 0.42f, 0.5f) * (0.8f + 0.4f * wave), wave};
}

Texel Mirror(Vec2 uv) {
    return {Vec3(0.5f, 0.55f, 0.6f) * (0.9f + 0.1f * Fbm(uv, 2, 24)), 0.5f};
}

Texel Clip(Vec2) {
    return {Vec3(0.5f), 0.5f};
}

/// A leafy texture: blobs of leaves, clear between them.
Vec4 Leaves(Vec2 uv, Vec3 green, Vec3 flower, float flowers, uint32_t seed) {
    const float cover = Fbm(uv, 4, seed);
    const float fine = Fbm(uv, 16, seed + 5);
    const float alpha = cover + 0.25f * fine > 0.62f ? 1.0f : 0.0f;
    const Vec3 color = Hash(static_cast<uint32_t>(uv.x * 64), static_cast<uint32_t>(uv.y * 64), seed) < flowers
                           ? flower
                           : green * (0.6f + 0.6f * fine);
    return {color, alpha};
}

Vec4 Banner(Vec2 uv) {
    const bool stripe = std::abs(uv.x - 0.5f) < 0.08f;
    const bool hem = uv.y > 0.92f;
    const Vec3 color = stripe || hem ? Vec3(0.9f, 0.75f, 0.3f) : Vec3(0.55f, 0.1f, 0.12f);
    const float tail = std::abs(uv.x - 0.5f) * 0.3f + 0.93f;
    return {color * (0.85f + 0.15f * Fbm(uv, 8, 25)), uv.y < tail ? 1.0f : 0.0f};
}

Vec4 Flame(Vec2 uv) {
    const float rise = 1 - uv.y;
    const float flicker = Fbm({uv.x, uv.y * 0.5f}, 4, 26);
    const float body =
        std::max(0.0f, 1 - std::abs(uv.x - 0.5f) * 2.2f / (0.3f + rise)) * rise * (0.6f + 0.6f * flicker);
    return {Vec3(1.0f, 0.55f, 0.15f) * body + Vec3(0.4f, 0.3f, 0.1f) * body * body, 1};
}

Vec4 Mist(Vec2 uv) {
    return {Vec3(0.8f + 0.2f * Fbm(uv, 4, 27)), 1};
}

Vec4 Clouds(Vec2 uv) {
    const float cover = Fbm(uv, 4, 28);
    const float alpha = std::clamp((cover - 0.5f) * 3, 0.0f, 1.0f);
    return {Vec3(1.0f, 0.98f, 0.95f) * (0.85f + 0.15f * cover), alpha * 0.85f};
}

/// The tangent-space normal of a height field, packed as colour, with the height in alpha.
Bytes NormalMap(const Painter& paint, float bumpiness) {
    return PaintTga(SIZE, SIZE, [&](int x, int y) {
        auto height = [&](int dx, int dy) {
            return paint(Vec2((x + dx + SIZE) % SIZE, (y + dy + SIZE) % SIZE) / static_cast<float>(SIZE)).height;
        };
        const Vec3 normal = glm::normalize(
            Vec3((height(-1, 0) - height(1, 0)) * bumpiness, (height(0, 1) - height(0, -1)) * bumpiness, 1));
        return Vec4(normal * 0.5f + 0.5f, height(0, 0));
    });
}

Bytes ColorMap(const Painter& paint) {
    return PaintTga(SIZE, SIZE,
                    [&](int x, int y) { return Vec4(paint(Vec2(x, y) / static_cast<float>(SIZE)).color, 1); });
}

Bytes ClearMap(Vec4 (*paint)(Vec2 uv)) {
    return PaintTga(SIZE, SIZE, [&](int x, int y) { return paint(Vec2(x, y) / static_cast<float>(SIZE)); });
}

/// The direction of a texel of a face of a cube map, in GL's order of faces.
Vec3 CubeDirection(int face, Vec2 st) {
    const Vec2 c = st * 2.0f - 1.0f;
    switch (face) {
    case 0: return {1, -c.y, -c.x};
    case 1: return {-1, -c.y, c.x};
    case 2: return {c.x, 1, c.y};
    case 3: return {c.x, -1, -c.y};
    case 4: return {c.x, -c.y, 1};
    default: return {-c.x, -c.y, -1};
    }
}

/// A clear sky: deep blue above, pale at the horizon, and bright towards the sun. East is +x and up is +z.
Vec3 SkyColor(Vec3 direction) {
    direction = glm::normalize(direction);
    const float height = std::max(direction.z, 0.0f);
    const Vec3 zenith(0.22f, 0.42f, 0.78f), horizon(0.72f, 0.8f, 0.88f), ground(0.5f, 0.52f, 0.5f);
    Vec3 color = direction.z < 0 ? glm::mix(horizon, ground, std::min(-direction.z * 4, 1.0f))
                                 : glm::mix(horizon, zenith, std::pow(height, 0.45f));
    const float sun = std::max(glm::dot(direction, SUN_DIRECTION), 0.0f);
    color += Vec3(1.0f, 0.85f, 0.6f) * (0.5f * std::pow(sun, 24.0f) + 2.0f * std::pow(sun, 900.0f));
    return glm::min(color, Vec3(1));
}

void AddSky(Pak& pak) {
    constexpr int FACE = 128;
    constexpr const char* SUFFIXES[] = {"px", "nx", "py", "ny", "pz", "nz"};
    for (int face = 0; face < 6; face++) {
        pak.Add(Str::Format("textures/yard/env/sky_%s.tga", SUFFIXES[face]), PaintTga(FACE, FACE, [&](int x, int y) {
                    return Vec4(SkyColor(CubeDirection(face, (Vec2(x, y) + 0.5f) / static_cast<float>(FACE))), 1);
                }));
    }
    pak.Add("textures/yard/clouds.tga", ClearMap(Clouds));
}

} // namespace

void AddTextures(Pak& pak) {
    const std::pair<const char*, Texel (*)(Vec2)> bumpy[] = {
        {"paving", Paving},         {"ashlar", Ashlar}, {"limestone", Limestone}, {"voussoirs", Voussoirs},
        {"plaster", Plaster},       {"roof", Roof},     {"wood", Wood},           {"mosaic", Mosaic},
        {"terracotta", Terracotta}, {"iron", Iron},     {"door", Door},           {"shutter", Shutter},
        {"window", Window},         {"water", Water},   {"mirror", Mirror},       {"clip", Clip}};
    for (const auto& [name, paint] : bumpy) {
        pak.Add(Str::Format("textures/yard/%s.tga", name), ColorMap(paint));
        pak.Add(Str::Format("textures/yard/%s_n.tga", name), NormalMap(paint, 4));
    }

    pak.Add("textures/yard/leaves.tga", ClearMap([](Vec2 uv) { return Leaves(uv, {0.25f, 0.42f, 0.15f}, {}, 0, 30); }));
    pak.Add("textures/yard/blossom.tga", ClearMap([](Vec2 uv) {
                return Leaves(uv, {0.3f, 0.45f, 0.18f}, {0.95f, 0.6f, 0.75f}, 0.3f, 31);
            }));
    pak.Add("textures/yard/cypress.tga", ClearMap([](Vec2 uv) {
                return Leaves(uv, {0.12f, 0.26f, 0.12f}, {}, 0, 32);
            }));
    pak.Add("textures/yard/banner.tga", ClearMap(Banner));
    pak.Add("textures/yard/flame.tga", ClearMap(Flame));
    pak.Add("textures/yard/mist.tga", ClearMap(Mist));
    AddSky(pak);
}

} // namespace Content::Yard
