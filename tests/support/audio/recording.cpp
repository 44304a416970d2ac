/*
 * Makes OpenAL write its mix to a wave file, through a settings file named in the environment, and
 * cuts pieces of that file into a Mix.
 */
#include "support/audio/recording.h"

#include <filesystem>

#include "common/text.h"

namespace Testing {
namespace {

constexpr std::string_view CONFIG =
    "[general]\ndrivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=48000\nstereo-encoding=panpot\n"
    "hrtf=false\ndither=false\noutput-limiter=false\nperiod_size=256\n[wave]\nfile=%s\n";

} // namespace

// Only a reference to dir is kept, so the folder must outlive the recording.
Recording::Recording(const TempDir& dir)
    : dir_(dir), config_(dir.Write("openal.conf", Str::Format(CONFIG, dir.Path("mix.wav")))) {}

const TempDir& Recording::ProcessDir() {
    static const TempDir dir;
    return dir;
}

EnvironmentChanges Recording::Environment() const {
    // ALSOFT_DRIVERS would override the drivers line of the settings, so it is removed.
    return {{"ALSOFT_CONF", config_}, {"ALSOFT_DRIVERS", std::nullopt}};
}

void Recording::UseHere() const {
    setenv("ALSOFT_CONF", config_.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
}

size_t Recording::Size() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(dir_.Path("mix.wav"), error);
    // A frame is two samples of 2 bytes: a file caught at 1027 bytes counts as 1024.
    return error ? 0 : size / 4 * 4;
}

Mix Recording::From(size_t start, float seconds) const {
    const std::string file = dir_.Read("mix.wav");
    // Cut to whole frames too. Where the file ends sooner, substr gives what there is; a start
    // beyond its end throws std::out_of_range.
    const size_t length = static_cast<size_t>(seconds * BYTES_PER_SECOND) / 4 * 4;
    return Mix(AsBytes(std::string_view(file).substr(start, length)));
}

} // namespace Testing
