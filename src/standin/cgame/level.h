#pragma once

#include "abi/client_state.h"
#include "standin/cgame/entities.h"
#include "standin/cgame/scene.h"

namespace CGame {

/// The player's stay in one map.
class Level {
public:
    /// Loads the map and its media.
    Level(int lastMessageNumber, const ConfigStrings& configStrings);

    /// Draws and plays the game at a server time. Nothing shows before the first snapshot.
    void Frame(int time, bool demo);

private:
    void RunServerCommand(std::string_view text, int time);
    void DrawHud(int time) const;

    std::string mapName_;
    Snapshots snapshots_;
    Entities entities_;
    std::optional<Moment> shown_;
    std::string message_;
    int messageTime_ = 0;
};

} // namespace CGame
