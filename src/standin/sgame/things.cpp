#include "standin/sgame/things.h"

#include <algorithm>
#include <cstdio>

#include "common/color.h"
#include "standin/sdk/module.h"

namespace {

constexpr float DOOR_SPEED = 160;
/// A door opens for a player who is this near to it.
constexpr float DOOR_REACH = 72;

constexpr Bounds SMALL_BOX{Vec3(-8), Vec3(8)};
constexpr int ORB_PERIOD_MS = 9000;
constexpr uint8_t ORB_LIGHT_RADIUS = 160;

Vec3 ParseVector(const std::string& text, Vec3 fallback = Vec3(0)) {
    Vec3 v;
    return std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z) == 3 && IsFinite(v) ? v : fallback;
}

Bounds Grown(const Bounds& box, float by) {
    return {box.mins - by, box.maxs + by};
}

/// The keys of the next entity of the map's text, or nothing at its end.
std::optional<std::map<std::string, std::string>> NextEntity() {
    std::map<std::string, std::string> keys;
    while (true) {
        auto [more, token] = Module::Call<VM::GetEntityTokenMsg>();
        if (!more)
            return std::nullopt;
        if (token == "}")
            return keys;
        if (token != "{")
            keys[token] = std::get<std::string>(Module::Call<VM::GetEntityTokenMsg>());
    }
}

} // namespace

Things::Things(Level& level) : level_(level) {
    while (std::optional<Keys> keys = NextEntity())
        Spawn(*keys);
}

void Things::Spawn(Keys& keys) {
    const std::string& kind = keys["classname"];
    Vec3 origin = ParseVector(keys["origin"]);
    if (kind == "spawn_point")
        level_.spawnPoints.push_back({origin, Str::Atof(keys["angle"])});
    else if (kind == "door" && keys["model"].starts_with('*'))
        SpawnDoor(Str::Atoi(keys["model"].substr(1)));
    else if (kind == "orb")
        SpawnOrb(origin, Str::Atof(keys["radius"]), ParseVector(keys["color"], Vec3(1)));
    else if (kind == "mirror")
        SpawnPortal(origin, origin, Vec3(0));
    else if (kind == "portal")
        SpawnPortal(origin, ParseVector(keys["camera"], origin), ParseVector(keys["angles"]));
}

void Things::SpawnDoor(int model) {
    if (model < 1 || model >= level_.map.ModelCount())
        return Sys::Warn(Str::Format("A door names the model %d, which the map lacks", model));
    sharedEntity_t& entity = level_.NewEntity(Game::ET_DOOR);
    entity.state.modelindex = model;
    // It stays linked where it is when shut, and reaches into the area on each side.
    level_.Link(entity, Vec3(0), Grown(level_.map.ModelBounds(model), 2));
    doors_.push_back({&entity, level_.solids.size()});
    level_.solids.push_back({model, Vec3(0)});
}

void Things::SpawnOrb(Vec3 center, float radius, Vec3 color) {
    Color::Color32Bit light = Color::ToBytes({color.r, color.g, color.b});
    light.alpha = ORB_LIGHT_RADIUS / 4;
    sharedEntity_t& entity = level_.NewEntity(Game::ET_ORB);
    entity.state.constantLight = std::bit_cast<int32_t>(light);
    entity.state.loopSound = Game::SOUND_HUM;
    orbs_.push_back({&entity, center, radius});
}

void Things::SpawnPortal(Vec3 origin, Vec3 camera, Vec3 angles) {
    sharedEntity_t& entity = level_.NewEntity(Game::ET_PORTAL);
    entity.state.origin2 = camera;
    entity.state.angles = angles;
    // Whoever sees the window is sent what its camera sees.
    if (camera != origin)
        entity.placement.flags |= SVF_PORTAL;
    level_.Link(entity, origin, SMALL_BOX);
}

bool Things::WantsToOpen(const Bounds& frame) const {
    // It never shuts on somebody, whatever it is told.
    Bounds near = Grown(frame, doorMode == DoorMode::AUTOMATIC ? DOOR_REACH : Game::PLAYER_BOX.maxs.x);
    auto players = level_.entities.first(level_.players.size());
    return doorMode == DoorMode::OPEN || std::any_of(players.begin(), players.end(), [&](const sharedEntity_t& player) {
               return player.placement.linked && near.Contains(player.state.origin);
           });
}

void Things::MoveDoor(Door& door, float seconds) {
    entityState_t& state = door.entity->state;
    Bounds frame = level_.map.ModelBounds(state.modelindex);
    if (WantsToOpen(frame) != door.opening) {
        door.opening = !door.opening;
        PlayEvent(state, Game::SOUND_DOOR);
    }
    float height = state.origin.z + (door.opening ? DOOR_SPEED : -DOOR_SPEED) * seconds;
    state.origin.z = std::max(std::min(height, frame.Size().z), 0.0f);
    level_.solids[door.solid].offset = state.origin;
    SetPortal(door, state.origin.z > 0);
}

void Things::SetPortal(Door& door, bool open) {
    if (std::exchange(door.portalOpen, open) != open)
        Module::Call<VM::AdjustAreaPortalStateMsg>(door.entity->state.number, open);
}

void Things::RunFrame(float seconds) {
    for (Door& door : doors_)
        MoveDoor(door, seconds);

    for (auto [entity, center, radius] : orbs_) {
        // Each starts at its own place in the circle.
        float turn = 2 * PI * (level_.time % ORB_PERIOD_MS) / ORB_PERIOD_MS + entity->state.number * 2.0f;
        entity->state.angles[YAW] = glm::degrees(turn);
        level_.Link(*entity, center + radius * Vec3(std::cos(turn), std::sin(turn), 0.15f * std::sin(3 * turn)),
                    SMALL_BOX);
    }
}

void Things::ClosePortals() {
    for (Door& door : doors_)
        SetPortal(door, false);
}
