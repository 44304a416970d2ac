#pragma once

#include <memory>

#include "abi/entity_state.h"
#include "engine/audio/reverb.h"

namespace Audio {

struct entityData_t {
    Vec3 position;
    Vec3 velocity;
};

/// What the game last said of each entity, and which of them listens. Both outlast a restart.
extern std::array<entityData_t, MAX_GENTITIES> entities;
extern int listenerEntity;

/// Where a sound comes from.
class Emitter {
public:
    virtual ~Emitter() = default;

    /// Puts a source there, for this frame.
    virtual void Place(AL::Source& source, const Reverb& reverb) const = 0;
};

using EmitterPtr = std::shared_ptr<const Emitter>;

/// At the listener, without reverb.
EmitterPtr GetLocalEmitter();

/// Follows the entity, and is local while that is the listener.
EmitterPtr GetEmitterForEntity(int entity);

/// Stands still. Sounds that start within a unit of one that is playing share its place.
EmitterPtr GetEmitterForPosition(Vec3 position);

} // namespace Audio
