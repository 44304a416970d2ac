/*
 * Builds the geometry, lamps, rooms and entities of one scene from fixed coordinates. Layout
 * passes a single scene through the Add functions, which append brushes and surfaces; those that
 * also light their part take the whole scene, so that they can append lamps. AddGrounds has to
 * come first, because it erases by direction and position alone. RemoveHiddenFaces has to follow
 * the last world part, because it tests faces against the brushes of all parts. Neighbouring parts
 * meet by repeating the same numbers, so moving one means moving its neighbours.
 */
#include "standin/content/yard/layout.h"

#include <algorithm>

#include "standin/content/yard/materials.h"
#include "standin/content/yard/props.h"

namespace Content::Yard {

namespace {

// Indices into ROOMS, so the two must keep the same order.
enum Room { COURT, PASSAGE, HALL, CELLAR };

const std::vector<MapRoom> ROOMS = {
    {{{-416, -416, -16}, {656, 416, 640}}, 0},
    {{{656, -48, 0}, {832, 48, 128}}, 1},
    {{{736, 48, 0}, {832, 256, 128}}, 1},
    {{{688, 256, -48}, {1072, 640, 128}}, 1},
};

constexpr Vec3 EAST(1, 0, 0), WEST(-1, 0, 0), NORTH(0, 1, 0), SOUTH(0, -1, 0);
constexpr Vec3 LANTERN_LIGHT(1.0f, 0.55f, 0.22f);

void AddGrounds(MapModel& world) {
    // The world is still empty here, which lets the erasures below pick out sides of this box by
    // direction alone. Run later, they would also take the tops of floors and walls.
    world.AddHollowBox(SKY, ROOMS[COURT].bounds);
    // The house closes the court's east side as far up as its doorway.
    std::erase_if(world.surfaces, [](const MapSurface& face) {
        return face.vertices[0].normal.z > 0 || face.vertices[0].normal.x < 0;
    });
    // The brush has to go along with its face, or it would still fill the space behind the
    // doorway, where the passage begins.
    std::erase_if(world.brushes,
                  [](const MapBrush& brush) { return brush.bounds.mins.x == ROOMS[COURT].bounds.maxs.x; });
    world.AddBox(SKY, {{656, -416, 200}, {672, 416, 640}});
    world.AddBox(PAVING, {{-416, -416, -16}, {656, 416, 0}});

    // The garden walls are low, to let the sun in.
    world.AddBox(ASHLAR, {{-416, -416, 0}, {-384, 384, 176}});
    world.AddBox(ASHLAR, {{-384, -416, 0}, {480, -384, 176}});
    // The eave runs in the direction that makes eave x slope point up: (0, 800, 0) x (-44, 0, 16)
    // = (12800, 0, 35200). The other three roofs keep to this as well.
    AddRoof(world, {-372, -416, 180}, {0, 800, 0}, {-44, 0, 16});
    AddRoof(world, {480, -372, 180}, {-896, 0, 0}, {0, -44, 16});
    for (float x : {-208.0f, 16.0f, 240.0f}) {
        world.AddBox(ASHLAR, {{x - 20, -416, 0}, {x + 20, -368, 208}});
        world.AddBox(LIMESTONE, {{x - 24, -416, 208}, {x + 24, -364, 216}});
        AddTurned(world, LIMESTONE, {x, -390, 216}, {{8, 0}, {4, 5}, {10, 10}, {12, 17}, {9, 25}, {0, 29}});
    }
}

void AddNorthWing(MapModel& world) {
    world.AddBox(ASHLAR, {{-416, 380, 0}, {440, 416, 48}});
    world.AddBox(PLASTER, {{-416, 384, 48}, {440, 416, 296}});
    world.AddBox(LIMESTONE, {{-416, 378, 276}, {440, 384, 288}});
    AddRoof(world, {-416, 360, 286}, {856, 0, 0}, {0, 56, 30});
    for (float x : {-272.0f, -80.0f, 112.0f, 304.0f})
        AddWindow(world, {{x, 384, 196}, SOUTH});
    AddWindow(world, {{-272, 384, 72}, SOUTH});
}

void AddPergola(MapModel& world) {
    for (float x : {-96.0f, 48.0f, 192.0f, 336.0f}) {
        world.AddBox(LIMESTONE, {{x - 9, 255, 0}, {x + 9, 273, 20}});
        world.AddBox(WOOD, {{x - 5, 259, 20}, {x + 5, 269, 132}});
    }
    world.AddBox(WOOD, {{-120, 260, 132}, {360, 268, 142}});
    // Thirteen rafters, from -96 to 336. The posts are 144 apart, so one stands under every fourth
    // rafter.
    for (float x = -96; x <= 336; x += 36)
        world.AddBox(WOOD, {{x - 2, 240, 142}, {x + 2, 384, 150}});
    AddFoliage(world, BLOSSOM, {280, 290, 152}, {84, 52, 14}, 56, 44);
    AddFoliage(world, BLOSSOM, {336, 260, 104}, {12, 12, 44}, 24, 28);
    AddFoliage(world, LEAVES, {130, 300, 154}, {80, 60, 10}, 30, 44);
    AddFoliage(world, BLOSSOM, {-40, 284, 152}, {64, 44, 12}, 32, 44);
    AddFoliage(world, LEAVES, {48, 262, 84}, {9, 9, 60}, 26, 24);

    world.AddBox(LIMESTONE, {{72, 352, 18}, {168, 380, 24}});
    for (float x : {80.0f, 148.0f})
        world.AddBox(LIMESTONE, {{x, 356, 0}, {x + 12, 380, 18}});
}

void AddArcade(MapModel& world) {
    constexpr float SPRING = 104, CEILING = 192;
    for (float y : {-288.0f, -144.0f, 0.0f, 144.0f}) {
        // An opening reaches 56 to each side of its middle and a pier 16: the arch at 0 ends at
        // -56, and so does the pier at -72. Changing one width calls for changing the other.
        AddArch(world, {{480, y, SPRING}, WEST}, 56, 32, CEILING - SPRING);
        AddWindow(world, {{480, y, 222}, WEST});
    }
    for (float y : {-360.0f, -216.0f, -72.0f, 72.0f, 216.0f}) {
        // The southernmost pier would end at -376, so it is stretched by 8 to meet the house's
        // south wall at -384.
        const float south = y < -300 ? -384 : y - 16;
        world.AddBox(LIMESTONE, {{475, south - 5, 0}, {517, y + 21, 14}});
        world.AddBox(ASHLAR, {{480, south, 14}, {512, y + 16, SPRING - 10}});
        world.AddBox(LIMESTONE, {{475, south - 5, SPRING - 10}, {517, y + 21, SPRING}});
        world.AddBox(PLASTER, {{480, south, SPRING}, {512, y + 16, CEILING}});
        world.AddBox(WOOD, {{512, y - 6, CEILING - 12}, {640, y + 6, CEILING}});
    }
    world.AddBox(PAVING, {{464, -384, 0}, {640, 216, 1}});
}

void AddHouse(Scene& scene) {
    MapModel& world = scene.map.world;
    AddArcade(world);
    world.AddBox(PLASTER, {{480, -416, 192}, {656, 216, 312}});
    world.AddBox(PLASTER, {{480, -416, 0}, {640, -384, 192}});
    world.AddBox(LIMESTONE, {{474, -384, 190}, {480, 216, 200}});
    for (float y = -372; y < 216; y += 36)
        world.AddBox(WOOD, {{458, y - 3, 298}, {480, y + 3, 306}});
    AddRoof(world, {452, 216, 308}, {0, -632, 0}, {204, 0, 116});
    for (float y : {-216.0f, -72.0f, 72.0f})
        AddBanner(world, {{480, y, 284}, WEST}, 120);
    for (float y : {-144.0f, 144.0f})
        AddFoliage(world, BLOSSOM, {470, y, 220}, {4, 20, 6}, 12, 20);

    // The back wall, with the doorway.
    for (auto [south, north] : {std::pair{-416.0f, -48.0f}, {48.0f, 416.0f}}) {
        world.AddBox(PLASTER, {{640, south, 0}, {656, north, 192}});
        // The mosaic starts 58 from the middle, not 48, which leaves room for the doorway's
        // surround, 10 wide.
        world.AddBox(MOSAIC, {{639, south < 0 ? -384 : 58, 1}, {640, south < 0 ? -58 : 216, 48}});
    }
    // The lintel completes an opening 96 wide and 128 high. The passage's room bounds and the door
    // leaf use the same measures, so all of them have to change together.
    world.AddBox(PLASTER, {{640, -48, 128}, {656, 48, 192}});
    AddSurround(world, {{640, 0, 1}, WEST}, 96, 127, 10);
    for (float y : {-144.0f, 144.0f}) {
        // The last argument spans the gap to the ceiling: 136 + 56 = 192. AddLantern gets only the
        // world model, so the light itself has to be added as a lamp, 4 below the lantern's
        // origin.
        AddLantern(world, {576, y, 136}, 56);
        scene.lamps.push_back({{576, y, 132}, LANTERN_LIGHT * 0.3f});
    }
}

void AddTower(MapModel& world) {
    world.AddBox(ASHLAR, {{440, 216, 0}, {640, 416, 488}});
    for (float z : {190.0f, 376.0f, 478.0f})
        world.AddBox(LIMESTONE, {{434, 210, z}, {646, 416, z + 12}});
    AddSpire(world, {{424, 200, 490}, {656, 416, 600}});
    for (float z : {264.0f, 404.0f})
        AddWindow(world, {{440, 300, z}, WEST});
    AddWindow(world, {{520, 216, 404}, SOUTH});
}

void AddPool(MapModel& world) {
    // With sides 10 thick, the kerb leaves an inside of 142 to 338 by -58 to 58, which the floor
    // and the water repeat.
    AddKerb(world, MOSAIC, {{132, -68, 0}, {348, 68, 16}}, 10);
    AddKerb(world, LIMESTONE, {{128, -72, 16}, {352, 72, 21}}, 16);
    world.AddBox(MOSAIC, {{142, -58, 0}, {338, 58, 1}});
    const Bounds water{{142, -58, 1}, {338, 58, 14}};
    world.brushes.push_back({WATER, water});
    world.Add(BoxFaces(WATER, water).back());

    const Vec3 fountain(264, 0, 1);
    AddTurned(world, LIMESTONE, fountain,
              {{14, 0},
               {13, 16},
               {6, 21},
               {5, 34},
               {12, 40},
               {24, 45},
               {29, 52},
               {29, 54},
               {26, 54},
               {16, 50},
               {4, 49},
               {3, 62},
               {7, 68},
               {5, 74},
               {0, 79}});
    world.brushes.push_back({CLIP, {fountain - Vec3(20, 20, 0), fountain + Vec3(20, 20, 54)}});
}

void AddGarden(Scene& scene) {
    MapModel& world = scene.map.world;
    AddPool(world);
    AddCypress(world, {376, -312, 0}, 300);
    AddCypress(world, {128, -312, 0}, 264);
    AddCypress(world, {-320, 300, 0}, 248);
    AddUrn(world, {444, 72, 0}, LEAVES);
    AddUrn(world, {444, -72, 0}, LEAVES);
    AddUrn(world, {104, 104, 0}, BLOSSOM);
    AddUrn(world, {-352, 96, 0}, BLOSSOM);
    AddUrn(world, {-352, -96, 0}, BLOSSOM);
    AddFoliage(world, LEAVES, {436, 330, 60}, {5, 44, 64}, 40, 34);

    AddBrazier(world, {400, -200, 0});
    scene.lamps.push_back({{400, -200, 60}, LANTERN_LIGHT * 0.15f});

    // The frame's coordinates run along the wall, out from it and up. The panel's middle is at z =
    // 12 + 112 / 2 = 68, which the mirror entity's origin repeats.
    const WallFrame mirror{{-384, 0, 12}, EAST};
    AddSurround(world, mirror, 96, 112, 8);
    world.AddBox(LIMESTONE, mirror.Box({-60, 0, -12}, {60, 8, 0}));
    world.Add(Panel(MIRROR, mirror.At({-48, 2, 0}), mirror.Along({96, 0, 0}), {0, 0, 112}));

    // A window in the garden wall onto the court as seen from the tower, where the map's entities place its camera.
    const WallFrame window{{-96, -384, 24}, NORTH};
    AddSurround(world, window, 96, 112, 8);
    world.AddBox(LIMESTONE, window.Box({-60, 0, -12}, {60, 8, 0}));
    world.Add(Panel(PORTAL, window.At({-48, 2, 0}), window.Along({96, 0, 0}), {0, 0, 112}));
}

void AddPassage(Scene& scene) {
    MapModel& world = scene.map.world;
    world.AddBox(PAVING, {{656, -48, -16}, {832, 256, 0}});
    world.AddBox(WOOD, {{656, -48, 128}, {832, 256, 144}});
    world.AddBox(ASHLAR, {{656, -64, 0}, {848, -48, 128}});
    world.AddBox(ASHLAR, {{832, -48, 0}, {848, 240, 128}});
    world.AddBox(ASHLAR, {{656, 48, 0}, {736, 256, 128}});
    AddLantern(world, {784, 0, 100}, 28);
    scene.lamps.push_back({{784, 0, 96}, LANTERN_LIGHT});
    world.AddBox(LIMESTONE, {{828, -36, 36}, {832, 36, 92}});
    world.Add(Panel(SCREEN, {827, 32, 40}, {0, -64, 0}, {0, 0, 48}));
}

void AddCellar(Scene& scene) {
    MapModel& world = scene.map.world;
    world.AddBox(PAVING, {{688, 256, -64}, {1072, 640, -48}});
    world.AddBox(WOOD, {{688, 256, 128}, {1072, 640, 144}});
    world.AddBox(ASHLAR, {{672, 256, -48}, {688, 640, 128}});
    world.AddBox(ASHLAR, {{1072, 256, -48}, {1088, 640, 128}});
    world.AddBox(ASHLAR, {{688, 640, -48}, {1072, 656, 128}});
    world.AddBox(ASHLAR, {{832, 240, -48}, {1072, 256, 128}});
    world.AddBox(ASHLAR, {{688, 240, -48}, {736, 256, 0}});
    // The first step is level with the passage at z = 0 and the others lie at -12, -24 and -36,
    // which leaves a last drop of 12 to the floor at -48.
    for (int step = 0; step < 4; step++)
        world.AddBox(LIMESTONE, {{736, 256 + 24 * step, -48}, {832, 280 + 24 * step, -12 * step}});
    for (Vec3 foot : {Vec3(816, 512, 0), Vec3(944, 512, 0), Vec3(944, 384, 0)}) {
        world.AddBox(ASHLAR, {foot + Vec3(-16, -16, -48), foot + Vec3(16, 16, 112)});
        world.AddBox(LIMESTONE, {foot + Vec3(-22, -22, 112), foot + Vec3(22, 22, 128)});
    }
    for (Vec3 lantern : {Vec3(860, 420, 72), Vec3(1010, 580, 72)}) {
        AddLantern(world, lantern, 56);
        scene.lamps.push_back({lantern - Vec3(0, 0, 4), LANTERN_LIGHT * 1.8f});
    }

    const Bounds mist{{688, 256, -48}, {1072, 640, -4}};
    scene.map.fogs.push_back({MIST.name, mist});
    // Unlike the water, the mist adds no brush: the fog list carries its volume.
    world.Add(BoxFaces(MIST, mist).back());
}

void AddDoor(MapBuilder& map) {
    MapModel& door = map.models.emplace_back();
    const Bounds leaf{{650, -48, 0}, {662, 48, 128}};
    door.brushes.push_back({DOOR, leaf});
    // Each panel runs along the leaf in the direction that turns it outward: southward for the
    // west face, northward for the east face.
    door.Add(Panel(DOOR, leaf.Corner(2), {0, -96, 0}, {0, 0, 128}));
    door.Add(Panel(DOOR, leaf.Corner(1), {0, 96, 0}, {0, 0, 128}));
    door.Add(BoxFaces(WOOD, leaf)[4]);
}

/// Drops the faces that nobody can see: those outside the rooms and those inside a brush.
void RemoveHiddenFaces(MapModel& world) {
    std::erase_if(world.surfaces, [&](const MapSurface& face) {
        if (face.type != MST_PLANAR)
            return false;
        // The tested box lies 0.25 in front of the face and is 0.25 smaller at its edges, so
        // brushes that merely touch an edge do not matter. The top of a bench leg, x 80 to 92 at z
        // = 18, becomes x 80.25 to 91.75 at z = 18.25. That lies inside the slab, which fills z 18
        // to 24, so the face goes.
        const Vec3 normal = face.vertices[0].normal, inset = 0.25f * (1.0f - glm::abs(normal));
        const Bounds flat = face.GetBounds(),
                     front{flat.mins + normal * 0.25f + inset, flat.maxs + normal * 0.25f - inset};
        // Two opposite corners are enough to prove a box inside a box. One brush must hold the
        // whole face: a face that two brushes cover together is kept.
        auto buries = [&](const MapBrush& brush) {
            return !(brush.material.contents & CONTENTS_TRANSLUCENT) && brush.bounds.Contains(front.mins) &&
                   brush.bounds.Contains(front.maxs);
        };
        return std::ranges::none_of(ROOMS, [&](const MapRoom& room) { return room.bounds.Intersects(front); }) ||
               std::ranges::any_of(world.brushes, buries);
    });
}

} // namespace

Scene Layout() {
    Scene scene;
    MapBuilder& map = scene.map;
    AddGrounds(map.world);
    AddNorthWing(map.world);
    AddPergola(map.world);
    AddTower(map.world);
    AddHouse(scene);
    AddGarden(scene);
    AddPassage(scene);
    AddCellar(scene);
    AddDoor(map);
    RemoveHiddenFaces(map.world);

    // The numbers given to sees are places in this list. Sorting them lets one test refuse (0, 3)
    // and (3, 0) alike.
    map.rooms = ROOMS;
    // No line through the doorway gets past the corner of the passage and into the cellar.
    map.sees = [](int from, int to) { return std::minmax(from, to) != std::minmax<int>(COURT, CELLAR); };
    // The mirror's and the portal's origins lie 2 in front of the middle of their panels, so they
    // must move with them. The camera hangs outside the tower, whose nearest corner is at (440,
    // 216).
    map.entities = {
        {{"classname", "spawn_point"}, {"origin", "-96 -48 32"}, {"angle", "10"}},
        {{"classname", "spawn_point"}, {"origin", "-96 160 32"}, {"angle", "340"}},
        {{"classname", "spawn_point"}, {"origin", "0 -224 32"}, {"angle", "30"}},
        {{"classname", "spawn_point"}, {"origin", "272 176 32"}, {"angle", "200"}},
        {{"classname", "door"}, {"model", "*1"}},
        {{"classname", "mirror"}, {"origin", "-380 0 68"}},
        {{"classname", "portal"}, {"origin", "-96 -380 80"}, {"camera", "400 180 470"}, {"angles", "39 209 0"}},
        {{"classname", "orb"}, {"origin", "576 -144 72"}, {"radius", "32"}, {"color", "0.4 0.7 1"}},
        {{"classname", "orb"}, {"origin", "768 0 56"}, {"radius", "20"}, {"color", "1 0.5 0.2"}},
        {{"classname", "orb"}, {"origin", "880 448 24"}, {"radius", "40"}, {"color", "0.3 1 0.7"}},
    };
    return scene;
}

} // namespace Content::Yard
