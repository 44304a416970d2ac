/*
 * Tests the front end's light pass: which surfaces a dynamic light is paired with, and the bounds,
 * frustum, scissor and shadow level it gets. The fixture starts a renderer, loads a closed room
 * and opens a frame. A test queues entities and lights, and Render then draws one scene and
 * returns that scene's lights. Results are read from those lights and from tr, which describes the
 * latest scene; some tests call single functions on a light made by hand. Settings and glConfig2
 * outlive a test, so the fixture puts them back.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/light_interactions.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "standin/content/model_files.h"
#include "standin/content/models.h"
#include "support/renderer/renderer_host.h"

namespace {

using Testing::RendererHost;

constexpr int SIZE = RendererHost::HEIGHT; // A square view in the window's lower left corner.
// Flag bits for AddLight. NEGATIVE lights take light away; with TIED added, a light belongs to the
// entities queued after it, up to the next light.
constexpr int NEGATIVE = 1;
constexpr int TIED = 2;

// The first two differ in name alone, which gives two materials to sort by. The third has
// noShadows and no diffuseMap, so it neither casts a shadow nor takes light.
const char* const SCRIPT = R"(
textures/lit
{
diffuseMap $whiteimage
}
textures/other
{
diffuseMap $whiteimage
}
textures/ghost
{
noShadows
{
map $whiteimage
}
}
)";

std::vector<Testing::PakFile> Files() {
    Content::MapBuilder room;
    room.world.AddHollowBox("textures/lit", {{-512, -512, 0}, {512, 512, 256}});
    // The last level of detail has fewer frames than the first.
    Content::VertexModel smallest = Content::SampleCrate(3);
    for (Content::Md3Surface& surface : smallest.surfaces) {
        surface.positions.resize(1);
        surface.normals.resize(1);
    }
    // Tags are stored for each frame too, so they are cut along with the vertices to keep the
    // frame counts of the file in agreement.
    for (Content::Md3Tag& tag : smallest.tags)
        tag.frames.resize(1);
    // Two halves that do not see each other, each with a tile on the floor.
    Content::MapBuilder halves;
    halves.world.AddHollowBox("textures/lit", {{-512, -512, 0}, {512, 512, 256}});
    for (const float x : {-264.0f, 200.0f})
        halves.world.Add(Content::Panel("textures/lit", {x, -32, 1}, {64, 0, 0}, {0, 64, 0}));
    halves.rooms = {{{{-512, -512, 0}, {0, 512, 256}}}, {{{0, -512, 0}, {512, 512, 256}}}};
    // Each half sees only itself. An eye below x = 0 thus has the tile at x = 200 out of sight,
    // although no wall stands between them.
    halves.sees = [](int from, int to) { return from == to; };
    return {{"scripts/lights.shader", SCRIPT},
            {"maps/room.bsp", AsText(room.Write())},
            {"maps/halves.bsp", AsText(halves.Write())},
            {"crate.md3", AsText(Content::WriteMd3(Content::SampleCrate(0)))},
            {"crate_1.md3", AsText(Content::WriteMd3(Content::SampleCrate(1)))},
            {"crate_2.md3", AsText(Content::WriteMd3(Content::SampleCrate(2)))},
            {"crate_3.md3", AsText(Content::WriteMd3(smallest))}};
}

/// The front end with the forward light renderer, in a closed room, one frame per scene. Views look along +x.
class Lights : public testing::Test {
protected:
    // Members are initialised in the order of their declaration, so host_ is built before
    // glConfig2 is read and changed. The world and the materials are then loaded with
    // realtimeLighting already on.
    explicit Lights(RendererHost::Settings settings = {})
        : host_({.files = Files(), .settings = WithDefaults(std::move(settings))}),
          realtime_(std::exchange(glConfig2.realtimeLighting, true)),
          shadows_(glConfig2.shadowMapping) {
        host_.re.LoadWorldMap("maps/room.bsp");
        crate_ = host_.re.RegisterModel("crate.md3");
        lit_ = host_.re.RegisterShader("textures/lit", 0);
        other_ = host_.re.RegisterShader("textures/other", 0);
        ghost_ = host_.re.RegisterShader("textures/ghost", 0);
        // Tests start inside an open frame, which the destructor ends.
        host_.re.BeginFrame();
    }
    ~Lights() override {
        for (const auto& [name, value] : formerValues_)
            Cvar::SetValueForce(name, value);
        host_.re.EndFrame(nullptr, nullptr);
        glConfig2.realtimeLighting = realtime_;
        glConfig2.shadowMapping = shadows_;
    }

    static RendererHost::Settings WithDefaults(RendererHost::Settings settings) {
        // emplace leaves an entry that is already there alone, so the "1" that TiledLights passes
        // for the renderer wins over the "0" here.
        settings.emplace("r_skipBackEnd", "1");
        settings.emplace("r_realtimeLightingRenderer", "0");
        return settings;
    }

    static refdef_t View(Vec3 origin, int rdflags = 0) {
        refdef_t view{};
        view.width = view.height = SIZE;
        // With 90 degrees both ways, the view at distance d reaches d units to either side of its
        // axis. The expected sizes on screen below rest on this.
        view.fovX = view.fovY = 90;
        view.viewOrigin = origin;
        view.viewAxis = Axis(1);
        view.rdflags = rdflags;
        return view;
    }

    refEntity_t Crate(Vec3 origin, int shader) const {
        refEntity_t entity{};
        entity.hModel = crate_;
        entity.origin = origin;
        entity.axis = Axis(1);
        entity.customShader = shader;
        return entity;
    }

    void AddLight(Vec3 origin, float radius, int flags = 0) {
        host_.re.AddDynamicLightToSceneVX(origin, radius, 1, Vec3(1), 0, flags);
    }

    /// The scene's lights as the view left them.
    std::span<trRefLight_t> Render(const refdef_t& view) {
        // Several scenes can share a frame, and the lights of each follow those of the scene
        // before. The start is read before the call, while it still belongs to the scene about to
        // be drawn.
        const int first = r_firstSceneLight;
        host_.re.RenderScene(view);
        return R_FrameData().lights.subspan(first, r_numLights - first);
    }

    void NextFrame() {
        host_.re.EndFrame(nullptr, nullptr);
        host_.re.BeginFrame();
    }

    /// The view's interactions with one light, in their list's order.
    static std::vector<const interaction_t*> ListOf(const trRefLight_t& light) {
        std::vector<const interaction_t*> list;
        // The bound on the size ends the walk even if the links form a ring, so a broken list
        // fails a test and does not hang it.
        for (const interaction_t* i = light.firstInteraction; i && list.size() <= MAX_INTERACTIONS; i = i->next)
            list.push_back(i);
        return list;
    }

    // Gives -1 for the world, otherwise the place in the order of queueing. It counts from the
    // latest scene's entities, so records of an earlier scene must not be passed.
    static int EntityIndex(const interaction_t& record) {
        return record.entity == &tr.worldEntity ? -1 : static_cast<int>(record.entity - tr.refdef.entities.data());
    }

    /// Until the end of the test.
    void Set(const std::string& name, const std::string& value) {
        // emplace keeps the first value stored for a name. A test that sets one name several times
        // still gets back the value from before the test.
        formerValues_.emplace(name, Cvar::GetValue(name));
        Cvar::SetValueForce(name, value);
    }

    RendererHost host_;
    std::map<std::string, std::string> formerValues_;
    bool realtime_, shadows_;
    int crate_, lit_, other_, ghost_;
};

// The box reaches 100 units from the centre on each axis, so from 200 to 400 in x and from 28 to
// 228 in z. The sphere around it has half the diagonal as its radius, 100 * sqrt(3) or about
// 173.2. The projection scales by 1 / 100, which brings the box to the range from -1 to 1.
TEST_F(Lights, AnOmniLightIsTheBoxAroundItsOrigin) {
    AddLight({300, 0, 128}, 100);
    const std::span lights = Render(View({0, 0, 128}));
    ASSERT_EQ(lights.size(), 1u);
    const trRefLight_t& light = lights[0];

    EXPECT_EQ(light.worldOrigin, Vec3(300, 0, 128));
    EXPECT_EQ(light.localBounds.mins, Vec3(-100));
    EXPECT_EQ(light.worldBounds.maxs, Vec3(400, 100, 228));
    EXPECT_FLOAT_EQ(light.sphereRadius, 100 * std::sqrt(3.0f));
    EXPECT_EQ(light.projectionMatrix, glm::scale(Mat4(1), Vec3(0.01f)));
    EXPECT_EQ(light.shader, trMaterials.defaultDynamicLightShader);
    for (const cplane_t& plane : light.frustum)
        EXPECT_FLOAT_EQ(plane.Distance(light.origin), 100) << "each plane is 100 units from the centre";
    // Boxes without size test single points, here one unit inside the faces and below one unit
    // outside.
    for (const Vec3 point : {Vec3(399, 99, 227), Vec3(201, -99, 29)})
        EXPECT_EQ(CullBox(light.frustum, {point, point}), CULL_IN) << point.x;
    for (const Vec3 point : {Vec3(401, 0, 128), Vec3(300, 0, 27)})
        EXPECT_EQ(CullBox(light.frustum, {point, point}), CULL_OUT) << point.x;
}

TEST_F(Lights, LightsThatTheViewCannotSeeGetNoInteractions) {
    struct Case {
        Vec3 origin;
        int culledByBox;
    };
    // The first light is behind the eye and is counted as culled by its box. The second is ahead,
    // but beyond the walls near x = 512: the box test lets it through, and it still gets no
    // interactions.
    for (const Case& c : {Case{{-300, 0, 128}, 1}, {{2000, 0, 128}, 0}}) {
        AddLight(c.origin, 100);
        const std::span lights = Render(View({0, 0, 128}));
        EXPECT_EQ(lights[0].firstInteraction, nullptr) << c.origin.x;
        EXPECT_TRUE(tr.viewParms.interactions.empty()) << c.origin.x;
        EXPECT_EQ(tr.pc.lightsCulledByBox, c.culledByBox) << c.origin.x;
        // Clears the counters, so that the next pass counts its own light only.
        tr.pc = {};
    }
}

TEST_F(Lights, TheScissorIsTheWindowBoxOfTheLight) {
    struct Case {
        const char* setting;
        Vec3 origin;
        // In a view of 240 pixels, a third of the half width is 40, which gives 120 - 40 = 80 and
        // 120 + 40 = 160. The setting "0", or a light around the eye, gives the whole view.
        screenRect_t scissor;
    };
    // The near face, 150 units out, spans a third of the view either way from the centre.
    for (const Case& c : {Case{"1", {200, 0, 40}, {80, 80, 160, 160}},
                          {"2", {200, 0, 40}, {80, 80, 160, 160}},
                          {"0", {200, 0, 40}, {0, 0, SIZE, SIZE}},
                          {"1", {0, 0, 40}, {0, 0, SIZE, SIZE}},
                          {"2", {0, 0, 40}, {0, 0, SIZE, SIZE}}}) {
        Set("r_lightScissors", c.setting);
        AddLight(c.origin, 50);
        const trRefLight_t& light = Render(View({0, 0, 40}))[0];
        const screenRect_t& s = light.scissor;
        EXPECT_THAT(std::vector({s.left, s.bottom, s.right, s.top}),
                    testing::ElementsAre(c.scissor.left, c.scissor.bottom, c.scissor.right, c.scissor.top))
            << c.setting << " " << c.origin.x;

        ASSERT_FALSE(tr.viewParms.interactions.empty());
        for (const interaction_t& record : tr.viewParms.interactions) {
            EXPECT_EQ(record.scissorX, s.left);
            // The height is top - bottom with nothing added, so top is the first row outside the
            // scissor.
            EXPECT_EQ(record.scissorHeight, s.top - s.bottom);
        }
    }
}

TEST_F(Lights, TheShadowLevelFollowsTheLightsSizeOnScreen) {
    struct Case {
        float distance;
        const char* scale;
        const char* bias;
        int flags;
        // The bias is added to the level: 4 - 2 = 2, while 4 + 1 runs past the last level and
        // becomes -1, which means no shadow. A light around the eye gets level 1, and a negative
        // light gets the same level as a positive one.
        int lod;
    };
    // 1000 units out a light of radius 50 covers a tenth of the view; at 50 units it covers all of it.
    for (const Case& c : {Case{1000, "0.8", "0", 0, 4},
                          {1000, "0.8", "1", 0, -1},
                          {1000, "0.8", "-2", 0, 2},
                          {40, "1", "0", 0, 1},
                          {-40, "0.8", "0", 0, 1},
                          {1000, "0.8", "0", NEGATIVE, 4}}) {
        Set("r_shadowLodScale", c.scale);
        Set("r_shadowLodBias", c.bias);
        AddLight({c.distance, 0, 128}, 50, c.flags);
        // REFDEF_NOWORLD leaves out the room, whose walls end well short of a light at 1000.
        const std::span lights = Render(View({0, 0, 128}, REFDEF_NOWORLD));
        EXPECT_EQ(lights[0].shadowLOD, c.lod) << c.distance << " " << c.scale << " " << c.bias;
    }

    Set("r_realtimeLightingCastShadows", "0");
    AddLight({1000, 0, 128}, 50);
    EXPECT_EQ(Render(View({0, 0, 128}, REFDEF_NOWORLD))[0].shadowLOD, -1) << "a light without shadows";
}

TEST_F(Lights, ATiedNegativeLightIsAimedAtItsEntities) {
    // The light is queued first, because it is tied to what follows it.
    AddLight({0, 0, 64}, 500, NEGATIVE | TIED);
    host_.re.AddRefEntityToScene(Crate({200, 100, 64}, lit_));
    const trRefLight_t& light = Render(View({0, 0, 128}))[0];
    const Bounds& box = tr.refdef.entities[0].worldBounds;

    ASSERT_EQ(light.rlType, refLightType_t::PROJECTED);
    EXPECT_EQ(light.shader, trMaterials.defaultProjectedLightShader);
    // The target is the direction to the centre of the box times the radius of 500. right and up
    // are both as long as the diagonal of the box, which is twice the distance from its centre to
    // a corner.
    const Vec3 toBox = Normalize(box.Center() - light.origin);
    EXPECT_NEAR(glm::distance(light.target, toBox * 500.0f), 0, 1e-3);
    EXPECT_FLOAT_EQ(glm::length(light.right), 2 * glm::distance(box.Center(), box.maxs));
    EXPECT_FLOAT_EQ(glm::length(light.up), glm::length(light.right));
    EXPECT_NEAR(glm::dot(light.right, light.target) + glm::dot(light.up, light.target), 0, 1e-2);

    const Vec3 center = box.Center();
    EXPECT_EQ(CullBox(light.frustum, {center, center}), CULL_IN);
    for (const Vec3 point : {light.origin - toBox, light.origin + toBox * 501.0f})
        EXPECT_EQ(CullBox(light.frustum, {point, point}), CULL_OUT) << "behind the light, or beyond its reach";

    // Dividing by w gives -1 to 1 across the view. Adding 1 and multiplying by half of SIZE turns
    // this into pixels, which can be compared with the scissor.
    const Vec4 clip = R_TransformWorldToClip(center, tr.viewParms.world.viewMatrix, tr.viewParms.projectionMatrix).clip;
    const Vec2 window = (Vec2(clip) / clip.w + 1.0f) * (SIZE / 2.0f);
    const screenRect_t& s = light.scissor;
    EXPECT_TRUE(s.left < window.x && window.x < s.right && s.bottom < window.y && window.y < s.top);
    EXPECT_LT((s.right - s.left) * (s.top - s.bottom), SIZE * SIZE / 2) << "the cone covers a part of the view";
}

TEST_F(Lights, ATiedNegativeLightWithoutEntitiesDrawsNothing) {
    // With nothing queued after it the light has no box to be aimed at. It stays an omni light and
    // touches nothing, not even the room around it.
    AddLight({200, 0, 64}, 100, NEGATIVE | TIED);
    const std::span lights = Render(View({0, 0, 128}));
    EXPECT_EQ(lights[0].rlType, refLightType_t::OMNI);
    EXPECT_TRUE(tr.viewParms.interactions.empty());

    AddLight({200, 0, 64}, 100, NEGATIVE);
    Render(View({0, 0, 128}));
    EXPECT_FALSE(tr.viewParms.interactions.empty()) << "the same light untied";
}

TEST_F(Lights, InteractionKindsFollowShadowsAndTies) {
    glConfig2.shadowMapping = true;
    // The order of queueing decides the tie: crate 0 comes before the light, 1 and 2 follow it,
    // the second light ends the range, and 3 and 4 come after that. The tied light darkens 0 and 3
    // and takes 1 and 2 as shadow casters only, so they are not darkened by their own light.
    host_.re.AddRefEntityToScene(Crate({300, 0, 16}, lit_));
    AddLight({100, 0, 16}, 400, NEGATIVE | TIED);
    host_.re.AddRefEntityToScene(Crate({200, -40, 16}, lit_));
    host_.re.AddRefEntityToScene(Crate({200, 40, 16}, lit_));
    AddLight({250, 0, 64}, 400); // It ends the range.
    host_.re.AddRefEntityToScene(Crate({350, 0, 16}, lit_));
    host_.re.AddRefEntityToScene(Crate({-100, 0, 16}, lit_)); // Behind the eye.
    const std::span lights = Render(View({0, 0, 128}));
    ASSERT_EQ(lights.size(), 2u);

    const auto kinds = [&](const trRefLight_t& light) {
        // The world has many surfaces of the same type, so the types are gathered in a set for
        // each entity.
        std::map<int, std::set<int>> byEntity;
        for (const interaction_t* record : ListOf(light))
            byEntity[EntityIndex(*record)].insert(record->type);
        return byEntity;
    };
    using Kinds = std::map<int, std::set<int>>;
    constexpr int LIGHT = INTERACTION_LIGHT, SHADOW = INTERACTION_SHADOW, CLIP = INTERACTION_SHADOW_CLIP;
    EXPECT_EQ(kinds(lights[0]), (Kinds{{-1, {LIGHT | CLIP}}, {0, {LIGHT}}, {1, {SHADOW}}, {2, {SHADOW}}, {3, {LIGHT}}}))
        << "the entity behind the eye is neither lit nor lies in the range";
    EXPECT_EQ(kinds(lights[1]), (Kinds{{-1, {LIGHT | SHADOW}},
                                       {0, {LIGHT | SHADOW}},
                                       {1, {LIGHT | SHADOW}},
                                       {2, {LIGHT | SHADOW}},
                                       {3, {LIGHT | SHADOW}},
                                       {4, {SHADOW}}}))
        << "what the view cannot see only casts a shadow";
    EXPECT_EQ(lights[0].numShadowOnlyInteractions, 2);

    // With shadow mapping off, the crate behind the eye is left out altogether, as casting a
    // shadow was its only part in the scene.
    glConfig2.shadowMapping = false;
    AddLight({250, 0, 64}, 400);
    host_.re.AddRefEntityToScene(Crate({-100, 0, 16}, lit_));
    EXPECT_EQ(kinds(Render(View({0, 0, 128}))[0]), (Kinds{{-1, {LIGHT}}})) << "without shadows";
}

TEST_F(Lights, WorldSurfacesOutOfSightOnlyCastShadows) {
    // The fixture's frame is ended before the renderer restarts. This test uses none of the
    // handles registered earlier, and it sets glConfig2 again before the new frame begins.
    host_.re.EndFrame(nullptr, nullptr);
    host_.Restart();
    host_.re.LoadWorldMap("maps/halves.bsp");
    glConfig2.realtimeLighting = glConfig2.shadowMapping = true;
    host_.re.BeginFrame();
    AddLight({0, 0, 64}, 400);
    const trRefLight_t& light = Render(View({-300, 0, 128}))[0];

    // Keyed by the tile's left edge. A multiset keeps duplicates, so a surface listed twice would
    // show.
    std::map<float, std::multiset<int>> tiles;
    for (const interaction_t* record : ListOf(light)) {
        // The cast relies on the scene having no entities, so that each record holds a surface of
        // the world.
        const Bounds& bounds = static_cast<const srfBounded_t*>(record->surface)->bounds;
        // The tiles are 64 wide. The end walls are thin in x as well, but near -512 and 512 they
        // are out of reach of a light of radius 400.
        if (bounds.Size().x < 100)
            tiles[bounds.mins.x].insert(record->type);
    }
    EXPECT_EQ(tiles, (std::map<float, std::multiset<int>>{{-264, {INTERACTION_LIGHT | INTERACTION_SHADOW}},
                                                          {200, {INTERACTION_SHADOW}}}))
        << "each once, and the tile of the other half only as a shadow caster";
}

TEST_F(Lights, ALightThatOnlyReachesShadowCastersIsTakenBack) {
    glConfig2.shadowMapping = true;
    host_.re.AddRefEntityToScene(Crate({300, 0, 64}, lit_));
    AddLight({300, 0, 64}, 100);
    Render(View({0, 0, 128}, REFDEF_NOWORLD));
    // The count runs on through the scenes of a frame, so a light that is taken back has to leave
    // it exactly here.
    const int before = tr.refdef.numInteractions;
    ASSERT_GT(before, 0);

    host_.re.AddRefEntityToScene(Crate({-60, 0, 64}, lit_));
    // Eye and light share one place and the crate is behind them, so it could only cast a shadow.
    // With no lit surface in view to receive it, the light's records are dropped again.
    AddLight({0, 0, 64}, 100);
    const trRefLight_t& light = Render(View({0, 0, 64}, REFDEF_NOWORLD))[0];
    EXPECT_EQ(tr.refdef.numInteractions, before);
    EXPECT_EQ(light.firstInteraction, nullptr);

    host_.re.AddRefEntityToScene(Crate({-60, 0, 64}, lit_));
    // This crate is in front of the eye and gets lit, so the shadow cast by the one behind is kept
    // too.
    host_.re.AddRefEntityToScene(Crate({60, 0, 64}, lit_));
    AddLight({0, 0, 64}, 100);
    Render(View({0, 0, 64}, REFDEF_NOWORLD));
    std::set<int> entities;
    for (const interaction_t& record : tr.viewParms.interactions)
        entities.insert(EntityIndex(record));
    EXPECT_EQ(entities, (std::set{0, 1})) << "one entity that is lit keeps the light, and its shadow casters";
}

TEST_F(Lights, MaterialsThatNeitherTakeLightNorCastShadowsAreLeftOut) {
    glConfig2.shadowMapping = true;
    host_.re.AddRefEntityToScene(Crate({200, 0, 64}, ghost_));
    host_.re.AddRefEntityToScene(Crate({200, 60, 64}, lit_));
    AddLight({200, 0, 64}, 100);
    Render(View({0, 0, 128}, REFDEF_NOWORLD));
    ASSERT_FALSE(tr.viewParms.interactions.empty());
    for (const interaction_t& record : tr.viewParms.interactions)
        EXPECT_EQ(record.shader, R_GetShaderByHandle(lit_));
}

TEST_F(Lights, InteractionsAreSortedByMaterialThenEntity) {
    // With "0" the records are ordered by shaderNum and, within one material, by entity. With "1"
    // they stay in the order they were added: the world first, then the crates, whose materials
    // alternate.
    for (const char* noSort : {"0", "1"}) {
        Set("r_noInteractionSort", noSort);
        for (int i = 0; i < 6; i++)
            host_.re.AddRefEntityToScene(Crate({300, -150 + 60 * i, 64}, i % 2 ? lit_ : other_));
        AddLight({300, 0, 64}, 300);
        const std::vector list = ListOf(Render(View({0, 0, 128}))[0]);
        ASSERT_GT(list.size(), 6u);
        // This holds because the scene has a single light, so its list covers the whole slice of
        // the view.
        EXPECT_EQ(list.front(), tr.viewParms.interactions.data()) << "the list runs through the array";
        EXPECT_EQ(list.back()->next, nullptr);

        bool materialsInterleave = false;
        for (size_t i = 1; i < list.size(); i++) {
            const interaction_t &a = *list[i - 1], &b = *list[i];
            EXPECT_EQ(&b, &a + 1);
            // A falling shaderNum anywhere in the list shows that the materials are mixed.
            materialsInterleave |= a.shaderNum > b.shaderNum;
            if (*noSort == '1' || a.shaderNum == b.shaderNum)
                EXPECT_LE(EntityIndex(a), EntityIndex(b)) << noSort << " at " << i;
            else
                EXPECT_LT(a.shaderNum, b.shaderNum) << i;
        }
        EXPECT_EQ(materialsInterleave, *noSort == '1') << noSort;
    }
}

TEST_F(Lights, AnMd3LightsWithTheFramesOfItsLevelOfDetail) {
    // Far out, the light pass picks the last level, which has only the first frame; the view was told to ignore levels.
    refEntity_t entity = Crate({2000, 0, 64}, lit_);
    entity.frame = entity.oldframe = 1;
    entity.renderfx = RF_NOLOD;
    Set("r_lodScale", "1");
    host_.re.AddRefEntityToScene(entity);
    AddLight({2000, 0, 64}, 100);
    Render(View({0, 0, 64}, REFDEF_NOWORLD));

    const std::vector<srfVBOMDVMesh_t>& last = R_GetModelByHandle(crate_)->surfaces.mdv[3]->vboSurfaces;
    ASSERT_FALSE(tr.viewParms.interactions.empty());
    // Compares addresses to see that the surface lies within the array of the last level.
    for (const interaction_t& record : tr.viewParms.interactions)
        EXPECT_TRUE(record.surface >= &last.front() && record.surface <= &last.back());
    // Frame 1 does not exist in that level, so both frames are set to 0 in the scene's entity; the
    // local one keeps its 1.
    EXPECT_EQ(tr.refdef.entities[0].e.frame, 0);
    EXPECT_EQ(tr.refdef.entities[0].e.oldframe, 0);
}

TEST_F(Lights, CubeSidesAreThoseThatABoxReaches) {
    glConfig2.shadowMapping = true;
    trRefLight_t light{};
    light.rlType = refLightType_t::OMNI;
    light.worldOrigin = {100, 100, 100};
    light.sphereRadius = 1000;
    const Vec3 o = light.worldOrigin;
    // Each bit is one side of the cube: bit 0 is +x, bit 2 is +y and bit 5 is -z. A box around the
    // origin reaches all six, which gives 63, and one that lies diagonally between +x and +y gives
    // 1 | 4 = 5.
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o - 2.0f, o + 2.0f}), 63);
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o + Vec3(10, -2, -2), o + Vec3(20, 2, 2)}), 1);
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o + Vec3(-2, -2, -20), o + Vec3(2, 2, -10)}), 1 << 5);
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o + Vec3(10, 10, -2), o + Vec3(20, 20, 2)}), 1 | 1 << 2)
        << "on the edge between +x and +y";

    // For a projected light, or without shadow mapping, there are no sides to choose from, and the
    // same box gets all six bits.
    light.rlType = refLightType_t::PROJECTED;
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o + Vec3(10, -2, -2), o + Vec3(20, 2, 2)}), 63);
    light.rlType = refLightType_t::OMNI;
    glConfig2.shadowMapping = false;
    EXPECT_EQ(R_CalcLightCubeSideBits(light, {o + Vec3(10, -2, -2), o + Vec3(20, 2, 2)}), 63);
}

TEST_F(Lights, NoCullPutsEveryBoxInTheLight) {
    trRefLight_t light{};
    // Every plane faces +x through the origin, so a box between -1000 and -900 is behind all of
    // them.
    light.frustum.fill(cplane_t::Make({1, 0, 0}, 0));
    const Bounds far{Vec3(-1000), Vec3(-900)};
    EXPECT_EQ(R_CullLightWorldBounds(light, far), CULL_OUT);
    Set("r_nocull", "1");
    // The answer is CULL_CLIP and not CULL_IN, so the box is kept without being taken as wholly
    // inside.
    EXPECT_EQ(R_CullLightWorldBounds(light, far), CULL_CLIP);
}

TEST_F(Lights, AFullArrayTakesNoMoreInteractions) {
    trRefLight_t light{};
    tr.currentEntity = &tr.worldEntity;
    // No scene is drawn here, so the test sets up by hand the state that adding needs, with one
    // free place at the end of the array.
    tr.refdef.interactions = R_FrameData().interactions.data();
    tr.refdef.numInteractions = MAX_INTERACTIONS - 1;
    shader_t* shader = R_GetShaderByHandle(lit_);
    R_AddLightInteraction(light, nullptr, shader, 63, INTERACTION_LIGHT);
    // The array is full now. The second record is refused with a message in the log, and the
    // light's own count and last pointer stay at the first.
    R_AddLightInteraction(light, nullptr, shader, 63, INTERACTION_LIGHT);
    EXPECT_EQ(tr.refdef.numInteractions, MAX_INTERACTIONS);
    EXPECT_EQ(light.numInteractions, 1);
    EXPECT_EQ(light.lastInteraction, &R_FrameData().interactions.back());
    EXPECT_TRUE(host_.Log().Contains("MAX_INTERACTIONS"));
    // Takes back the count set by hand before the frame is ended.
    tr.refdef.numInteractions = 0;
}

TEST_F(Lights, LightsThatAreNotFiniteAreRefused) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN(), INF = std::numeric_limits<float>::infinity();
    for (const Vec3 origin : {Vec3(NaN, 0, 0), Vec3(0, INF, 0)})
        host_.re.AddDynamicLightToSceneVX(origin, 100, 1, Vec3(1), 0, 0);
    // Tries NaN and infinity in the radius, in the argument after it and in one channel of the
    // colour. Any one of them is enough to refuse the light.
    for (const float size : {NaN, INF}) {
        host_.re.AddDynamicLightToSceneVX(Vec3(0), size, 1, Vec3(1), 0, 0);
        host_.re.AddDynamicLightToSceneVX(Vec3(0), 100, size, Vec3(1), 0, 0);
        host_.re.AddDynamicLightToSceneVX(Vec3(0), 100, 1, Vec3(size, 1, 1), 0, 0);
    }
    EXPECT_EQ(r_numLights, 0);
}

TEST_F(Lights, HugeAndManyLightsStayInBounds) {
    glConfig2.shadowMapping = true;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-600, 600), size(1, 2000);
    for (int i = 0; i < 8; i++)
        host_.re.AddRefEntityToScene(Crate({place(random), place(random), 64}, lit_));
    // These values are finite, so the lights are accepted, but sums and squares overflow: 3e38 +
    // 3e38 is already infinite as a float. The scissor and the shadow level must stay in range all
    // the same.
    for (const float huge : {1e30f, 3e38f}) {
        AddLight({huge, 0, 0}, huge);
        AddLight({200, 0, 64}, huge, NEGATIVE);
    }
    // Fills the array to its limit with random lights, about a third of them negative.
    while (r_numLights < MAX_REF_LIGHTS)
        AddLight({place(random), place(random), place(random) / 4 + 128}, size(random), random() % 3 ? 0 : NEGATIVE);
    const std::span lights = Render(View({0, 0, 128}));
    ASSERT_EQ(lights.size(), size_t{MAX_REF_LIGHTS});

    int lit = 0;
    for (const trRefLight_t& light : lights) {
        if (!light.firstInteraction)
            continue;
        lit++;
        const screenRect_t& s = light.scissor;
        EXPECT_TRUE(s.left >= 0 && s.right <= SIZE && s.bottom >= 0 && s.top <= SIZE) << light.radius;
        EXPECT_TRUE(light.shadowLOD >= -1 && light.shadowLOD <= 4);
    }
    // Lights without interactions are skipped above, so this makes sure that the checks ran for
    // more than half of them.
    EXPECT_GT(lit, MAX_REF_LIGHTS / 2);
    EXPECT_LE(tr.refdef.numInteractions, MAX_INTERACTIONS);
}

/// The tiled renderer lights in a pass of its own whatever does not take light away.
class TiledLights : public Lights {
protected:
    // The renderer is chosen through the settings the host starts with, not by a Set in the test.
    TiledLights() : Lights({{"r_realtimeLightingRenderer", "1"}}) {}
};

TEST_F(TiledLights, OnlyNegativeLightsGetInteractions) {
    AddLight({200, 0, 64}, 100);
    AddLight({200, 0, 64}, 100, NEGATIVE);
    const std::span lights = Render(View({0, 0, 128}));
    // The two lights differ in their sign alone. The positive one is left to the tiled pass, so
    // the records that exist all point to the negative one.
    EXPECT_EQ(lights[0].firstInteraction, nullptr);
    ASSERT_FALSE(tr.viewParms.interactions.empty());
    for (const interaction_t& record : tr.viewParms.interactions)
        EXPECT_EQ(record.light, &lights[1]);
}

} // namespace
