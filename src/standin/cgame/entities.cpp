/*
 * Translates the entities of a snapshot into models, sprites, lights and sounds. The constructor
 * registers the media known beforehand; the map's own brush models and their middles are looked up
 * on first use and kept by index. PlaySounds compares two moments to find new events, so the
 * caller must keep the moment that it showed last.
 */
#include "standin/cgame/entities.h"

#include "common/format.h"
#include "standin/cgame/engine.h"
#include "standin/cgame/scene.h"

namespace CGame {
namespace {

constexpr float ORB_RADIUS = 12;

void Add(const refEntity_t& entity) {
    Queue<CG_R_ADD_REF_ENTITY_TO_SCENE>(entity);
}

// The light is packed from the low byte up as red, green, blue and a quarter of the radius:
// 0x32FF8000 gives red 0, green 128, blue 255 and a radius of 4 * 50 = 200.
void AddOrb(const entityState_t& orb, int glow) {
    const auto byte = [&](int index) { return static_cast<float>(orb.constantLight >> 8 * index & 0xFF); };
    const Vec3 color = Vec3(byte(0), byte(1), byte(2)) / 255.0f;
    Add(SpriteAt(glow, orb.origin, ORB_RADIUS, color));
    AddLight(orb.origin, 4 * byte(3), color);
}

} // namespace

Entities::Entities()
    : glow_(Call<CG_R_REGISTER_SHADER>("gfx/glow", 0)), player_(Call<CG_R_REGISTER_MODEL>("models/player/player.md3")) {
    for (int sound = Game::SOUND_NONE + 1; sound < Game::SOUND_COUNT; sound++)
        samples_[sound] = Call<CG_S_REGISTER_SOUND>(Game::SOUND_NAMES[sound]);
}

void Entities::AddToScene(const Moment& now) {
    for (const entityState_t& entity : now.entities) {
        switch (entity.eType) {
        // Only the yaw is taken, so that a player who looks up or down still stands upright.
        case Game::ET_PLAYER: Add(ModelAt(player_, entity.origin, {0, entity.angles.y, 0})); break;
        case Game::ET_DOOR: Add(ModelAt(BrushModel(entity.modelindex), entity.origin, entity.angles)); break;
        case Game::ET_ORB: AddOrb(entity, glow_); break;
        case Game::ET_PORTAL: Add(PortalMarkerAt(entity.origin, entity.origin2, entity.angles)); break;
        }
    }
}

void Entities::PlaySounds(const Moment& before, const Moment& now) {
    // The sequence is compared, not the event, so that the same sound twice running is heard
    // twice.
    if (now.player.eventSequence != before.player.eventSequence)
        PlayEvent(now.player.clientNum, now.player.event);

    for (const entityState_t& entity : now.entities) {
        Queue<CG_S_UPDATE_ENTITY_POSITION>(entity.number, SoundPlace(entity));
        // Level::Frame clears the loops before each call, so a loop lasts only while it is added
        // anew.
        if (samples_.contains(entity.loopSound))
            Queue<CG_S_ADD_LOOPING_SOUND>(entity.number, samples_.at(entity.loopSound));
        // What an entity did before it came into sight is over.
        if (const entityState_t* old = before.Find(entity.number); old && old->eventSequence != entity.eventSequence)
            PlayEvent(entity.number, entity.event);
    }
}

// Brush models belong to the loaded map, so they are registered when first needed and not in the
// constructor, which runs before the map is loaded.
int Entities::BrushModel(int index) {
    if (!brushModels_.contains(index))
        brushModels_[index] = Call<CG_R_REGISTER_MODEL>(Str::Format("*%d", index));
    return brushModels_[index];
}

Vec3 Entities::SoundPlace(const entityState_t& entity) {
    if (entity.eType != Game::ET_DOOR)
        return entity.origin;
    // A door's origin is only how far it has moved from its place in the map.
    if (!brushMiddles_.contains(entity.modelindex))
        brushMiddles_[entity.modelindex] = Call<CG_R_MODEL_BOUNDS>(BrushModel(entity.modelindex)).Center();
    // A door raised by 40 whose brushes centre on (512, 256, 64) sounds from (512, 256, 104).
    return entity.origin + brushMiddles_[entity.modelindex];
}

void Entities::PlayEvent(int entity, int sound) const {
    // SOUND_NONE and unknown numbers have no sample and stay silent.
    if (samples_.contains(sound))
        Queue<CG_S_START_SOUND>(false, Vec3(0), entity, samples_.at(sound));
}

} // namespace CGame
