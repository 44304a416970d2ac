#pragma once

#include <string_view>

#include "common/math.h"

// All that the rest of the engine sees of sound. Main thread only. While audio is not running everything does nothing,
// and so does a request with a bad handle, entity number or slot, or with a number that is not finite.
namespace Audio {

/// Opens the device. False, after a warning, when there is none; true if it is running already.
bool Init();
void Shutdown();

/// One audio frame: fades, moves and retires the sounds.
void Update();

/// Samples registered between these two are loaded by the second.
void BeginRegistration();
void EndRegistration();

/// The handle of a sound file, whose extension may be left out; that of "sound/null" if it cannot be loaded.
int RegisterSample(std::string_view name);

/// Plays a sample once, at the listener and without reverb.
void StartLocalSound(int sfx);

/// Plays a sample once on an entity, or at `origin` when `entity` is no entity's number.
void StartSound(Vec3 origin, int entity, int sfx);

/// Keeps a loop playing on an entity for this frame. One that is not added again fades out.
void AddEntityLoopingSound(int entity, int sfx);
void ClearAllLoopingSounds();
void ClearLoopingSoundsForEntity(int entity);

/// Plays the lead-in once and then repeats the loop, or the lead-in if there is no loop. Either may be empty.
void StartMusic(std::string_view leadIn, std::string_view loop);
void StopMusic();

void StopAllSounds();

void UpdateEntityPosition(int entity, Vec3 position);
void UpdateEntityVelocity(int entity, Vec3 velocity);
void UpdateEntityPositionVelocity(int entity, Vec3 position, Vec3 velocity);

/// Puts the listener where an entity now is. That entity's own sounds play at the listener.
void UpdateListener(int entity, const Axis& axis);

/// Loads one of the three reverb slots with a preset, or silences it with "none". `ratio` is its share in the mix.
void UpdateReverbSlot(int slot, std::string_view preset, float ratio);

} // namespace Audio
