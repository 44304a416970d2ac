#pragma once

#include <utility>

#include <AL/al.h>
#include <AL/efx-presets.h>

#include "common/math.h"
#include "engine/audio/readers.h"

// Owners of OpenAL's objects, which need a current context. With "audio.al.checkAllCalls" on, every call reports its
// own error; nothing throws.
namespace Audio::AL {

/// Owns one name; 0 is none.
template <void Delete(ALuint)>
class Object {
public:
    Object(Object&& other) noexcept : name_(other.Release()) {}
    Object& operator=(Object&& other) noexcept {
        std::swap(name_, other.name_);
        return *this;
    }
    ~Object() {
        if (name_ != 0)
            Delete(name_);
    }

    ALuint Name() const { return name_; }
    ALuint Release() { return std::exchange(name_, 0); }

protected:
    explicit Object(ALuint name) : name_(name) {}

private:
    ALuint name_;
};

void DeleteBuffer(ALuint name);
void DeleteSource(ALuint name);
void DeleteEffect(ALuint name);
void DeleteEffectSlot(ALuint name);

class Buffer : public Object<DeleteBuffer> {
public:
    Buffer();

    /// Uploads mono or stereo samples, and returns the upload's error code.
    ALenum Feed(const AudioData& data);
};

using ReverbEffectPreset = EFXEAXREVERBPROPERTIES;

class Effect : public Object<DeleteEffect> {
public:
    Effect();

    /// Makes it a reverb. Its panning and its room roll-off keep their defaults.
    void ApplyReverbPreset(const ReverbEffectPreset& preset);
};

class EffectSlot : public Object<DeleteEffectSlot> {
public:
    EffectSlot();

    /// Copies the effect's parameters.
    void SetEffect(const Effect& effect);
    void SetGain(float gain);
};

class Source : public Object<DeleteSource> {
public:
    Source();

    void Play();
    void Stop();
    bool IsStopped() const;

    void SetBuffer(const Buffer& buffer);

    /// Stops it and leaves it without any buffer. Queued ones are deleted.
    void ResetBuffer();

    void QueueBuffer(Buffer buffer);
    void DeleteProcessedBuffers();
    int GetNumQueuedBuffers() const;

    void SetGain(float gain);
    void SetLooping(bool looping);
    void SetReferenceDistance(float distance);

    /// Whether its position is taken from the listener's.
    void SetRelative(bool relative);
    void SetPosition(Vec3 position);
    void SetVelocity(Vec3 velocity);

    void EnableReverb(int send, const EffectSlot& slot);
    void DisableReverb(int send);
};

void SetListenerGain(float gain);
void SetListenerPosition(Vec3 position);
void SetListenerVelocity(Vec3 velocity);
void SetListenerOrientation(Vec3 forward, Vec3 up);
void SetDistanceModel(ALenum model);
void SetSpeedOfSound(float speed);
void SetDopplerExaggerationFactor(float factor);

} // namespace Audio::AL
