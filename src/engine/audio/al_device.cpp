/*
 * Wraps OpenAL devices, contexts and microphone capture in owning types whose factories return
 * nothing on failure. A Device is opened first, a Context is created on it and made current, and a
 * CaptureDevice works independently of both.
 */
#include "engine/audio/al_device.h"

#include <algorithm>

#include <AL/al.h>
#include <AL/efx.h>

namespace Audio::AL {
namespace {

/// Splits a list whose names each end in a zero, and which ends with an empty one.
std::vector<std::string> ListDevices(ALCenum list) {
    std::vector<std::string> names;
    // For "A", zero, "BC", zero, zero, the pointer moves on by 2, then by 3, and stops at the
    // empty name. A null list gives no names.
    for (const char* name = alcGetString(nullptr, list); name && *name; name += names.back().size() + 1)
        names.emplace_back(name);
    return names;
}

int DeviceInteger(ALCdevice* device, ALCenum parameter) {
    // Stays zero if the query writes nothing.
    ALCint value = 0;
    alcGetIntegerv(device, parameter, 1, &value);
    return value;
}

} // namespace

// A null name asks OpenAL for its default device.
std::optional<Device> Device::Open(const char* name) {
    ALCdevice* handle = alcOpenDevice(name);
    return handle ? std::optional(Device(handle)) : std::nullopt;
}

std::optional<Device> Device::FromName(const std::string& name) {
    return Open(name.c_str());
}

std::optional<Device> Device::GetDefaultDevice() {
    return Open(nullptr);
}

std::vector<std::string> Device::ListByName() {
    return ListDevices(ALC_ALL_DEVICES_SPECIFIER);
}

int Device::AuxiliarySends() const {
    return DeviceInteger(Handle(), ALC_MAX_AUXILIARY_SENDS);
}

std::optional<Context> Context::GetDefaultContext(const Device& device, int sends) {
    // Pairs of name and value, ended by a zero. The number of sends is a request, which the device
    // may not meet in full.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, sends, 0};
    ALCcontext* handle = alcCreateContext(device.Handle(), attributes);
    return handle ? std::optional(Context(handle)) : std::nullopt;
}

void Context::MakeCurrent() {
    alcMakeContextCurrent(handle_.get());
}

void Context::Destroy(ALCcontext* handle) {
    // A context must not be current while it is destroyed. This detaches whichever one is current.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(handle);
}

std::optional<CaptureDevice> CaptureDevice::GetDefaultDevice(int rate) {
    const char* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
    // The size of the capture buffer in samples: 2000 at a rate of 16000. Capture has to be called
    // more often than eight times a second to keep up.
    int eighthOfASecond = rate / 8;
    ALCdevice* handle = alcCaptureOpenDevice(name, rate, AL_FORMAT_MONO16, eighthOfASecond);
    if (!handle)
        return std::nullopt;
    // Recording runs from here on, so samples gather before the first call to Capture.
    alcCaptureStart(handle);
    return CaptureDevice(handle, rate);
}

std::vector<std::string> CaptureDevice::ListByName() {
    return ListDevices(ALC_CAPTURE_DEVICE_SPECIFIER);
}

// Takes what has gathered without waiting; the result has no samples if there are none.
AudioData CaptureDevice::Capture() {
    // At most one second's worth, as the rate is the number of samples in a second.
    int count = std::min(DeviceInteger(Handle(), ALC_CAPTURE_SAMPLES), rate_);
    AudioData data{rate_, sizeof(int16_t), 1};
    if (count > 0) {
        // The buffer is sized in bytes but the call below counts samples: 500 samples need 1000
        // bytes.
        data.rawSamples.resize(count * sizeof(int16_t));
        alcCaptureSamples(Handle(), data.rawSamples.data(), count);
    }
    return data;
}

void CaptureDevice::Close(ALCdevice* handle) {
    alcCaptureStop(handle);
    alcCaptureCloseDevice(handle);
}

// The alGetString queries need a current context. A null string is shown as empty, and a null
// capture device leaves out its line.
std::string GetSystemInfo(const Device& device, const CaptureDevice* captureDevice) {
    std::string info = "OpenAL System Info:\n";
    auto add = [&](std::string_view label, const char* value) {
        info += Str::Format(" - %s: %s\n", label, value ? value : "");
    };
    auto addList = [&](std::string_view label, const std::vector<std::string>& names) {
        add(label, "");
        for (const std::string& name : names)
            info += "   - " + name + '\n';
    };

    add("Vendor", alGetString(AL_VENDOR));
    add("Version", alGetString(AL_VERSION));
    add("Renderer", alGetString(AL_RENDERER));
    add("AL Extensions", alGetString(AL_EXTENSIONS));
    add("ALC Extensions", alcGetString(device.Handle(), ALC_EXTENSIONS));
    add("Using Device", alcGetString(device.Handle(), ALC_ALL_DEVICES_SPECIFIER));
    if (captureDevice)
        add("Using Capture Device", alcGetString(captureDevice->Handle(), ALC_ALL_DEVICES_SPECIFIER));
    addList("Available Devices", Device::ListByName());
    add("Default Device", alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER));
    addList("Available Capture Devices", CaptureDevice::ListByName());
    add("Default Capture Device", alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER));
    return info;
}

} // namespace Audio::AL
