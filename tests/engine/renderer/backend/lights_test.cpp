#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/shadow_maps.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr int W = RendererHost::WIDTH, H = RendererHost::HEIGHT;

/// Straight down from 128 units over the floor: screen up is +x, screen left is +y, and 96 units of the floor span
/// half the picture's height. Looking up instead, screen up is -x and the ceiling 128 units above is seen as the floor.
refdef_t LookingDown(bool up = false) {
    refdef_t view{};
    view.width = W;
    view.height = H;
    view.fovX = 90;
    view.fovY = 2 * glm::degrees(std::atan(std::tan(glm::radians(90.0f) / 2) * H / W));
    view.viewOrigin = {0, 0, 128};
    view.viewAxis = AnglesToAxis({up ? -90.0f : 90.0f, 0, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// Where a point of the floor lands in the picture of LookingDown.
std::pair<int, int> OnFloor(float x, float y) {
    return {static_cast<int>(W / 2 - y / 128 * W / 2), static_cast<int>(H / 2 - x / 96 * H / 2)};
}

Rgb At(const Picture& picture, float x, float y) {
    const auto [px, py] = OnFloor(x, y);
    return picture.At(px, py);
}

/// A white room, dimly lit by its lightmap.
MapBuilder DimRoom() {
    MapBuilder map;
    map.world.AddHollowBox("textures/room/wall", {{-256, -256, 0}, {256, 256, 256}});
    const int lightmap = map.AddLightmap(16, 16, 16);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    map.worldspawn.push_back({"mapOverBrightBits", "0"});
    return map;
}

/// Four pillars on the axes at 32 units, taller than the lights beside them. The eastern one is of a material of its
/// own, "post", which looks the same.
void AddPillars(MapBuilder& map) {
    for (Vec3 at : {Vec3(32, 0, 0), Vec3(-32, 0, 0), Vec3(0, 32, 0), Vec3(0, -32, 0)}) {
        map.world.AddBox(at.x > 0 ? "textures/room/post" : "textures/room/pillar",
                         {at + Vec3(-4, -4, 0), at + Vec3(4, 4, 40)});
    }
}

/// The pillars on an open floor, for the sun.
MapBuilder PillarYard() {
    MapBuilder map;
    map.world.AddBox("textures/room/wall", {{-512, -512, -16}, {512, 512, 0}});
    AddPillars(map);
    const int lightmap = map.AddLightmap(16, 16, 16);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    map.worldspawn.push_back({"mapOverBrightBits", "0"});
    return map;
}

/// The pillars in the room.
MapBuilder PillarRoom() {
    MapBuilder map = DimRoom();
    AddPillars(map);
    const int lightmap = map.lightmaps.empty() ? -1 : 0;
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    return map;
}

/// An omni light as the front end leaves it for a view.
trRefLight_t OmniLight(Vec3 origin, float radius, Vec3 color) {
    trRefLight_t light{};
    light.rlType = refLightType_t::OMNI;
    light.origin = light.worldOrigin = origin;
    light.rotation = Quat(1, 0, 0, 0);
    light.color = color;
    light.intensity = 1;
    light.radius = light.sphereRadius = radius;
    light.transformMatrix = glm::translate(Mat4(1), origin);
    light.viewMatrix = glm::translate(Mat4(1), -origin);
    light.projectionMatrix = glm::scale(Mat4(1), Vec3(1 / radius));
    light.worldBounds = {origin - Vec3(radius), origin + Vec3(radius)};
    light.shader = trMaterials.defaultDynamicLightShader;
    light.firstTiedEntity = light.lastTiedEntity = -1;
    return light;
}

/// The map's sun, which lights all of the world.
trRefLight_t SunLight() {
    trRefLight_t light = OmniLight({0, 0, 0}, 1024, {1, 1, 1});
    light.rlType = refLightType_t::DIRECTIONAL;
    light.worldBounds = {Vec3(-512, -512, -16), Vec3(512, 512, 256)};
    return light;
}

/// A light that shines from `origin` along `target` through the rectangle of `right` and `up` around it, in world
/// space, with the projection that the front end builds from the frustum's planes.
trRefLight_t ProjectedLight(Vec3 origin, Vec3 target, Vec3 right, Vec3 up) {
    trRefLight_t light = OmniLight(origin, glm::length(target), {1, 1, 1});
    light.rlType = refLightType_t::PROJECTED;
    light.target = target;
    light.right = right;
    light.up = up;
    light.shader = trMaterials.defaultProjectedLightShader;

    const Vec3 r = glm::normalize(right), u = glm::normalize(up);
    Vec3 n = glm::normalize(glm::cross(u, r));
    float q = glm::dot(n, target);
    if (q < 0) {
        q = -q;
        n = -n;
    }
    const Vec3 a = r * (q / 2) / glm::length(right), b = u * (-q / 2) / glm::length(up);
    const Vec3 rowS = a + (0.5f - glm::dot(a, target) / q) * n, rowT = b + (0.5f - glm::dot(b, target) / q) * n;
    light.falloffLength = glm::length(target);
    const Vec3 f = glm::normalize(target) / light.falloffLength;
    const std::array<Vec4, 6> planes = {Vec4(rowS, 0),     Vec4(n - rowS, 0), Vec4(rowT, 0),
                                        Vec4(n - rowT, 0), Vec4(f, 0),        Vec4(-f, -1)};
    Mat4& m = light.projectionMatrix;
    for (int c = 0; c < 3; c++) {
        m[c][0] = (planes[1][c] - planes[0][c]) / 2;
        m[c][1] = (planes[3][c] - planes[2][c]) / 2;
        m[c][2] = (planes[5][c] - planes[4][c]) / 2;
        m[c][3] = planes[1][c] - m[c][0];
    }
    m[3] = {(planes[0].w - planes[1].w) / 2, (planes[2].w - planes[3].w) / 2, (planes[4].w - planes[5].w) / 2,
            -planes[1].w - (planes[0].w - planes[1].w) / 2};
    light.sphereRadius = glm::length(target + right + up);
    return light;
}

/// What the front end would list: each light has an interaction of `type` with every surface that the view draws.
/// `reversed` lists the surfaces of each light backwards.
std::vector<interaction_t> Interactions(std::span<trRefLight_t> lights, const viewParms_t& view, bool reversed,
                                        int type) {
    std::vector<interaction_t> all;
    for (trRefLight_t& light : lights) {
        const auto first = std::ssize(all);
        for (const drawSurf_t& drawSurf : view.drawSurfs) {
            if (drawSurf.shader->sort == SS_DEPTH)
                continue;
            all.push_back({.type = type,
                           .shaderNum = drawSurf.shader->sortedIndex,
                           .light = &light,
                           .entity = drawSurf.entity,
                           .surface = drawSurf.surface,
                           .shader = drawSurf.shader,
                           .next = nullptr,
                           .cubeSideBits = 0x3f,
                           .scissorX = static_cast<int16_t>(view.viewportX),
                           .scissorY = static_cast<int16_t>(view.viewportY),
                           .scissorWidth = static_cast<int16_t>(view.viewportWidth),
                           .scissorHeight = static_cast<int16_t>(view.viewportHeight)});
        }
        if (reversed)
            std::reverse(all.begin() + first, all.end());
    }
    return all;
}

/// Chains each light's interactions, once they lie where they are drawn from.
void Link(std::span<interaction_t> all) {
    for (size_t i = 0; i < all.size(); i++) {
        const bool last = i + 1 == all.size() || all[i + 1].light != all[i].light;
        all[i].next = last ? nullptr : &all[i + 1];
        if (i == 0 || all[i - 1].light != all[i].light)
            all[i].light->firstInteraction = &all[i];
    }
}

/// The real renderer over a room, where a scene can be drawn again with what the front end would have handed over.
class Lights : public ::testing::Test {
public:
    /// `beforeMap` runs once the renderer has started, before the map loads.
    void Load(const RendererHost::Settings& settings, const MapBuilder& map = DimRoom(),
              const std::function<void()>& beforeMap = {}) {
        host_.files.MountBuilt("graventhorpe"); // For the light materials.
        const std::string name = "maps/room" + std::to_string(loads_) + ".bsp";
        host_.files.Mount({{name, map.Write()},
                           {"scripts/room" + std::to_string(loads_++) + ".shader",
                            "textures/room/wall\n{\ndiffuseMap $whiteimage\n}\n"
                            // Alpha-tested, so that it is drawn into the maps in a batch apart from the walls.
                            "textures/room/pillar\n{\n{\nstage diffuseMap\nmap $whiteimage\nalphaFunc GE128\n}\n}\n"
                            "textures/room/post\n{\n{\nstage diffuseMap\nmap $whiteimage\nalphaFunc GE128\n}\n}\n"
                            // Its condition is infinity less infinity.
                            "textures/room/nan\n{\n{\nstage diffuseMap\nmap $whiteimage\nif 1e39 - 1e39\n}\n}\n"
                            "textures/room/sky\n{\nskyparms - 512 -\n}\n"}});
        host_.Restart(settings);
        if (beforeMap)
            beforeMap();
        ASSERT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
    }

    /// The sample crate at the origin, registered now, at rest on its first frame.
    refEntity_t Crate() {
        refEntity_t crate{};
        crate.reType = RT_MODEL;
        crate.hModel = host_.re.RegisterModel("models/crate/crate.md3");
        crate.axis = Axis(1);
        crate.shaderRGBA = {255, 255, 255, 255};
        crate.skeleton.scale = 1;
        return crate;
    }

    /// Renders the scene, then queues it once more as `change` leaves it.
    Picture Draw(const std::function<void(trRefdef_t&, viewParms_t&)>& change) {
        return host_.DrawFrame([&] {
            for (const refEntity_t& entity : entities_)
                host_.re.AddRefEntityToScene(entity);
            host_.re.RenderScene(LookingDown());
            trRefdef_t scene = tr.refdef;
            viewParms_t view = tr.viewParms;
            change(scene, view);
            CommandList& commands = R_CommandList();
            commands.Add(ClearBufferCommand{{scene, view}});
            commands.Add(SetupLightsCommand{scene});
            commands.Add(DrawViewCommand{{scene, view}, true});
            commands.Add(DrawViewCommand{{scene, view}, false});
            commands.Add(RenderPostProcessCommand{{scene, view}});
        });
    }

    static void Keep(const Picture& picture, const std::string& name) {
        if (const char* folder = std::getenv("LIGHTS_PICTURES"))
            picture.Save(std::string(folder) + "/" + name + ".png");
    }

    /// Draws the lights over the surfaces of the view, as the forward renderer does.
    /// `change` may then alter each interaction.
    Picture DrawForward(std::vector<trRefLight_t>& lights, bool reversed = false,
                        int type = INTERACTION_LIGHT | INTERACTION_SHADOW,
                        const std::function<void(interaction_t&)>& change = {}) {
        std::vector<interaction_t> interactions;
        return Draw([&](trRefdef_t& scene, viewParms_t& view) {
            drawnView_ = view;
            interactions = Interactions(lights, view, reversed, type);
            if (change)
                std::for_each(interactions.begin(), interactions.end(), change);
            Link(interactions);
            scene.lights = lights;
            scene.numShaderLights = static_cast<int>(lights.size()); // Which only the tiled renderer reads.
            view.interactions = interactions;
        });
    }

    /// Draws one scene as the game module would: the lights go through the scene calls, and the front end makes
    /// everything else. The materials of the first light's interactions are kept in `litMaterials_`, in their order.
    Picture DrawScene(std::span<const std::pair<Vec3, Vec3>> lights, float radius,
                      const refdef_t& view = LookingDown()) {
        litMaterials_.clear();
        return host_.DrawFrame([&] {
            for (const refEntity_t& entity : entities_)
                host_.re.AddRefEntityToScene(entity);
            for (auto [origin, color] : lights)
                host_.re.AddDynamicLightToSceneVX(origin, radius, 1, color, 0, 0);
            host_.re.RenderScene(view);
            if (!tr.refdef.lights.empty()) {
                for (const interaction_t* it = tr.refdef.lights[0].firstInteraction; it; it = it->next)
                    litMaterials_.push_back(it->shader->name);
            }
        });
    }

    RendererHost host_;
    int loads_ = 0;
    viewParms_t drawnView_{};           ///< Of the last DrawForward.
    std::vector<refEntity_t> entities_; ///< In each scene.
    std::vector<std::string> litMaterials_;
};

/// Three coloured tiled lights over the floor.
Picture DrawTiledLights(Lights& test, const refexport_t& re) {
    return test.Draw([&](trRefdef_t& scene, viewParms_t&) {
        for (auto [origin, color] : {std::pair{Vec3(64, 0, 16), Vec3(1, 0, 0)},
                                     {Vec3(0, 80, 16), Vec3(0, 1, 0)},
                                     {Vec3(-64, -96, 16), Vec3(0, 0, 1)}})
            re.AddDynamicLightToSceneVX(origin, 24, 4, color, 0, 0);
        scene.lights = R_FrameData().lights.subspan(r_firstSceneLight, r_numLights - r_firstSceneLight);
        scene.numShaderLights = static_cast<int>(scene.lights.size());
    });
}

// Each light brightens the floor under it in its own colour; the floor between them keeps the lightmap's.
TEST_F(Lights, TiledLightsLightOnlyTheirOwnSpots) {
    Load({{"r_realtimeLightingRenderer", "1"}});
    const Picture picture = DrawTiledLights(*this, host_.re);
    Keep(picture, "tiled");
    const Rgb red = At(picture, 64, 0), green = At(picture, 0, 80), blue = At(picture, -64, -96);
    EXPECT_GT(red.red, red.green + 60) << red;
    EXPECT_GT(green.green, green.red + 60) << green;
    EXPECT_GT(blue.blue, blue.green + 60) << blue;
    const Rgb unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(At(picture, 0, 0), unlit)) << At(picture, 0, 0) << " against " << unlit;
}

// The tiles that list a light are painted grey by their count; a tile far from all lights lists none.
TEST_F(Lights, ShownLightTilesListOnlyNearLights) {
    Load({{"r_realtimeLightingRenderer", "1"}, {"r_showLightTiles", "1"}});
    const Picture picture = DrawTiledLights(*this, host_.re);
    Keep(picture, "tiles");
    for (const Rgb near : {At(picture, 64, 0), At(picture, 0, 80), At(picture, -64, -96)}) {
        EXPECT_EQ(near.red, near.green) << near;
        EXPECT_EQ(near.green, near.blue) << near;
        EXPECT_TRUE(Testing::IsNear(near, {85, 85, 85}, 3)) << near; // One light of three.
    }
    const Rgb unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(At(picture, -90, 120), unlit)) << At(picture, -90, 120) << " against " << unlit;
}

/// Twelve lights over the floor, in three rows of four, 60 and 70 units apart, each red, green or blue.
std::vector<std::pair<Vec3, Vec3>> TwelveLights() {
    std::vector<std::pair<Vec3, Vec3>> lights;
    for (int i = 0; i < 12; i++)
        lights.push_back({Vec3(-60 + 60 * (i / 4), -105 + 70 * (i % 4), 16), Vec3(i % 3 == 0, i % 3 == 1, i % 3 == 2)});
    return lights;
}

float Channel(Rgb pixel, int channel) {
    return channel == 0 ? pixel.red : channel == 1 ? pixel.green : pixel.blue;
}

// Through the scene calls alone, in either renderer: each light colours only its own spot, brightest under it and
// fading outwards, and the floor between the spots keeps the lightmap's light.
TEST_F(Lights, TwelveSceneLightsLightOnlyTheirOwnSpotsInBothRenderers) {
    for (const char* renderer : {"1", "0"}) {
        Load({{"r_realtimeLightingRenderer", renderer}});
        const auto lights = TwelveLights();
        const Picture picture = DrawScene(lights, 32);
        Keep(picture, std::string("twelve") + renderer);
        const Rgb unlit = At(picture, 90, 124);
        for (int i = 0; i < 12; i++) {
            const Vec3 at = lights[i].first;
            const int own = i % 3;
            const Rgb centre = At(picture, at.x, at.y), half = At(picture, at.x + 12, at.y);
            EXPECT_GT(Channel(centre, own), Channel(centre, (own + 1) % 3) + 30)
                << renderer << " light " << i << centre;
            EXPECT_GT(Channel(centre, own), Channel(half, own) + 4) << renderer << " light " << i << " fall-off";
            EXPECT_GT(Channel(half, own), Channel(unlit, own) + 4) << renderer << " light " << i << " fall-off";
        }
        for (Vec2 between : {Vec2(-30, -70), Vec2(30, 0), Vec2(-30, 70), Vec2(30, 105)}) {
            const Rgb pixel = At(picture, between.x, between.y);
            EXPECT_TRUE(Testing::IsNear(pixel, unlit, 3)) << renderer << " between: " << pixel << " against " << unlit;
        }
    }
}

// The tops of the pillars, 40 units below a light and 32 aside, take as much of it as the floor does at the same place
// from a light 40 units over it, in either renderer and with shadows: their frames face up as the floor's does.
TEST_F(Lights, PillarTopsTakeALightAsTheFloorDoes) {
    for (auto [renderer, mode] : {std::pair{"0", "0"}, {"0", "4"}, {"1", "0"}}) {
        Load({{"r_realtimeLightingRenderer", renderer}, {"cg_shadows", mode}}, PillarYard());
        const std::pair<Vec3, Vec3> overTops{Vec3(0, 0, 80), Vec3(1, 1, 1)}, overFloor{Vec3(0, 0, 40), Vec3(1, 1, 1)};
        const Picture tops = DrawScene({&overTops, 1}, 160), floor = DrawScene({&overFloor, 1}, 160);
        Keep(tops, std::string("tops") + renderer + mode);
        const Rgb expected = At(floor, 32 / std::sqrt(2.0f), 32 / std::sqrt(2.0f));
        EXPECT_GT(expected.red, 16 + 30) << expected;
        // Seen from 88 units above them.
        constexpr float NEARER = 128.0f / 88;
        for (Vec2 pillar : {Vec2(32, 0), Vec2(-32, 0), Vec2(0, 32), Vec2(0, -32)}) {
            const Rgb top = At(tops, pillar.x * NEARER, pillar.y * NEARER);
            EXPECT_TRUE(Testing::IsNear(top, expected, 4)) << renderer << "/" << mode << ", pillar at " << pillar.x
                                                           << " " << pillar.y << ": " << top << " against " << expected;
        }
    }
}

// Tiles are tested against a light widened to at least 64 units. Twelve lights in two rows over the southern half:
// the tile under each lists at least the lights within 40 units and none beyond 90, and the northern edge, more
// than 90 units from all, lists none and keeps the floor's own colour.
TEST_F(Lights, SceneLightTilesListOnlyNearLights) {
    Load({{"r_realtimeLightingRenderer", "1"}, {"r_showLightTiles", "1"}});
    std::vector<std::pair<Vec3, Vec3>> lights;
    for (int i = 0; i < 12; i++)
        lights.push_back({Vec3(-70 + 60 * (i / 6), -105 + 42 * (i % 6), 16), Vec3(1, 1, 1)});
    const Picture picture = DrawScene(lights, 16);
    const Picture none = DrawScene({}, 16);
    Keep(picture, "twelvetiles");
    for (const auto& [at, color] : lights) {
        int surely = 0, atMost = 0;
        for (const auto& [other, unused] : lights) {
            const float apart = glm::distance(Vec2(at), Vec2(other));
            surely += apart < 40;
            atMost += apart < 90;
        }
        const Rgb tile = At(picture, at.x, at.y);
        EXPECT_EQ(tile.red, tile.blue) << tile;
        const int listed = static_cast<int>(std::lround(tile.red * 12 / 255.0f));
        EXPECT_GE(listed, surely) << at.x << " " << at.y << ": " << tile;
        EXPECT_LE(listed, atMost) << at.x << " " << at.y << ": " << tile;
    }
    for (float y : {-100.0f, 0.0f, 100.0f})
        EXPECT_TRUE(Testing::IsNear(At(picture, 84, y), At(none, 84, y))) << At(picture, 84, y);
}

/// A light of the scene and what it must show: the floor or ceiling is shadowed at each point `behind` a caster, and
/// lit at each point `beside` them.
struct SceneShadow {
    const char* name;
    void (*addCasters)(MapBuilder& map); ///< Of the world, of the "pillar" and "post" materials; or none
    bool crate;                          ///< The sample crate stands at rest in the middle
    bool up;                             ///< Looking up at the ceiling
    Vec3 light;
    float radius;
    std::vector<Vec2> behind, beside;
};

/// A box 8 units wide and high at 24 units along +y, with the light's side of its cube below or above it.
void AddBoxBelow(MapBuilder& map) {
    map.world.AddBox("textures/room/pillar", {{-4, 20, 36}, {4, 28, 44}});
}

void AddBoxAbove(MapBuilder& map) {
    map.world.AddBox("textures/room/pillar", {{-4, 20, 212}, {4, 28, 220}});
}

// The four sides around the light, towards the pillars; the side below it, towards the floor, and the side above,
// towards the ceiling, where the box's shadow is twice its size; and a light low in the west, whose shadow of the
// crate reaches as far east as x = 80 only if the crate is drawn at its full size, 32 units high.
const SceneShadow SCENE_SHADOWS[] = {
    {"sides",
     AddPillars,
     false,
     false,
     {0, 0, 24},
     160,
     {{60, 0}, {-60, 0}, {0, 60}, {0, -60}},
     {{42, 42}, {-42, 42}, {42, -42}, {-42, -42}}},
    {"below", AddBoxBelow, false, false, {0, 0, 80}, 160, {{0, 48}, {0, 56}}, {{24, 48}, {-24, 48}, {0, -48}}},
    {"above", AddBoxAbove, false, true, {0, 0, 176}, 160, {{0, 48}, {0, 56}}, {{24, 48}, {-24, 48}, {0, -48}}},
    {"crate", nullptr, true, false, {-48, 0, 48}, 300, {{40, 0}, {80, 0}}, {{40, 48}, {40, -48}}},
};

/// The room with the casters of `scene`, whose materials come before or after the room's own in the sorted order.
MapBuilder SceneShadowRoom(const SceneShadow& scene, bool castersFirst) {
    MapBuilder map;
    if (scene.addCasters && castersFirst)
        scene.addCasters(map);
    map.world.AddHollowBox("textures/room/wall", {{-256, -256, 0}, {256, 256, 256}});
    if (scene.addCasters && !castersFirst)
        scene.addCasters(map);
    const int lightmap = map.AddLightmap(16, 16, 16);
    for (Content::MapSurface& surface : map.world.surfaces)
        surface.lightmap = lightmap;
    map.worldspawn.push_back({"mapOverBrightBits", "0"});
    return map;
}

// Through the front end's own interactions, in every shadow mode, a point light shadows on each side of its cube:
// the four around it, the one below and the one above, and a resting model's shadow is that of its full size. The
// order in which casters and receivers are drawn into the maps does not matter.
TEST_F(Lights, SceneLightsCastShadowsOnEverySideInEveryMode) {
    for (const char* mode : {"2", "3", "4", "5", "6"}) {
        for (const SceneShadow& scene : SCENE_SHADOWS) {
            for (bool castersFirst : {false, true}) {
                const std::string name = std::string(scene.name) + mode + (castersFirst ? "f" : "");
                // A model's material is registered with it, so registering the crate before the map sorts its
                // material first.
                const auto registerCrate = [&] { entities_ = {Crate()}; };
                entities_.clear();
                Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", mode}}, SceneShadowRoom(scene, castersFirst),
                     scene.crate && castersFirst ? std::function<void()>(registerCrate) : nullptr);
                if (scene.crate && !castersFirst)
                    registerCrate();

                const std::pair<Vec3, Vec3> light{scene.light, Vec3(1, 1, 1)};
                const Picture picture = DrawScene({&light, 1}, scene.radius, LookingDown(scene.up));
                Keep(picture, "scene" + name);
                ASSERT_FALSE(litMaterials_.empty()) << name;
                EXPECT_EQ(litMaterials_.front() != "textures/room/wall", castersFirst) << name;

                // Where the light does not reach, only the lightmap's 16 remains.
                const Rgb unlit{16, 16, 16};
                for (Vec2 at : scene.behind) {
                    EXPECT_TRUE(Testing::IsNear(At(picture, at.x, at.y), unlit, 6))
                        << name << " behind " << at.x << " " << at.y << ": " << At(picture, at.x, at.y);
                }
                for (Vec2 at : scene.beside) {
                    EXPECT_GT(At(picture, at.x, at.y).red, unlit.red + 30)
                        << name << " beside " << at.x << " " << at.y << ": " << At(picture, at.x, at.y);
                }
            }
        }
    }
}

// The same three lights as the tiled test, through the forward renderer's interactions.
TEST_F(Lights, ForwardLightsLightOnlyTheirOwnSpots) {
    Load({{"r_realtimeLightingRenderer", "0"}});
    std::vector<trRefLight_t> lights = {OmniLight({64, 0, 16}, 24, {1, 0, 0}), OmniLight({0, 80, 16}, 24, {0, 1, 0}),
                                        OmniLight({-64, -96, 16}, 24, {0, 0, 1})};
    const Picture picture = DrawForward(lights);
    Keep(picture, "forward");
    const Rgb red = At(picture, 64, 0), green = At(picture, 0, 80), blue = At(picture, -64, -96);
    EXPECT_GT(red.red, red.green + 30) << red;
    EXPECT_GT(green.green, green.red + 30) << green;
    EXPECT_GT(blue.blue, blue.green + 30) << blue;
    const Rgb unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(At(picture, 0, 0), unlit)) << At(picture, 0, 0) << " against " << unlit;
}

// The colour pass draws a stage whose condition is not a number, as it is not 0, but no light is added to it.
TEST_F(Lights, AStageWhoseConditionIsNotANumberTakesNoForwardLight) {
    MapBuilder map = DimRoom();
    map.world.surfaces[4].material = "textures/room/nan"; // The floor.
    Load({{"r_realtimeLightingRenderer", "0"}}, map);
    std::vector<trRefLight_t> lights = {OmniLight({64, 0, 16}, 24, {1, 0, 0})};
    const Picture picture = DrawForward(lights);
    const Rgb underLight = At(picture, 64, 0), unlit = At(picture, 90, 120);
    EXPECT_TRUE(Testing::IsNear(unlit, {16, 16, 16}, 3)) << unlit;
    EXPECT_TRUE(Testing::IsNear(underLight, unlit)) << underLight << " against " << unlit;
}

// A surface whose material is remapped onto a sky is drawn as the sky, around the eye, and only in the colour pass:
// neither its light's passes nor the light's shadow maps run the sky for it. No surface of the room is a sky.
TEST_F(Lights, ASurfaceDrawnAsASkyIsLeftOutOfTheLightsPasses) {
    Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "2"}}, DimRoom(),
         [&] { host_.re.RegisterShader("textures/room/sky", 0); });
    ASSERT_TRUE(trWorld.skybox);
    R_RemapShader("textures/room/post", "textures/room/sky", "0");
    shader_t* const post = R_FindShaderByName("textures/room/post");
    for (const int type : {INTERACTION_LIGHT, INTERACTION_SHADOW}) {
        std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
        DrawForward(lights, false, type, [&](interaction_t& it) { it.shader = post; });
        EXPECT_FALSE(backEnd.skyRenderedThisView) << (type == INTERACTION_LIGHT ? "light pass" : "shadow maps");
    }
}

// The front end asks the material that a surface is drawn as whether it takes part in a light: a floor drawn as a sky
// gets no interaction, and a sky floor drawn as a wall gets one. The box on the floor is lit in either room.
TEST_F(Lights, TheFrontEndLightsTheMaterialThatASurfaceIsDrawnAs) {
    const struct {
        const char* floor;
        const char* drawnAs;
        bool lit;
    } cases[] = {{"textures/room/post", "textures/room/sky", false}, {"textures/room/sky", "textures/room/wall", true}};
    for (const auto& c : cases) {
        MapBuilder map = DimRoom();
        map.world.surfaces[4].material = c.floor;
        map.world.AddBox("textures/room/wall", {{20, 20, 0}, {28, 28, 8}});
        Load({{"r_realtimeLightingRenderer", "0"}}, map);
        R_RemapShader(c.floor, c.drawnAs, "0");
        const std::pair light{Vec3(0, 0, 16), Vec3(1, 1, 1)};
        DrawScene({&light, 1}, 100);
        EXPECT_NE(std::ranges::find(litMaterials_, "textures/room/wall"), litMaterials_.end()) << c.floor;
        EXPECT_EQ(std::ranges::find(litMaterials_, c.floor) != litMaterials_.end(), c.lit) << c.floor;
    }
}

// A light between four pillars: behind each, through its own side of the cube, the floor gets none of the light; on
// the diagonals between them it gets all of it. Each mode stores its own texels, and the order of the casters does
// not decide which of them is nearest.
TEST_F(Lights, EveryShadowModeShadowsEachSideInEitherOrder) {
    for (const char* mode : {"2", "3", "4", "5", "6"}) {
        Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", mode}}, PillarRoom());
        for (bool reversed : {false, true}) {
            std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
            const Picture picture = DrawForward(lights, reversed);
            Keep(picture, std::string("shadows") + mode + (reversed ? "r" : ""));
            const Rgb unlit = At(picture, 90, 120);
            for (Vec2 axis : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)}) {
                const Vec2 behind = 60.0f * axis, beside = 60.0f * glm::normalize(axis + Vec2(axis.y, axis.x));
                const Rgb shadowed = At(picture, behind.x, behind.y), lit = At(picture, beside.x, beside.y);
                EXPECT_TRUE(Testing::IsNear(shadowed, unlit, 6))
                    << "mode " << mode << " behind " << behind.x << " " << behind.y << ": " << shadowed;
                EXPECT_GT(lit.red, unlit.red + 40) << "mode " << mode << " beside: " << lit;
            }
        }
    }
}

// With shadow maps the light's surfaces are shaded only inside its scissor, here the left half of the picture: the
// floor to the right of the light gets none of it.
TEST_F(Lights, AShadowedLightShadesOnlyInsideItsScissor) {
    for (const char* mode : {"2", "4", "6"}) {
        Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", mode}}, PillarRoom());
        std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
        const Picture picture =
            DrawForward(lights, false, INTERACTION_LIGHT | INTERACTION_SHADOW, [](interaction_t& interaction) {
                interaction.scissorX = interaction.scissorY = 0;
                interaction.scissorWidth = W / 2;
                interaction.scissorHeight = H;
            });
        Keep(picture, std::string("scissored") + mode);
        const Rgb unlit = At(picture, 90, -120), inside = At(picture, 42, 42), outside = At(picture, 42, -42);
        EXPECT_GT(inside.red, unlit.red + 40) << "mode " << mode << ": " << inside;
        EXPECT_TRUE(Testing::IsNear(outside, unlit, 6)) << "mode " << mode << ": " << outside << " against " << unlit;
    }
}

// The modes differ only in what a texel holds and how the lighting program reads it: each draws the same casters into
// the six sides and the lit surfaces once, not once per side, so a frame makes the same draws in every mode.
TEST_F(Lights, EveryShadowModeMakesTheSameDraws) {
    std::string first;
    for (const char* mode : {"2", "3", "4", "5", "6"}) {
        Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", mode}, {"r_speeds", "1"}}, PillarRoom());
        std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
        DrawForward(lights);
        Testing::LogCapture log;
        DrawForward(lights);
        std::string draws;
        for (const std::string& line : log.Lines()) {
            if (line.find("draws") != std::string::npos)
                draws += line + "\n";
        }
        ASSERT_FALSE(draws.empty()) << "mode " << mode;
        if (first.empty())
            first = draws;
        EXPECT_EQ(draws, first) << "mode " << mode;
    }
}

// A spot light from above the west of the room: the pillar north of the middle casts its shadow to the north-east,
// whichever of pillar and floor is drawn into the map first.
TEST_F(Lights, AProjectedLightCastsTheShadowOfItsNearestCaster) {
    Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "4"}}, PillarRoom());
    for (bool reversed : {false, true}) {
        std::vector<trRefLight_t> lights = {ProjectedLight({-48, 0, 100}, {0, 0, -200}, {0, -200, 0}, {200, 0, 0})};
        const Picture picture = DrawForward(lights, reversed);
        Keep(picture, reversed ? "projectedr" : "projected");
        const Rgb unlit = At(picture, -90, 120), shadowed = At(picture, 16, 43), lit = At(picture, -16, 43);
        EXPECT_TRUE(Testing::IsNear(shadowed, unlit, 6)) << shadowed << " against " << unlit;
        EXPECT_GT(lit.red, unlit.red + 30) << lit;
    }
}

/// Where a point of the world lands in the map that RB_SetupLightForShadowing has just made current.
Vec3 InShadowMap(const trRefLight_t& light, Vec3 point) {
    const Vec4 clip = glState.ProjectionMatrix() * light.viewMatrix * Vec4(point, 1);
    return Vec3(clip) / clip.w;
}

// Each side of a cube is drawn as the texture's face is read: the direction that a face's texel stands for is the
// direction in which its side sees that place. Along any side, and in a projected light's map, the nearer of two
// points has the lesser depth, so that with the ordinary depth test the nearest caster stays in the map.
TEST_F(Lights, ShadowMapsSeeAsTheyAreReadAndNearerIsLess) {
    Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "3"}});
    trRefLight_t omni = OmniLight({10, 20, 30}, 200, {1, 1, 1});
    // The face coordinates of a direction, as GL reads cube maps: the major axis, then s and t against it.
    struct Face {
        Vec3 major, s, t;
    };
    const std::array<Face, 6> faces = {{{{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                                        {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                                        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
                                        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
                                        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
                                        {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}}};
    for (int side = 0; side < 6; side++) {
        RB_SetupLightForShadowing(omni, side, false);
        const Face& face = faces[side];
        for (Vec2 st : {Vec2(0.5f, 0.25f), Vec2(-0.6f, 0.1f), Vec2(0.2f, -0.7f)}) {
            const Vec3 direction = face.major + st.x * face.s + st.y * face.t;
            const Vec3 near = InShadowMap(omni, omni.worldOrigin + 40.0f * direction);
            const Vec3 far = InShadowMap(omni, omni.worldOrigin + 80.0f * direction);
            EXPECT_NEAR(near.x, st.x, 1e-4) << "side " << side;
            EXPECT_NEAR(near.y, st.y, 1e-4) << "side " << side;
            EXPECT_LT(near.z, far.z) << "side " << side;
        }
    }

    trRefLight_t projected = ProjectedLight({0, 0, 100}, {0, 0, -200}, {0, -100, 0}, {100, 0, 0});
    RB_SetupLightForShadowing(projected, 0, false);
    const Vec3 near = InShadowMap(projected, {10, 10, 60}), far = InShadowMap(projected, {20, 20, 20});
    EXPECT_LT(near.z, far.z);
    EXPECT_LT(std::abs(far.z), 1.0f);
}

// With no casters, each split's matrix takes the corners of its part of the view's frustum to the edges of its map,
// from depth 0 to 1; without splits the one map covers the light's bounds. The biased ones lead to texture space.
TEST_F(Lights, TheSunsSplitsCoverTheirPartsOfTheView) {
    for (const char* splits : {"0", "2", "4"}) {
        Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "3"}, {"r_parallelShadowSplits", splits}},
             PillarYard());
        trMaterials.sunDirection = glm::normalize(Vec3(-1, 0, 1));
        std::vector<trRefLight_t> lights = {SunLight()};
        DrawForward(lights, false, INTERACTION_LIGHT);
        const int count = std::stoi(splits) + 1;
        for (int split = 0; split < count; split++) {
            std::array<Vec3, 8> corners = FrustumCorners(drawnView_.parallelFrustums[split]);
            if (count == 1) {
                for (int i = 0; i < 8; i++)
                    corners[i] = lights[0].worldBounds.Corner(i);
            }
            Bounds box = Bounds::Empty();
            for (Vec3 corner : corners) {
                const Vec4 clip = lights[0].shadowMatrices[split] * Vec4(corner, 1);
                box.Add(Vec3(clip) / clip.w);
            }
            for (int axis = 0; axis < 3; axis++) {
                EXPECT_NEAR(box.mins[axis], axis == 2 ? 0 : -1, 1e-3) << splits << " splits, split " << split;
                EXPECT_NEAR(box.maxs[axis], 1, 1e-3) << splits << " splits, split " << split;
            }
            const Mat4 biased = ShadowBias() * lights[0].shadowMatrices[split];
            for (int column = 0; column < 4; column++)
                EXPECT_EQ(lights[0].shadowMatricesBiased[split][column], biased[column]);
        }
    }
}

// The sun shines from the west at 45 degrees: the pillar east of the middle shadows the floor behind it.
// The exponential mode's post-process keeps one channel of window depth in the sun's maps, still drawn as colour.
TEST_F(Lights, TheSunCastsShadowsAcrossTheFloor) {
    for (auto [mode, postProcess] : {std::pair{"3", "0"}, {"6", "0"}, {"6", "1"}}) {
        Load({{"r_realtimeLightingRenderer", "0"},
              {"cg_shadows", mode},
              {"r_evsmPostProcess", postProcess},
              {"r_checkGLErrors", "1"}},
             PillarYard());
        trMaterials.sunDirection = glm::normalize(Vec3(-1, 0, 1));
        std::vector<trRefLight_t> lights = {SunLight()};
        const Picture picture = DrawForward(lights);
        Keep(picture, std::string("sun") + mode + postProcess);
        const Rgb shadowed = At(picture, 60, 0), lit = At(picture, 60, 16);
        EXPECT_GT(lit.red, shadowed.red + 30)
            << "mode " << mode << "/" << postProcess << ": " << lit << " against " << shadowed;
        EXPECT_FALSE(host_.Log().Contains("R_CheckFBO")) << host_.Log().Text();
    }
}

// A light whose surfaces cast nothing leaves its maps as they were cleared, and those read as no caster at all: the
// floor is lit as brightly as without shadows, also beyond half the light's radius, where the exponential variance
// mode would see a caster in a map cleared to its plain ones.
TEST_F(Lights, ClearedMapsReadAsUnshadowedInEveryMode) {
    const auto draw = [&](const char* mode, const char* postProcess) {
        Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", mode}, {"r_evsmPostProcess", postProcess}});
        std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
        const Picture picture = DrawForward(lights, false, INTERACTION_LIGHT);
        Keep(picture, std::string("uncast") + mode + postProcess);
        return picture;
    };
    const Picture unshadowed = draw("0", "0");
    for (auto [mode, postProcess] : {std::pair{"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "0"}, {"6", "0"}, {"6", "1"}}) {
        const Picture picture = draw(mode, postProcess);
        for (Vec2 at : {Vec2(20, 0), Vec2(60, 60), Vec2(-80, 90)}) {
            EXPECT_TRUE(Testing::IsNear(At(picture, at.x, at.y), At(unshadowed, at.x, at.y), 3))
                << "mode " << mode << "/" << postProcess << " at " << at.x << " " << at.y << ": "
                << At(picture, at.x, at.y) << " against " << At(unshadowed, at.x, at.y);
        }
    }
}

// A negative light darkens the floor where its casters shadow it, and nowhere else; where a caster of the clip pass
// stands in front, the floor keeps its light.
TEST_F(Lights, ANegativeLightDarkensItsShadowsSaveBehindItsClipCasters) {
    Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "2"}}, PillarRoom());
    std::vector<trRefLight_t> lights = {OmniLight({0, 0, 24}, 160, {1, 1, 1})};
    lights[0].negative = true;
    lights[0].intensity = -1;
    const Picture picture = DrawForward(lights, false, INTERACTION_LIGHT | INTERACTION_SHADOW, [](interaction_t& it) {
        if (it.shader->name == "textures/room/post")
            it.type |= INTERACTION_SHADOW_CLIP;
    });
    Keep(picture, "negative");
    const Rgb unlit = At(picture, 90, 120);
    for (Vec2 behind : {Vec2(-60, 0), Vec2(0, 60), Vec2(0, -60)})
        EXPECT_LT(At(picture, behind.x, behind.y).red, unlit.red - 4) << behind.x << " " << behind.y;
    EXPECT_TRUE(Testing::IsNear(At(picture, 60, 0), unlit)) << At(picture, 60, 0);
    EXPECT_TRUE(Testing::IsNear(At(picture, 42, 42), unlit)) << At(picture, 42, 42);
}

/// The pixels along x = `x` from `low` to `high` that are neither as dark as the unlit floor nor as bright as `lit`.
int SoftPixels(const Picture& picture, float x, float low, float high, Vec2 lit) {
    const int unlit = At(picture, 90, 120).red, bright = At(picture, lit.x, lit.y).red;
    int soft = 0;
    for (float y = low; y <= high; y++) {
        const int value = At(picture, x, y).red;
        soft += value > unlit + 8 && value < bright - 8;
    }
    return soft;
}

// Filtering in the lighting pass, or blurring the maps where the variance modes allow it, softens a shadow's edge.
// The blur is for projected lights and the sun alone, and the exponential modes have nothing to blur it with.
TEST_F(Lights, SoftShadowsSoftenTheEdge) {
    const auto softness = [&](bool projected, const char* mode, const char* filter, const char* blur) {
        Load({{"r_realtimeLightingRenderer", "0"},
              {"cg_shadows", mode},
              {"r_softShadows", filter},
              {"r_softShadowsPP", blur},
              {"r_shadowMapLinearFilter", "0"},
              {"r_shadowMapSizeUltra", "64"}},
             PillarRoom());
        std::vector<trRefLight_t> lights = {projected
                                                ? ProjectedLight({-48, 0, 100}, {0, 0, -200}, {0, -200, 0}, {200, 0, 0})
                                                : OmniLight({0, 0, 24}, 160, {1, 1, 1})};
        const Picture picture = DrawForward(lights);
        Keep(picture, std::string(projected ? "softp" : "soft") + mode + filter + blur);
        return projected ? SoftPixels(picture, 16, 28, 58, {-16, 43}) : SoftPixels(picture, -60, -24, 24, {-42, -42});
    };
    const int hard = softness(false, "4", "0", "0");
    for (const char* filter : {"1", "2", "3", "4", "5"})
        EXPECT_GT(softness(false, "4", filter, "0"), hard + 2) << "r_softShadows " << filter;

    const int hardProjected = softness(true, "4", "0", "0");
    EXPECT_GT(softness(true, "4", "0", "1"), hardProjected + 2);
    EXPECT_EQ(softness(false, "4", "0", "1"), hard);
    EXPECT_EQ(softness(true, "2", "0", "1"), softness(true, "2", "0", "0"));
}

// The sample crate, 32 units wide and high, at rest on its first frame: a light low in the west throws its whole
// shadow far to the east, as a model that the GPU animates is drawn at its full size into the maps as well.
TEST_F(Lights, AModelAtRestCastsItsFullShadow) {
    Load({{"r_realtimeLightingRenderer", "0"}, {"cg_shadows", "3"}});
    entities_ = {Crate()};
    std::vector<trRefLight_t> lights = {OmniLight({-48, 0, 48}, 300, {1, 1, 1})};
    const Picture picture = DrawForward(lights);
    Keep(picture, "crate");
    // Only the lightmap's 16 remains in the shadow.
    const Rgb shadowed = At(picture, 60, 0), lit = At(picture, 60, 80);
    EXPECT_TRUE(Testing::IsNear(shadowed, {16, 16, 16}, 4)) << shadowed;
    EXPECT_GT(lit.red, 16 + 30) << lit;
}

// As many lights as a scene holds, every fourth one negative, in both renderers: the tiles take what the light buffer
// holds, and the forward renderer draws them all. The floor is lit by some, and nothing is read or written out of
// bounds.
TEST_F(Lights, AFullSceneOfLightsIsDrawnInBothRenderers) {
    for (const char* renderer : {"1", "0"}) {
        Load({{"r_realtimeLightingRenderer", renderer}});
        std::vector<trRefLight_t> lights;
        for (int i = 0; i < MAX_REF_LIGHTS; i++) {
            const Vec3 origin(-248 + 16 * (i % 32), -248 + 16 * (i / 32), 4);
            lights.push_back(OmniLight(origin, 8, {1, 0.5f, 0.25f}));
            if (i % 4 == 3) {
                lights.back().negative = true;
                lights.back().intensity = -1;
            }
        }
        // The scissor of each light, as the front end makes it, holds a negative one's darkening to its own spot.
        const Picture picture = DrawForward(lights, false, INTERACTION_LIGHT, [](interaction_t& interaction) {
            const auto [x, y] = OnFloor(interaction.light->origin.x, interaction.light->origin.y);
            interaction.scissorX = static_cast<int16_t>(x - 12);
            interaction.scissorY = static_cast<int16_t>(H - y - 12);
            interaction.scissorWidth = interaction.scissorHeight = 24;
        });
        Keep(picture, std::string("full") + renderer);
        int brighter = 0;
        for (const Rgb& pixel : picture.pixels)
            brighter += pixel.red > 16 + 8;
        EXPECT_GT(brighter, W * H / 50) << "renderer " << renderer;
    }
}

// With r_showShadowMaps each split's map is shown as a square along the bottom of the view, outlined by its frustum.
TEST_F(Lights, TheSunsMapsCanBeShown) {
    for (const char* mode : {"3", "4", "5"}) {
        Load({{"r_realtimeLightingRenderer", "0"},
              {"cg_shadows", mode},
              {"r_showShadowMaps", "1"},
              {"r_parallelShadowSplits", "1"}},
             PillarYard());
        trMaterials.sunDirection = glm::normalize(Vec3(-1, 0, 1));
        std::vector<trRefLight_t> lights = {SunLight()};
        const Picture picture = DrawForward(lights);
        Keep(picture, std::string("sunmaps") + mode);
        // The squares' red is the depth of the map, which is far from the floor's grey; the outline is blue, green
        // and cyan.
        for (int split = 0; split < 2; split++) {
            const Rgb inside = picture.At(205 * split + 100, H - 70 - 100);
            EXPECT_GT(inside.red, inside.green + 40) << "mode " << mode << ", split " << split << ": " << inside;
        }
        int outlined = 0;
        for (int y = 0; y < H - 70; y++) {
            for (int x = 0; x < 200; x++)
                outlined += picture.At(x, y).blue > picture.At(x, y).red + 60;
        }
        EXPECT_GT(outlined, 20) << "mode " << mode;
    }
}

// Without lit surfaces the maps stay cleared to a depth of 1, and the squares show it as each mode reads it: 1 for the
// exponential and variance modes, and for the exponential variance mode the logarithm of the negative moment's
// magnitude, -42, which shows as 0. The squares cover the view's grey, so they are drawn in every mode.
TEST_F(Lights, TheSunsClearedMapsAreShownAsTheirModeReadsThem) {
    const std::pair<const char*, int> modes[] = {{"3", 255}, {"5", 255}, {"6", 0}};
    for (auto [mode, red] : modes) {
        Load({{"r_realtimeLightingRenderer", "0"},
              {"cg_shadows", mode},
              {"r_evsmPostProcess", "0"},
              {"r_checkGLErrors", "1"},
              {"r_showShadowMaps", "1"},
              {"r_parallelShadowSplits", "1"}},
             PillarYard());
        trMaterials.sunDirection = glm::normalize(Vec3(-1, 0, 1));
        std::vector<trRefLight_t> lights = {SunLight()};
        const Picture picture = DrawForward(lights, false, INTERACTION_SHADOW);
        Keep(picture, std::string("clearedmaps") + mode);
        const Rgb below = picture.At(100, H - 30);
        for (int split = 0; split < 2; split++) {
            const Rgb inside = picture.At(205 * split + 100, H - 70 - 100);
            EXPECT_EQ(inside, (Rgb{red, 0, 0})) << "mode " << mode << ", split " << split;
            EXPECT_NE(inside, below) << "mode " << mode << ", split " << split;
        }
        EXPECT_FALSE(host_.Log().Contains("R_CheckFBO")) << host_.Log().Text();
    }
}

} // namespace
