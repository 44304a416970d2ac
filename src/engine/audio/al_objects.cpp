/*
 * Wraps calls to OpenAL with a common error check, and gives the owning objects their names and
 * their clean-up. A constructor takes a fresh name from OpenAL, and the matching delete function
 * runs when an owner dies holding a name other than 0. Buffers can change hands: a queued one
 * leaves its owner and belongs to the source's queue, until it is unqueued and deleted after
 * playing or along with the source. The calls share OpenAL's pending error, which stays until
 * something reads it.
 */
#include "engine/audio/al_objects.h"

#include <source_location>

#define AL_ALEXT_PROTOTYPES
#include <AL/efx.h>

#include "engine/audio/settings.h"

namespace Audio::AL {
namespace {

Cvar::Cvar<bool> checkAllCalls("audio.al.checkAllCalls", "check all OpenAL calls for errors", Cvar::NONE, false);

std::string_view ErrorName(ALenum error) {
    switch (error) {
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown OpenAL error";
    }
}

/// Takes the pending error and returns it.
ALenum ClearALError() {
    // Read whatever the cvar says, since Feed hands the result to its caller; only the warning
    // depends on the setting.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR && checkAllCalls.Get())
        audioLogs.Warn("Unhandled OpenAL error: %s", ErrorName(error));
    return error;
}

// The default argument is evaluated where Check is called, so the warning carries the line of the
// wrapper concerned. With the cvar off alGetError is not called, and an error stays pending.
void Check(std::source_location where = std::source_location::current()) {
    if (ALenum error = checkAllCalls.Get() ? alGetError() : AL_NO_ERROR; error != AL_NO_ERROR)
        audioLogs.Warn("Unhandled OpenAL error on line %i: %s", where.line(), ErrorName(error));
}

// Passes its caller's location on, so that a failure is reported at the constructor's line. If
// `generate` fails the name stays 0, which Object treats as owning nothing.
ALuint Generate(void generate(ALsizei, ALuint*), std::source_location where = std::source_location::current()) {
    ALuint name = 0;
    generate(1, &name);
    Check(where);
    return name;
}

// A failed query gives the initial 0, which callers see as an empty queue.
int SourceInteger(ALuint source, ALenum parameter) {
    ALint value = 0;
    alGetSourcei(source, parameter, &value);
    Check();
    return value;
}

/// Deletes as many buffers from the front of a source's queue as `counter` says.
void DeleteQueued(ALuint source, ALenum counter) {
    // The count is read once, as each pass lowers it: with 3 processed buffers, three passes each
    // take the front one. Unqueueing precedes deletion because OpenAL refuses to delete a buffer
    // that a source still holds.
    for (int count = SourceInteger(source, counter); count > 0; count--) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        Check();
        DeleteBuffer(buffer);
    }
}

// Touches only a streaming source, whose queued buffers have no other owner; one set through
// SetBuffer still belongs to its Buffer. Stopping first marks the whole queue as processed, and
// only processed buffers can be unqueued.
void RemoveAllQueuedBuffers(ALuint source) {
    if (SourceInteger(source, AL_SOURCE_TYPE) == AL_STREAMING) {
        alSourceStop(source);
        Check();
        DeleteQueued(source, AL_BUFFERS_QUEUED);
    }
}

// Pairs float parameters with the preset fields that feed them. The high-frequency decay limit is
// an integer in OpenAL, so ApplyReverbPreset sets it apart from this table.
constexpr std::pair<ALenum, float ReverbEffectPreset::*> REVERB_PARAMETERS[] = {
    {AL_EAXREVERB_DENSITY, &ReverbEffectPreset::flDensity},
    {AL_EAXREVERB_DIFFUSION, &ReverbEffectPreset::flDiffusion},
    {AL_EAXREVERB_GAIN, &ReverbEffectPreset::flGain},
    {AL_EAXREVERB_GAINHF, &ReverbEffectPreset::flGainHF},
    {AL_EAXREVERB_GAINLF, &ReverbEffectPreset::flGainLF},
    {AL_EAXREVERB_DECAY_TIME, &ReverbEffectPreset::flDecayTime},
    {AL_EAXREVERB_DECAY_HFRATIO, &ReverbEffectPreset::flDecayHFRatio},
    {AL_EAXREVERB_DECAY_LFRATIO, &ReverbEffectPreset::flDecayLFRatio},
    {AL_EAXREVERB_REFLECTIONS_GAIN, &ReverbEffectPreset::flReflectionsGain},
    {AL_EAXREVERB_REFLECTIONS_DELAY, &ReverbEffectPreset::flReflectionsDelay},
    {AL_EAXREVERB_LATE_REVERB_GAIN, &ReverbEffectPreset::flLateReverbGain},
    {AL_EAXREVERB_LATE_REVERB_DELAY, &ReverbEffectPreset::flLateReverbDelay},
    {AL_EAXREVERB_ECHO_TIME, &ReverbEffectPreset::flEchoTime},
    {AL_EAXREVERB_ECHO_DEPTH, &ReverbEffectPreset::flEchoDepth},
    {AL_EAXREVERB_MODULATION_TIME, &ReverbEffectPreset::flModulationTime},
    {AL_EAXREVERB_MODULATION_DEPTH, &ReverbEffectPreset::flModulationDepth},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, &ReverbEffectPreset::flAirAbsorptionGainHF},
    {AL_EAXREVERB_HFREFERENCE, &ReverbEffectPreset::flHFReference},
    {AL_EAXREVERB_LFREFERENCE, &ReverbEffectPreset::flLFReference},
};

} // namespace

void DeleteBuffer(ALuint name) {
    alDeleteBuffers(1, &name);
    Check();
}

void DeleteSource(ALuint name) {
    // The queue goes first: deleting the source would only detach its buffers, and nobody would
    // hold their names to free them.
    RemoveAllQueuedBuffers(name);
    alDeleteSources(1, &name);
    Check();
}

void DeleteEffect(ALuint name) {
    alDeleteEffects(1, &name);
    Check();
}

// OpenAL refuses to delete a slot that a source still sends to, so such sends must be disconnected
// first.
void DeleteEffectSlot(ALuint name) {
    alDeleteAuxiliaryEffectSlots(1, &name);
    Check();
}

Buffer::Buffer() : Object(Generate(alGenBuffers)) {}

ALenum Buffer::Feed(const AudioData& data) {
    // A depth other than 2 is taken as 8-bit, and a channel count other than 2 as mono. Depth 2
    // with 1 channel gives AL_FORMAT_MONO16.
    bool wide = data.byteDepth == 2;
    ALenum mono = wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    ALenum stereo = wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;

    // An error left by an earlier call is not the upload's: it is reported when every call is checked, and forgotten.
    Check();
    alGetError();
    alBufferData(Name(), data.numberOfChannels == 2 ? stereo : mono, data.rawSamples.data(),
                 static_cast<ALsizei>(data.rawSamples.size()), data.sampleRate);
    return ClearALError();
}

Effect::Effect() : Object(Generate(alGenEffects)) {}

void Effect::ApplyReverbPreset(const ReverbEffectPreset& preset) {
    // The type comes first, because setting it resets the parameters to defaults and decides which
    // ones are accepted.
    alEffecti(Name(), AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    Check();
    for (auto [parameter, member] : REVERB_PARAMETERS) {
        alEffectf(Name(), parameter, preset.*member);
        Check();
    }
    alEffecti(Name(), AL_EAXREVERB_DECAY_HFLIMIT, preset.iDecayHFLimit != 0);
    Check();
}

EffectSlot::EffectSlot() : Object(Generate(alGenAuxiliaryEffectSlots)) {}

void EffectSlot::SetEffect(const Effect& effect) {
    alAuxiliaryEffectSloti(Name(), AL_EFFECTSLOT_EFFECT, effect.Name());
    Check();
}

void EffectSlot::SetGain(float gain) {
    alAuxiliaryEffectSlotf(Name(), AL_EFFECTSLOT_GAIN, gain);
    Check();
}

Source::Source() : Object(Generate(alGenSources)) {}

void Source::Play() {
    alSourcePlay(Name());
    Check();
}

void Source::Stop() {
    alSourceStop(Name());
    Check();
}

// False for a source that has not played yet, whose state is initial rather than stopped, and for
// a paused one.
bool Source::IsStopped() const {
    return SourceInteger(Name(), AL_SOURCE_STATE) == AL_STOPPED;
}

// The caller keeps the buffer, and must keep it alive while the source holds it.
void Source::SetBuffer(const Buffer& buffer) {
    alSourcei(Name(), AL_BUFFER, buffer.Name());
    Check();
}

void Source::ResetBuffer() {
    // Also stops a source with a single buffer, which RemoveAllQueuedBuffers leaves alone; OpenAL
    // rejects a change of buffer during playback.
    Stop();
    RemoveAllQueuedBuffers(Name());
    alSourcei(Name(), AL_BUFFER, 0);
    Check();
}

void Source::QueueBuffer(Buffer buffer) {
    // Ownership passes to the queue here, so the parameter's destructor finds 0 and deletes
    // nothing.
    ALuint name = buffer.Release();
    alSourceQueueBuffers(Name(), 1, &name);
    Check();
}

void Source::DeleteProcessedBuffers() {
    DeleteQueued(Name(), AL_BUFFERS_PROCESSED);
}

// Played buffers count too, until DeleteProcessedBuffers removes them.
int Source::GetNumQueuedBuffers() const {
    return SourceInteger(Name(), AL_BUFFERS_QUEUED);
}

void Source::SetGain(float gain) {
    alSourcef(Name(), AL_GAIN, gain);
    Check();
}

void Source::SetLooping(bool looping) {
    alSourcei(Name(), AL_LOOPING, looping);
    Check();
}

void Source::SetReferenceDistance(float distance) {
    alSourcef(Name(), AL_REFERENCE_DISTANCE, distance);
    Check();
}

void Source::SetRelative(bool relative) {
    alSourcei(Name(), AL_SOURCE_RELATIVE, relative);
    Check();
}

void Source::SetPosition(Vec3 position) {
    alSourcefv(Name(), AL_POSITION, &position.x);
    Check();
}

void Source::SetVelocity(Vec3 velocity) {
    alSourcefv(Name(), AL_VELOCITY, &velocity.x);
    Check();
}

// A send carries one slot, so a later call with the same index replaces it. Indices start at 0 and
// must stay below the number of sends granted.
void Source::EnableReverb(int send, const EffectSlot& slot) {
    alSource3i(Name(), AL_AUXILIARY_SEND_FILTER, slot.Name(), send, AL_FILTER_NULL);
    Check();
}

void Source::DisableReverb(int send) {
    alSource3i(Name(), AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
    Check();
}

void SetListenerGain(float gain) {
    alListenerf(AL_GAIN, gain);
    Check();
}

void SetListenerPosition(Vec3 position) {
    alListenerfv(AL_POSITION, &position.x);
    Check();
}

void SetListenerVelocity(Vec3 velocity) {
    alListenerfv(AL_VELOCITY, &velocity.x);
    Check();
}

void SetListenerOrientation(Vec3 forward, Vec3 up) {
    // OpenAL wants both vectors in one array: forward (1, 0, 0) and up (0, 0, 1) become 1, 0, 0,
    // 0, 0, 1.
    float orientation[] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    Check();
}

void SetDistanceModel(ALenum model) {
    alDistanceModel(model);
    Check();
}

void SetSpeedOfSound(float speed) {
    alSpeedOfSound(speed);
    Check();
}

void SetDopplerExaggerationFactor(float factor) {
    alDopplerFactor(factor);
    Check();
}

} // namespace Audio::AL
