#pragma once

#include "engine/audio/al_device.h"
#include "engine/audio/sounds.h"

namespace Audio {

struct entityLoop_t {
    std::shared_ptr<LoopingSound> sound;
    /// The sample that is playing, and the one last asked for.
    const Sample* oldSfx;
    const Sample* newSfx;
    bool addedThisFrame;
};

/// Everything that exists while audio runs. Each member is destroyed before those that it uses.
struct System {
    /// The context must be current.
    System(AL::Device openDevice, AL::Context currentContext);

    AL::Device device;
    AL::Context context;
    SampleManager samples;
    Reverb reverb;
    SourcePool pool;

    std::shared_ptr<LoopingSound> music;
    /// By entity number.
    std::map<int, entityLoop_t> entityLoops;

    /// The capture test runs on even if no microphone opened.
    bool doingCaptureTest = false;
    std::optional<AL::CaptureDevice> capture;
    std::shared_ptr<StreamingSound> captureStream;
};

/// Empty while audio is not running.
extern std::optional<System> running;

/// Plays back what the microphone hears, until the second is called.
void StartCaptureTest();
void StopCaptureTest();

/// The parts of Update that have files of their own.
void UpdateCaptureTest();
void UpdateEntityLoops();

} // namespace Audio
