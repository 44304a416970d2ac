// What the game asks of the audio system. Nothing that it passes is trusted.

#include "engine/audio/audio.h"
#include "engine/audio/system.h"

namespace Audio {
namespace {

bool IsEntity(int number) {
    return number >= 0 && number < MAX_GENTITIES;
}

// Null both while audio is off and for a handle that is not of this run, so whoever gets a sample
// may use `running` without testing it.
const Sample* SampleOf(int sfx) {
    return running ? running->samples.FromHandle(sfx) : nullptr;
}

void PlayOnce(EmitterPtr emitter, const Sample& sample) {
    running->pool.AddSound(std::move(emitter), std::make_shared<OneShotSound>(sample));
}

// The pool and the returned entry share the sound: the pool plays it, and the entry lets
// UpdateEntityLoops fade it. Both sample pointers start out equal, so the next update doesn't take
// the loop for a changed one.
entityLoop_t StartLoop(int entity, const Sample& sample) {
    auto sound = std::make_shared<LoopingSound>(effectsVolume, &sample, nullptr);
    running->pool.AddSound(GetEmitterForEntity(entity), sound);
    return {sound, &sample, &sample, true};
}

} // namespace

void BeginRegistration() {
    if (running)
        running->samples.BeginRegistration();
}

void EndRegistration() {
    if (running)
        running->samples.EndRegistration();
}

int RegisterSample(std::string_view name) {
    return running ? running->samples.RegisterSample(name).handle : 0;
}

void StartLocalSound(int sfx) {
    if (const Sample* sample = SampleOf(sfx))
        PlayOnce(GetLocalEmitter(), *sample);
}

void StartSound(Vec3 origin, int entity, int sfx) {
    const Sample* sample = SampleOf(sfx);
    // A valid entity number wins over the origin, which counts only when the number is out of
    // range, as with -1.
    if (sample && IsEntity(entity))
        PlayOnce(GetEmitterForEntity(entity), *sample);
    else if (sample && IsFinite(origin))
        PlayOnce(GetEmitterForPosition(origin), *sample);
}

void AddEntityLoopingSound(int entity, int sfx) {
    const Sample* sample = SampleOf(sfx);
    if (!sample || !IsEntity(entity))
        return;
    entityLoop_t& loop = running->entityLoops[entity];
    if (!loop.sound)
        loop = StartLoop(entity, *sample);
    // If the entity already plays another sample, this only notes the request; UpdateEntityLoops
    // makes the change.
    loop.newSfx = sample;
    loop.addedThisFrame = true;
}

void ClearAllLoopingSounds() {
    if (!running)
        return;
    for (auto& [entity, loop] : running->entityLoops)
        loop.addedThisFrame = false;
}

void ClearLoopingSoundsForEntity(int entity) {
    // Without this test the subscript would insert an entry with a null sound, which
    // UpdateEntityLoops would dereference.
    if (running && running->entityLoops.contains(entity))
        running->entityLoops[entity].addedThisFrame = false;
}

// If entity 5 plays A and B is asked for, A fades out in the pool while B starts at once.
void UpdateEntityLoops() {
    for (auto& [entity, loop] : running->entityLoops) {
        if (!loop.addedThisFrame || loop.newSfx != loop.oldSfx)
            loop.sound->FadeOut();
        if (loop.addedThisFrame && loop.newSfx != loop.oldSfx)
            loop = StartLoop(entity, *loop.newSfx);
    }
    std::erase_if(running->entityLoops, [](const auto& entry) { return !entry.second.addedThisFrame; });
}

void StartMusic(std::string_view leadIn, std::string_view loop) {
    if (!running)
        return;
    // An empty name has to give null, by which LoopingSound knows that a part is absent: without a
    // loop it repeats the lead-in.
    auto find = [](std::string_view name) { return name.empty() ? nullptr : &running->samples.RegisterSample(name); };
    const Sample* leading = find(leadIn);
    const Sample* looping = find(loop);
    // The pool has its own share of the old music, so replacing the pointer alone would leave it
    // playing.
    StopMusic();
    running->music = std::make_shared<LoopingSound>(musicVolume, looping, leading);
    running->pool.AddSound(GetLocalEmitter(), running->music);
}

void StopMusic() {
    if (running && running->music)
        std::exchange(running->music, nullptr)->Stop();
}

void StopAllSounds() {
    StopMusic();
    if (running)
        running->pool.StopAll();
}

void UpdateEntityPosition(int entity, Vec3 position) {
    if (running && IsEntity(entity) && IsFinite(position))
        entities[entity].position = position;
}

void UpdateEntityVelocity(int entity, Vec3 velocity) {
    if (running && IsEntity(entity) && IsFinite(velocity))
        entities[entity].velocity = velocity;
}

void UpdateEntityPositionVelocity(int entity, Vec3 position, Vec3 velocity) {
    UpdateEntityPosition(entity, position);
    UpdateEntityVelocity(entity, velocity);
}

void UpdateListener(int entity, const Axis& axis) {
    if (!running || !IsEntity(entity) || !IsFinite(axis[0]) || !IsFinite(axis[1]) || !IsFinite(axis[2]))
        return;
    listenerEntity = entity;
    // These are the values last stored for the entity, so its position and velocity must be
    // updated before the listener.
    AL::SetListenerPosition(entities[entity].position);
    AL::SetListenerVelocity(entities[entity].velocity);
    AL::SetListenerOrientation(axis[0], axis[2]);
}

void UpdateReverbSlot(int slot, std::string_view preset, float ratio) {
    // Reverb doesn't check the index itself. A ratio above 1 may pass, since Reverb::Update clamps
    // the gain.
    if (running && slot >= 0 && slot < Reverb::SLOTS && std::isfinite(ratio))
        running->reverb.UpdateReverbSlot(slot, preset, ratio);
}

} // namespace Audio
