#pragma once

#include <cstdint>
#include <optional>

// What the files read from paks hold in memory at once, bounded for each owner of reads by "fs_maxHeldSize": a file
// while it is read and worked on, and then what the engine keeps that was made of it (the samples of a sound, the
// pixels of an image, the data of a model) for as long as it keeps that. Main thread only.
namespace FS {

/// Who read a file, and so whose share it takes. The values cross to the gamelogic modules.
enum class Owner : int32_t { ENGINE, CGAME, SGAME };

/// The name of an owner in messages: "engine", "cgame" or "sgame".
const char* OwnerName(Owner owner);

/// Whose share the engine's reads take now: the engine's own, unless it is serving a module's call.
Owner Reader();

/// While it lives, the engine reads for `owner`. A module's host keeps one for the time that it serves a call of the
/// module, so that what the call makes the engine read (the sounds, images and models that it registers) takes the
/// module's share, not the engine's.
class ReadingFor {
public:
    explicit ReadingFor(Owner owner);
    ReadingFor(const ReadingFor&) = delete;
    ReadingFor& operator=(const ReadingFor&) = delete;
    ~ReadingFor();

private:
    Owner previous_;
};

/// A part of an owner's share, taken for one file or for what the engine keeps that was made of one, and given back to
/// that owner when this goes, whoever lets it go. Whoever keeps what it made keeps this beside it. Each owner has a
/// share of its own, so that no module's reads can refuse the engine's.
class HeldMemory {
public:
    HeldMemory() = default;
    HeldMemory(HeldMemory&& other) noexcept;
    HeldMemory& operator=(HeldMemory&& other) noexcept;
    ~HeldMemory();

    /// Null if the owner has less than `bytes` left of its share.
    static std::optional<HeldMemory> Take(Owner owner, uint64_t bytes);

    uint64_t Bytes() const { return bytes_; }

private:
    HeldMemory(Owner owner, uint64_t bytes) : owner_(owner), bytes_(bytes) {}

    Owner owner_ = Owner::ENGINE;
    uint64_t bytes_ = 0;
};

/// What the owner's reads hold now.
uint64_t HeldBy(Owner owner);

/// What is left of the owner's share, for a decoder that is to stop before it makes more of a file than may be kept.
uint64_t LeftOf(Owner owner);

} // namespace FS
