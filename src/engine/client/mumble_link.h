#pragma once

#include <cstddef>
#include <span>

/// The shared memory in which a voice-chat program that positions voices reads where the player stands and looks.
/// The program makes it; the client only maps it.
class MumbleLink {
public:
    static constexpr size_t SIZE = 10580;

    MumbleLink() = default;
    MumbleLink(const MumbleLink&) = delete;
    MumbleLink& operator=(const MumbleLink&) = delete;
    ~MumbleLink() { Close(); }

    /// Maps the user's link, clears it and writes the game's name. False if there is none to map.
    bool Open();
    void Close();

    bool IsOpen() const { return !data_.empty(); }
    std::span<std::byte> Data() const { return data_; }

private:
    std::span<std::byte> data_;
};

/// Open from the first snapshot of a game until the disconnect.
extern MumbleLink lm;

struct cvar_t;
/// Whether to fill the link: 0 off, 1 on, 2 or more also with a trace on standard error. Latched: a change counts
/// from the next start.
extern cvar_t* const cl_useMumble;
