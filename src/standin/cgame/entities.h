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
    void PlaySounds(const Moment& before, const Moment& now);

private:
    int BrushModel(int index);
    /// Where an entity's sounds come from.
    Vec3 SoundPlace(const entityState_t& entity);
    void PlayEvent(int entity, int sound) const;

    int glow_;
    int player_; ///< What the other players look like.
    /// By Game::Sound.
    std::map<int, int> samples_;
    std::map<int, int> brushModels_;
    /// By model index.
    std::map<int, Vec3> brushMiddles_;
};

} // namespace CGame
