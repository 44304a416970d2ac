#include "engine/audio/sounds.h"

#include <algorithm>

namespace Audio {
namespace {

/// Up to this distance a sound has its full level.
constexpr float REFERENCE_DISTANCE = 120;

/// How far a gain moves in one frame.
constexpr float GAIN_STEP = 0.02f;

void Attach(AL::Source& source, const Sample* sample) {
    if (sample && sample->buffer)
        source.SetBuffer(*sample->buffer);
}

} // namespace

float Sound::TargetGain() const {
    return SoundGain() * VolumeToGain(volumeModifier_.Get());
}

void Sound::Start(AL::Source& source, EmitterPtr emitter, const Reverb& reverb) {
    source_ = &source;
    emitter_ = std::move(emitter);
    currentGain_ = TargetGain();

    source.ResetBuffer();
    source.SetLooping(false);
    SetupSource(source);
    source.SetReferenceDistance(REFERENCE_DISTANCE);
    emitter_->Place(source, reverb);
    source.SetGain(currentGain_);
    source.Play();
}

void Sound::Stop() {
    if (Playing())
        std::exchange(source_, nullptr)->Stop();
    emitter_.reset();
}

void Sound::Update(const Reverb& reverb) {
    currentGain_ = std::clamp(TargetGain(), currentGain_ - GAIN_STEP, currentGain_ + GAIN_STEP);
    source_->SetGain(currentGain_);
    if (InternalUpdate(*source_))
        emitter_->Place(*source_, reverb);
    else
        Stop();
}

void OneShotSound::SetupSource(AL::Source& source) {
    Attach(source, &sample_);
}

void LoopingSound::SetupSource(AL::Source& source) {
    source.SetLooping(!leadingSample_);
    Attach(source, leadingSample_ ? leadingSample_ : loopingSample_);
}

bool LoopingSound::InternalUpdate(AL::Source& source) {
    if (fadingOut_)
        return currentGain_ > 0;

    // The lead-in has ended, or the sample was still waiting for the end of a registration.
    if (source.IsStopped()) {
        leadingSample_ = nullptr;
        SetupSource(source);
        source.Play();
    }
    return true;
}

void StreamingSound::AppendBuffer(const AudioData& data) {
    AL::Buffer buffer;
    if (!Playing() || buffer.Feed(data) != AL_NO_ERROR)
        return;

    // A source that has run dry would start again from the front of its queue.
    source_->DeleteProcessedBuffers();
    source_->QueueBuffer(std::move(buffer));
    if (source_->IsStopped())
        source_->Play();
}

bool StreamingSound::InternalUpdate(AL::Source& source) {
    source.DeleteProcessedBuffers();
    return source.GetNumQueuedBuffers() > 0;
}

void SourcePool::AddSound(EmitterPtr emitter, std::shared_ptr<Sound> sound) {
    auto free = std::find_if(sources_.begin(), sources_.end(), [](const auto& record) { return !record.Active(); });
    sourceRecord_t& record = free != sources_.end() ? *free : sources_.front();
    if (record.usingSound)
        record.usingSound->Stop();
    record.usingSound = std::move(sound);
    record.usingSound->Start(record.source, std::move(emitter), reverb_);
}

void SourcePool::Update() {
    for (sourceRecord_t& record : sources_) {
        if (record.Active())
            record.usingSound->Update(reverb_);
        // Its owner may still hold it, but the source is free.
        if (record.usingSound && !record.usingSound->Playing())
            record.usingSound.reset();
    }
}

void SourcePool::StopAll() {
    for (sourceRecord_t& record : sources_) {
        if (record.usingSound)
            record.usingSound->Stop();
    }
}

} // namespace Audio
