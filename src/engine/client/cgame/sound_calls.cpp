// cgame's sound calls. The audio system checks every handle, entity number, slot and number that they carry, and
// ignores a request that fails a check, so nothing here is trusted or refused.

#include "abi/cgame_syscalls.h"
#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/client/cgame/calls.h"

namespace CGameCall {

void ServeSound(IPC::Dispatcher& call) {
    // While audio is not running, the answer is 0.
    call.On<CG_S_REGISTER_SOUND>(Audio::RegisterSample);
}

void ServeQueuedSound(IPC::Dispatcher& call) {
    call.On<CG_S_START_SOUND>([](bool hasOrigin, Vec3 origin, int entity, int sample) {
        Audio::StartSound(origin, hasOrigin ? -1 : entity, sample);
    });
    call.On<CG_S_START_LOCAL_SOUND>(Audio::StartLocalSound);
    call.On<CG_S_CLEAR_LOOPING_SOUNDS>(Audio::ClearAllLoopingSounds);
    call.On<CG_S_ADD_LOOPING_SOUND>(Audio::AddEntityLoopingSound);
    call.On<CG_S_STOP_LOOPING_SOUND>(Audio::ClearLoopingSoundsForEntity);
    call.On<CG_S_UPDATE_ENTITY_POSITION>(Audio::UpdateEntityPosition);
    call.On<CG_S_UPDATE_ENTITY_VELOCITY>(Audio::UpdateEntityVelocity);
    call.On<CG_S_UPDATE_ENTITY_POSITION_VELOCITY>(Audio::UpdateEntityPositionVelocity);
    call.On<CG_S_SET_LISTENER>(Audio::UpdateListener);
    call.On<CG_S_START_MUSIC>([](std::string_view leadIn, std::string_view loop) {
        Audio::StartMusic(Str::UpToNul(leadIn), Str::UpToNul(loop));
    });
    call.On<CG_S_STOP_MUSIC>(Audio::StopMusic);
    call.On<CG_S_SET_REVERB>(Audio::UpdateReverbSlot);
    call.On<CG_S_BEGIN_REGISTRATION>(Audio::BeginRegistration);
    call.On<CG_S_END_REGISTRATION>(Audio::EndRegistration);
}

} // namespace CGameCall
