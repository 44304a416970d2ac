/*
 * Keeps a few reverb effects loaded in OpenAL slots and feeds sources into them. Requests from the
 * game change a slot's preset and ratio, and Update turns the ratios into gains, so a new ratio is
 * not heard before the next Update. A test takes over the gains and the first slot's effect, while
 * requests are only stored; StopTest then applies them.
 */
#include "engine/audio/reverb.h"

#include <algorithm>

#include "engine/audio/reverb_presets.h"
#include "engine/audio/settings.h"

namespace Audio {
namespace {

constexpr float TEST_RATIO = 0.5f;

UnitCvar reverbIntensity("audio.reverbIntensity", "the intensity of the reverb effects", Cvar::ARCHIVE, 1, 0, 1);

} // namespace

void Reverb::ReverbSlot::Load(const AL::ReverbEffectPreset& preset) {
    AL::Effect effect;
    effect.ApplyReverbPreset(preset);
    effectSlot.SetEffect(effect);
}

Reverb::Reverb(int sends) : sends_(std::min(sends, SLOTS)) {
    for (int index = 0; index < SLOTS; index++)
        UpdateReverbSlot(index, "generic", 1);
}

void Reverb::Connect(AL::Source& source) const {
    for (int send = 0; send < sends_; send++)
        source.EnableReverb(send, slots_[send].effectSlot);
}

void Reverb::Disconnect(AL::Source& source) const {
    for (int send = 0; send < sends_; send++)
        source.DisableReverb(send);
}

void Reverb::UpdateReverbSlot(int index, std::string_view presetName, float ratio) {
    ReverbSlot& slot = slots_[index];
    if (test_ != Test::NONE) {
        slot.presetName = presetName;
        slot.requestedRatio = ratio;
        return;
    }

    // The effect and its name stay, so going from a preset to "none" and back only changes the
    // ratio and loads nothing.
    if (presetName == "none") {
        ratio = 0;
    } else if (presetName != slot.presetName) {
        // An unknown preset leaves the slot as it was, with its old effect and ratio.
        const AL::ReverbEffectPreset* preset = AL::GetPresetByName(presetName);
        if (!preset)
            return audioLogs.Warn("Reverb preset '%s' doesn't exist.", presetName);
        slot.Load(*preset);
        slot.presetName = presetName;
    }
    slot.ratio = slot.requestedRatio = ratio;
}

void Reverb::StartTest(const AL::ReverbEffectPreset* preset) {
    test_ = preset ? Test::PRESET : Test::SILENCE;
    if (preset) {
        // The slot's presetName and requestedRatio are left alone, since StopTest restores the
        // slot from them.
        slots_[0].Load(*preset);
        slots_[0].ratio = TEST_RATIO;
    }
}

void Reverb::StopTest() {
    test_ = Test::NONE;
    // Without its name a slot loads its preset anew.
    for (int index = 0; index < SLOTS; index++)
        UpdateReverbSlot(index, std::exchange(slots_[index].presetName, ""), slots_[index].requestedRatio);
}

void Reverb::Update() {
    for (int index = 0; index < SLOTS; index++) {
        // OpenAL refuses a gain above 1, and would keep the old one.
        float gain = Silenced(index) ? 0 : std::clamp(slots_[index].ratio * reverbIntensity.Get(), 0.0f, 1.0f);
        slots_[index].effectSlot.SetGain(gain);
    }
}

} // namespace Audio
