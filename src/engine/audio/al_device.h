#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <AL/alc.h>

#include "engine/audio/readers.h"

namespace Audio::AL {

class Device {
public:
    static std::optional<Device> FromName(const std::string& name);
    static std::optional<Device> GetDefaultDevice();
    static std::vector<std::string> ListByName();

    ALCdevice* Handle() const { return handle_.get(); }

    /// How many effect slots one source can feed, as the device's context was granted.
    int AuxiliarySends() const;

private:
    static std::optional<Device> Open(const char* name);
    explicit Device(ALCdevice* handle) : handle_(handle, alcCloseDevice) {}

    std::unique_ptr<ALCdevice, decltype(&alcCloseDevice)> handle_;
};

/// It must not outlive its device.
class Context {
public:
    /// Asks for `sends` auxiliary sends for each source; the device may grant fewer.
    static std::optional<Context> GetDefaultContext(const Device& device, int sends);

    void MakeCurrent();

private:
    static void Destroy(ALCcontext* handle);
    explicit Context(ALCcontext* handle) : handle_(handle, Destroy) {}

    std::unique_ptr<ALCcontext, decltype(&Destroy)> handle_;
};

/// A microphone that gives 16-bit mono samples, from its opening until its end.
class CaptureDevice {
public:
    static std::optional<CaptureDevice> GetDefaultDevice(int rate);
    static std::vector<std::string> ListByName();

    ALCdevice* Handle() const { return handle_.get(); }

    /// What has come in since the last call, up to a second of it.
    AudioData Capture();

private:
    static void Close(ALCdevice* handle);
    CaptureDevice(ALCdevice* handle, int rate) : handle_(handle, Close), rate_(rate) {}

    std::unique_ptr<ALCdevice, decltype(&Close)> handle_;
    int rate_;
};

/// Lines about the implementation and its devices. Needs a current context.
std::string GetSystemInfo(const Device& device, const CaptureDevice* captureDevice);

} // namespace Audio::AL
