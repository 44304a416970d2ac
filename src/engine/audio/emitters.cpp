/*
 * Decides where a source is heard from: at the listener, on an entity or at a fixed point. Place
 * writes position, velocity and reverb routing together, so a source that moves from one kind of
 * emitter to another keeps nothing of the last.
 */
#include "engine/audio/emitters.h"

#include <vector>

namespace Audio {

std::array<entityData_t, MAX_GENTITIES> entities;
// No entity has the number -1, so none counts as the listener until one is set.
int listenerEntity = -1;

namespace {

constexpr float SHARING_DISTANCE = 1;

// In relative mode a zero position means the listener's own, wherever it moves.
void PlaceAtListener(AL::Source& source, const Reverb& reverb) {
    source.SetRelative(true);
    source.SetPosition(Vec3(0));
    source.SetVelocity(Vec3(0));
    reverb.Disconnect(source);
}

void PlaceInWorld(AL::Source& source, const Reverb& reverb, const entityData_t& where) {
    source.SetRelative(false);
    source.SetPosition(where.position);
    source.SetVelocity(where.velocity);
    reverb.Connect(source);
}

struct LocalEmitter final : Emitter {
    void Place(AL::Source& source, const Reverb& reverb) const override { PlaceAtListener(source, reverb); }
};

struct EntityEmitter final : Emitter {
    explicit EntityEmitter(int number) : entity(number) {}

    void Place(AL::Source& source, const Reverb& reverb) const override {
        // Tested at each placement, so a playing sound follows a change of listener. Otherwise
        // `entity` indexes the array and must be within it.
        if (entity == listenerEntity)
            PlaceAtListener(source, reverb);
        else
            PlaceInWorld(source, reverb, entities[entity]);
    }

    int entity;
};

struct PositionEmitter final : Emitter {
    explicit PositionEmitter(Vec3 point) : position(point) {}

    void Place(AL::Source& source, const Reverb& reverb) const override {
        PlaceInWorld(source, reverb, {position, Vec3(0)});
    }

    Vec3 position;
};

/// Oldest first. Each lives for as long as a sound holds it.
std::vector<std::weak_ptr<PositionEmitter>> posEmitters;

} // namespace

EmitterPtr GetLocalEmitter() {
    static const EmitterPtr localEmitter = std::make_shared<LocalEmitter>();
    return localEmitter;
}

EmitterPtr GetEmitterForEntity(int entity) {
    return std::make_shared<EntityEmitter>(entity);
}

EmitterPtr GetEmitterForPosition(Vec3 position) {
    // Expired entries go first, so that lock() below cannot give null.
    std::erase_if(posEmitters, [](const auto& emitter) { return emitter.expired(); });
    for (const auto& emitter : posEmitters) {
        // Measured from the emitter's own point: with one at x = 0, a sound at 0.6 shares it,
        // while one at 1.5 gets a new emitter.
        if (glm::distance(emitter.lock()->position, position) <= SHARING_DISTANCE)
            return emitter.lock();
    }
    auto emitter = std::make_shared<PositionEmitter>(position);
    posEmitters.push_back(emitter);
    return emitter;
}

} // namespace Audio
