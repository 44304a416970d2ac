#pragma once

#include "support/audio/mix.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace Testing {

/// The mix that OpenAL writes to a file in place of a sound card, in real time: 16-bit stereo at
/// Content::Sound::RATE, without dither, limiter or virtual surround, so that a tone keeps its level and its side.
class Recording {
public:
    static constexpr size_t BYTES_PER_SECOND = Content::Sound::RATE * 4;

    /// OpenAL's settings go into `dir`, and so does the file.
    explicit Recording(const TempDir& dir);

    /// The folder of every recording that this process makes itself: OpenAL reads its settings once in a process, so
    /// every device that it opens writes where the first one did.
    static const TempDir& ProcessDir();

    /// For an engine of its own.
    EnvironmentChanges Environment() const;
    /// For this process, before the device opens.
    void UseHere() const;

    /// The bytes of whole frames written so far, the header included; 0 before the file exists.
    size_t Size() const;
    /// `seconds` of the mix from a size that Size gave.
    Mix From(size_t start, float seconds) const;

private:
    const TempDir& dir_;
    std::string config_;
};

} // namespace Testing
