#pragma once

#include <deque>
#include <optional>

#include "abi/refdef.h"
#include "abi/snapshot.h"
#include "standin/game/game.h"

namespace CGame {

/// The game as it is shown in one frame.
struct Moment {
    Game::PlayerState player;
    std::vector<entityState_t> entities;
    areaMask_t areaMask;

    /// Null if the entity is not in sight.
    const entityState_t* Find(int number) const;
};

/// The server sends a few snapshots a second, and the engine's clock runs a little behind them. So a frame normally
/// falls between two, and shows a blend.
class Snapshots {
public:
    explicit Snapshots(int lastMessageNumber) : fetched_(lastMessageNumber) {}

    /// Fetches all that have arrived, and returns the server commands that came with them.
    std::vector<std::string> Fetch();

    /// Nothing before the first snapshot. It forgets those that are older than `time` needs.
    std::optional<Moment> At(int time);

private:
    int fetched_;
    std::deque<snapshot_t> waiting_;
};

} // namespace CGame
