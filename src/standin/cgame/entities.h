#pragma once

#include <map>

#include "standin/cgame/snapshots.h"

namespace CGame {

/// How the game's entities look and sound.
class Entities {
public:
    /// Registers their materials and sounds.
    Entities();

    void AddToScene(const Moment& now);

    /// Keeps their loops going, and plays the events that have happened since `before`.
    void PlaySounds(const Moment& before, const Moment& now) const;

private:
    int BrushModel(int index);
    void PlayEvent(int entity, int sound) const;

    int glow_;
    int player_; ///< What the other players look like.
    /// By Game::Sound.
    std::map<int, int> samples_;
    std::map<int, int> brushModels_;
};

} // namespace CGame
