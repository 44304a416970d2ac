#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "engine/audio/al_objects.h"
#include "engine/filesystem/held_memory.h"

namespace Audio {

/// A sound file, decoded whole.
struct Sample {
    std::string name;
    /// Whose share its file and its samples take: who registered it, even if it is loaded at the end of a registration.
    FS::Owner reader = FS::Owner::ENGINE;
    /// Absent until it is loaded, and for good if that fails.
    std::optional<AL::Buffer> buffer;
    /// Of what the engine may hold of files read from paks, the part that its samples take while it is loaded.
    FS::HeldMemory held;
    int handle = -1;

    /// Says why when it fails.
    bool Load();
};

/// The samples of one run of the audio system. The game may use a handle at any time, so none is freed before that
/// ends, and the next run gives out other numbers.
class SampleManager {
public:
    /// It is a fatal error if "sound/null", which stands in for every sample that fails, cannot be loaded.
    SampleManager();
    ~SampleManager();

    /// Loads a new sample at once, or else at the end of the registration that is in progress.
    const Sample& RegisterSample(std::string_view name);

    /// Null for a handle that is not of this run.
    const Sample* FromHandle(int handle) const;

    void BeginRegistration() { inRegistration_ = true; }
    void EndRegistration();

    /// Without those that have failed.
    const std::map<std::string, Sample*, std::less<>>& ByName() const { return byName_; }

private:
    const Sample* Add(std::string_view name);

    const int firstHandle_;
    std::deque<Sample> samples_;
    std::map<std::string, Sample*, std::less<>> byName_;
    bool inRegistration_ = false;
};

} // namespace Audio
