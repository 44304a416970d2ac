/*
 * Finds sound files in the paks, decodes them and keeps the results as OpenAL buffers under names
 * and numeric handles. A new name is loaded at once or, during a registration, only given its
 * handle and loaded by EndRegistration. Loading goes from FindSoundFile through Decode to the
 * buffer, and the memory is charged to whoever registered the sample. The first sample of a
 * manager is the error sound, which RegisterSample returns when loading at once fails.
 */
#include "engine/audio/samples.h"

#include "common/errors.h"
#include "engine/audio/readers.h"
#include "engine/audio/settings.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"

namespace Audio {
namespace {

constexpr std::string_view ERROR_SAMPLE_NAME = "sound/null";

// It outlives the managers, so a handle from an earlier run falls below the firstHandle_ of the
// next and is refused.
int nextHandle = 0;

struct SoundFile {
    std::string path;
    const SoundLoader* loader;
};

/// Of the files that have this name and a reader's extension, the one in the earliest pak.
std::optional<SoundFile> FindSoundLoader(std::string_view baseName) {
    std::optional<SoundFile> best;
    const FS::LoadedPakInfo* bestPak = nullptr;
    for (const SoundLoader& loader : soundLoaders) {
        std::string path = std::string(baseName).append(loader.extension);
        const FS::LoadedPakInfo* pak = FS::PakPath::LocateFile(path);
        // The strict comparison lets the earlier loader win when one pak has the sound in two
        // formats.
        if (pak && (!bestPak || pak < bestPak)) {
            bestPak = pak;
            best = {path, &loader};
        }
    }
    return best;
}

/// The file of exactly this name, or else one that has another extension.
std::optional<SoundFile> FindSoundFile(const std::string& name) {
    for (const SoundLoader& loader : soundLoaders) {
        if (FS::Path::Extension(name) == loader.extension && FS::PakPath::FileExists(name))
            return SoundFile{name, &loader};
    }

    std::string baseName = FS::Path::StripExtension(name);
    // The whole name comes first, for one whose last dot is part of it: "sound/a.b" is tried with
    // each extension added before "sound/a" is.
    for (const std::string& candidate : {name, baseName}) {
        if (std::optional<SoundFile> file = FindSoundLoader(candidate))
            return file;
    }
    if (FS::PakPath::FileExists(baseName))
        audioLogs.Warn("No codec available for opening %s.", baseName);
    else
        audioLogs.Notice("Sound file '%s' not found.", baseName);
    return std::nullopt;
}

/// The samples, and in `held` the share of `reader` that they take while they are kept. Says why when it fails.
std::optional<AudioData> Decode(const SoundFile& file, FS::Owner reader, FS::HeldMemory& held) {
    std::error_code error;
    const FS::PakPath::HeldFile content = FS::PakPath::ReadHeldFile(file.path, reader, error);
    if (error) {
        audioLogs.Warn("Failed to open %s: %s", file.path, error.message());
        return std::nullopt;
    }
    // The file is held while it is decoded, so the samples get what is left beside it.
    SoundResult data = file.loader->load(AsBytes(content.data), file.path, FS::LeftOf(reader));
    if (!data) {
        if (data.Error().passesBound)
            FS::PakPath::WarnOfHoldingTooMuch(file.path, reader);
        else
            audioLogs.Warn(data.Error().message);
        return std::nullopt;
    }
    if (data->numberOfChannels > 2) {
        audioLogs.Warn("%s has an unsupported number of channels.", file.path);
        return std::nullopt;
    }
    std::optional<FS::HeldMemory> samples = FS::PakPath::HoldMadeOf(file.path, reader, data->rawSamples.size());
    if (!samples)
        return std::nullopt;
    held = std::move(*samples);
    return std::move(*data);
}

} // namespace

bool Sample::Load() {
    audioLogs.Debug("Loading Sample '%s'", name);
    std::optional<SoundFile> file = FindSoundFile(name);
    std::optional<AudioData> data = file ? Decode(*file, reader, held) : AudioData{};
    if (!data || data->rawSamples.empty()) {
        audioLogs.Debug("Couldn't load sound %s, it's empty!", name);
        held = {};
        return false;
    }
    // A buffer that OpenAL didn't accept is removed again, because having a buffer is what counts
    // as loaded.
    if (buffer.emplace().Feed(*data) != AL_NO_ERROR)
        buffer.reset();
    if (!buffer)
        held = {};
    return buffer.has_value();
}

SampleManager::SampleManager() : firstHandle_(nextHandle) {
    if (!Add(ERROR_SAMPLE_NAME))
        Sys::Error("Couldn't load the default resource for %s\n", "Audio::Sample");
}

SampleManager::~SampleManager() {
    for (const Sample& sample : samples_)
        audioLogs.Debug("Deleting Sample '%s'", sample.name);
}

const Sample* SampleManager::Add(std::string_view name) {
    Sample sample{std::string(name), FS::Reader()};
    if (!inRegistration_ && !sample.Load())
        return nullptr;
    // Handles follow the order in samples_: if firstHandle_ is 40, handle 42 is samples_[2]. A
    // failed load returns before a number is used, which keeps out gaps.
    sample.handle = nextHandle++;
    // A deque doesn't move its elements when it grows at the end, so pointers and references to
    // samples stay good.
    return byName_[std::string(name)] = &samples_.emplace_back(std::move(sample));
}

const Sample& SampleManager::RegisterSample(std::string_view name) {
    auto known = byName_.find(name);
    const Sample* sample = known != byName_.end() ? known->second : Add(name);
    return sample ? *sample : samples_.front();
}

const Sample* SampleManager::FromHandle(int handle) const {
    return handle >= firstHandle_ && handle < nextHandle ? &samples_[handle - firstHandle_] : nullptr;
}

void SampleManager::EndRegistration() {
    // Only the name is dropped. The sample stays in samples_, because its handle has been given
    // out and later handles count on its place.
    std::erase_if(byName_, [](const auto& entry) { return !entry.second->buffer && !entry.second->Load(); });
    inRegistration_ = false;
}

} // namespace Audio
