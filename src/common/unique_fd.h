/*
 * Closes a descriptor when its owner is destroyed or reset; moving hands it on, so the source then
 * closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

/// Owns a file descriptor; -1 is none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Release runs first, so a self-move finds -1 to close and gets its own descriptor back.
        Reset(other.Release());
        return *this;
    }
    ~UniqueFd() { Reset(); }

    explicit operator bool() const { return fd_ >= 0; }
    int Get() const { return fd_; }

    /// Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }

    void Reset(int fd = -1) {
        if (int old = std::exchange(fd_, fd); old >= 0)
            close(old);
    }

private:
    int fd_ = -1;
};
