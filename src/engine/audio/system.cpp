/*
 * Opens the OpenAL device and context, holds the state of the audio system in `running`, and
 * advances it once a frame. Init fills `running` and changes nothing if audio already runs; after
 * a failure it stays empty and Update returns at once. Between two updates the game's requests
 * start sounds and mark entity loops, which Update then carries on, fades or replaces. Shutdown
 * ends the capture test before it destroys the rest.
 */
#include "engine/audio/system.h"

#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"

namespace Audio {

std::optional<System> running;

namespace {

/// In world units per second.
constexpr float SPEED_OF_SOUND = 8940.1035f;

Cvar::Cvar<bool> muteWhenMinimized("audio.muteWhenMinimized", "should the game be muted when minimized", Cvar::NONE,
                                   false);
Cvar::Cvar<bool> muteWhenUnfocused("audio.muteWhenUnfocused", "should the game be muted when not focused", Cvar::NONE,
                                   false);
Cvar::Cvar<std::string> deviceName("audio.al.device", "the OpenAL device to use", Cvar::ARCHIVE, "");
Cvar::Cvar<std::string> availableDevices("audio.al.availableDevices", "the available OpenAL devices", Cvar::READ_ONLY,
                                         "");
Cvar::Cvar<std::string> availableCaptureDevices("audio.al.availableCaptureDevices",
                                                "the available capture OpenAL devices", Cvar::READ_ONLY, "");
UnitCvar dopplerExaggeration("audio.dopplerExaggeration", "controls the pitch change of the doppler effect",
                             Cvar::ARCHIVE, 0.4f, 0, 1);

std::optional<AL::Device> OpenDevice() {
    Cvar::Latch(deviceName);
    if (!deviceName.Get().empty()) {
        if (std::optional<AL::Device> device = AL::Device::FromName(deviceName.Get()))
            return device;
        Log::Warn("Could not open OpenAL device '%s', trying the default device.", deviceName.Get());
    }
    return AL::Device::GetDefaultDevice();
}

void PublishDevices(const Cvar::CvarProxy& cvar, const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names)
        lines += name + '\n';
    Cvar::SetValueForce(cvar.Name(), lines);
}

void UpdateListenerGain() {
    bool muted =
        (muteWhenMinimized.Get() && com_minimized->intValue) || (muteWhenUnfocused.Get() && com_unfocused->intValue);
    // At the default volume of 0.8 the gain is about 0.55: 10^((0.64 - 0.187) / 3) - 0.866.
    AL::SetListenerGain(muted ? 0 : VolumeToGain(masterVolume.Get()));
}

} // namespace

// The sends are read from the member, as the parameter has been moved from by then. The pool keeps
// a reference to `reverb`, so a System must stay where it was built.
System::System(AL::Device openDevice, AL::Context currentContext)
    : device(std::move(openDevice)), context(std::move(currentContext)), reverb(device.AuxiliarySends()), pool(reverb) {
    AL::SetDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    AL::SetSpeedOfSound(SPEED_OF_SOUND);
}

bool Init() {
    if (running)
        return true;

    std::optional<AL::Device> device = OpenDevice();
    if (!device) {
        Log::Warn("Could not open an OpenAL device.");
        return false;
    }
    std::optional<AL::Context> context = AL::Context::GetDefaultContext(*device, Reverb::SLOTS);
    if (!context) {
        Log::Warn("Could not create an OpenAL context.");
        return false;
    }
    // The constructor of System already makes OpenAL objects, among them the buffer of the error
    // sound, and these need a current context.
    context->MakeCurrent();

    PublishDevices(availableDevices, AL::Device::ListByName());
    PublishDevices(availableCaptureDevices, AL::CaptureDevice::ListByName());
    audioLogs.Notice(Str::Trim(AL::GetSystemInfo(*device, nullptr)));

    running.emplace(std::move(*device), std::move(*context));
    UpdateListenerGain();
    return true;
}

void Shutdown() {
    StopCaptureTest();
    running.reset();
}

void Update() {
    if (!running)
        return;

    // Loops go before the pool, so that a fade that begins here takes its first step in this same
    // frame.
    UpdateEntityLoops();
    UpdateListenerGain();
    UpdateCaptureTest();
    running->reverb.Update();
    AL::SetDopplerExaggerationFactor(dopplerExaggeration.Get());
    running->pool.Update();

    // A loop that has lost its source starts afresh when it is next added.
    std::erase_if(running->entityLoops, [](const auto& entry) { return !entry.second.sound->Playing(); });
    // Clearing comes last, so that only what the game adds from now on counts: a loop not added
    // again by the next Update fades out.
    ClearAllLoopingSounds();
}

} // namespace Audio
