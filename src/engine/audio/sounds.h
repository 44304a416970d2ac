#pragma once

#include "engine/audio/emitters.h"
#include "engine/audio/samples.h"
#include "engine/audio/settings.h"

namespace Audio {

/// One playback. It plays from when the pool gives it a source until it stops or loses that.
class Sound {
public:
    virtual ~Sound() = default;

    bool Playing() const { return source_ != nullptr; }

    void Start(AL::Source& source, EmitterPtr emitter, const Reverb& reverb);
    void Stop();

    /// One frame of a sound that is playing: a step of its gain towards the volume, then its own progress.
    void Update(const Reverb& reverb);

protected:
    explicit Sound(const UnitCvar& volumeModifier) : volumeModifier_(volumeModifier) {}

    /// Gives a source that has no buffer what it is to play first.
    virtual void SetupSource(AL::Source&) {}

    /// Returns false when the sound has ended.
    virtual bool InternalUpdate(AL::Source& source) = 0;

    /// Multiplies the curve of the volume.
    virtual float SoundGain() const { return volumeModifier_.Get(); }

    AL::Source* source_ = nullptr;
    float currentGain_ = 0;

private:
    float TargetGain() const;

    const UnitCvar& volumeModifier_;
    EmitterPtr emitter_;
};

class OneShotSound final : public Sound {
public:
    explicit OneShotSound(const Sample& sample) : Sound(effectsVolume), sample_(sample) {}

private:
    void SetupSource(AL::Source& source) override;
    bool InternalUpdate(AL::Source& source) override { return !source.IsStopped(); }

    const Sample& sample_;
};

class LoopingSound final : public Sound {
public:
    /// Plays `leading` once and then repeats `looping`, or else `leading`. Either may be null.
    LoopingSound(const UnitCvar& volume, const Sample* looping, const Sample* leading)
        : Sound(volume), loopingSample_(looping ? looping : leading), leadingSample_(leading) {}

    /// It stops once it is silent.
    void FadeOut() { fadingOut_ = true; }

private:
    void SetupSource(AL::Source& source) override;
    bool InternalUpdate(AL::Source& source) override;
    float SoundGain() const override { return fadingOut_ ? 0 : Sound::SoundGain(); }

    const Sample* loopingSample_;
    const Sample* leadingSample_;
    bool fadingOut_ = false;
};

/// Plays what it is fed, and ends when it runs dry.
class StreamingSound final : public Sound {
public:
    StreamingSound() : Sound(effectsVolume) {}

    void AppendBuffer(const AudioData& data);

private:
    bool InternalUpdate(AL::Source& source) override;
    float SoundGain() const override { return 1; }
};

/// The sources on which sounds play.
class SourcePool {
public:
    explicit SourcePool(const Reverb& reverb) : reverb_(reverb) {}
    ~SourcePool() { StopAll(); }

    /// When every source is busy, the sound on the first one is cut off.
    void AddSound(EmitterPtr emitter, std::shared_ptr<Sound> sound);

    void Update();
    void StopAll();

private:
    struct sourceRecord_t {
        bool Active() const { return usingSound && usingSound->Playing(); }

        AL::Source source;
        std::shared_ptr<Sound> usingSound;
    };

    const Reverb& reverb_;
    std::array<sourceRecord_t, 128> sources_;
};

} // namespace Audio
