#pragma once

#include <string>
#include <vector>

#include "engine/audio/al_objects.h"

namespace Audio {

/// The reverb slots, which every sound that has a place feeds.
class Reverb {
public:
    static constexpr int SLOTS = 3;

    /// Sources feed only the first `sends` slots.
    explicit Reverb(int sends);

    void Connect(AL::Source& source) const;
    void Disconnect(AL::Source& source) const;

    /// What the game asks for. During a test it is only remembered.
    void UpdateReverbSlot(int index, std::string_view presetName, float ratio);

    /// Overrides the game with one preset on the first slot and silence on the others, or with silence on all of
    /// them, until StopTest.
    void StartTest(const AL::ReverbEffectPreset* preset);
    void StopTest();

    /// Gives the slots their gains for this frame.
    void Update();

private:
    struct ReverbSlot {
        void Load(const AL::ReverbEffectPreset& preset);

        AL::EffectSlot effectSlot;
        std::string presetName;
        float ratio = 1;
        float requestedRatio = 1;
    };

    enum class Test { NONE, SILENCE, PRESET };

    /// What a test leaves audible of a slot: the gains are the test's, the ratios still the game's.
    bool Silenced(int index) const { return test_ == Test::SILENCE || (test_ == Test::PRESET && index > 0); }

    std::array<ReverbSlot, SLOTS> slots_;
    int sends_;
    Test test_ = Test::NONE;
};

} // namespace Audio
