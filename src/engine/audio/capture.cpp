/*
 * Plays the microphone back at the listener as a test, moving what was captured into a streaming
 * sound at each update.
 */
#include "engine/audio/system.h"

namespace Audio {
namespace {

constexpr int CAPTURE_RATE = 16000;

} // namespace

void StartCaptureTest() {
    if (!running || running->doingCaptureTest)
        return;
    audioLogs.Notice("Starting the sound capture test");
    audioLogs.Notice("Started the OpenAL capture with rate %i", CAPTURE_RATE);
    running->capture = AL::CaptureDevice::GetDefaultDevice(CAPTURE_RATE);
    running->doingCaptureTest = true;
}

void StopCaptureTest() {
    if (!running || !running->doingCaptureTest)
        return;
    audioLogs.Notice("Stopping the sound capture test");
    if (running->capture)
        audioLogs.Notice("Stopped the OpenAL capture");
    running->capture.reset();
    running->doingCaptureTest = false;
}

// Needs `running` to be set. Without a microphone the test still counts as on, but `heard` stays
// empty and nothing plays.
void UpdateCaptureTest() {
    AudioData heard = running->capture ? running->capture->Capture() : AudioData{};
    if (heard.rawSamples.empty())
        return;

    std::shared_ptr<StreamingSound>& stream = running->captureStream;
    // A stream that no longer plays is replaced, and the new one has to be given to the pool.
    if (!stream || !stream->Playing()) {
        stream = std::make_shared<StreamingSound>();
        running->pool.AddSound(GetLocalEmitter(), stream);
    }
    stream->AppendBuffer(heard);
}

} // namespace Audio
