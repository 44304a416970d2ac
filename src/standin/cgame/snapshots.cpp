/*
 * Turns the engine's numbered snapshots into the state shown at one moment. Fetch takes what has
 * arrived into a queue, in ascending order, and hands back the server commands. At drops what the
 * asked time has passed and blends the first two entries that are left. Both work on the same
 * queue, so new data reaches At only after a Fetch.
 */
#include "standin/cgame/snapshots.h"

#include <algorithm>
#include <cstring>

#include "standin/cgame/engine.h"

namespace CGame {
namespace {

/// As many as the engine keeps.
constexpr int MAX_WAITING = 32;

Moment MomentOf(const snapshot_t& snapshot) {
    Moment moment{{}, snapshot.entities, snapshot.areaMask};
    // A raw copy into the game's own type, so the layouts of the two player states have to agree.
    std::memcpy(static_cast<void*>(&moment.player), &snapshot.playerState, sizeof(moment.player));
    return moment;
}

/// Each angle takes the shorter way round.
Vec3 MixAngles(Vec3 from, Vec3 to, float share) {
    // From 350 to 10 the difference is -340; plus 180 and modulo 360 that is 200, minus 180 is 20.
    // So the turn goes 20 forward, not 340 back.
    return from + (glm::mod(to - from + 180.0f, 360.0f) - 180.0f) * share;
}

void MoveTowards(Moment& moment, const Moment& next, float share) {
    moment.player.origin = glm::mix(moment.player.origin, next.player.origin, share);
    moment.player.viewAngles = MixAngles(moment.player.viewAngles, next.player.viewAngles, share);
    // An entity that is gone from the next snapshot stays where it is. Fields other than origin
    // and angles keep their earlier values.
    for (entityState_t& entity : moment.entities) {
        if (const entityState_t* later = next.Find(entity.number)) {
            entity.origin = glm::mix(entity.origin, later->origin, share);
            entity.angles = MixAngles(entity.angles, later->angles, share);
        }
    }
    // A door that opens on the way must not show a void.
    for (size_t i = 0; i < moment.areaMask.size(); i++)
        moment.areaMask[i] &= next.areaMask[i];
}

} // namespace

const entityState_t* Moment::Find(int number) const {
    // A binary search, which needs the entities sorted by ascending number.
    const auto found = std::partition_point(entities.begin(), entities.end(),
                                            [&](const entityState_t& entity) { return entity.number < number; });
    return found != entities.end() && found->number == number ? &*found : nullptr;
}

std::vector<std::string> Snapshots::Fetch() {
    const int latest = std::get<0>(Call<CG_GET_CURRENT_SNAPSHOT_NUMBER>());
    // Skips numbers that the engine has dropped: with 10 fetched and 100 the latest, it goes on
    // with 69.
    fetched_ = std::max(fetched_, latest - MAX_WAITING);

    std::vector<std::string> commands;
    while (fetched_ < latest) {
        auto [found, snapshot] = Call<CG_GET_SNAPSHOT>(++fetched_);
        // Comes before the check, so that the commands of an inactive snapshot are returned too.
        commands.insert(commands.end(), snapshot.serverCommands.begin(), snapshot.serverCommands.end());
        if (!found || snapshot.flags & SNAPFLAG_NOT_ACTIVE)
            continue;
        // Nothing glides from where it was before a restart.
        if (!waiting_.empty() && (waiting_.back().flags ^ snapshot.flags) & SNAPFLAG_LEVEL_TOGGLE)
            waiting_.clear();
        waiting_.push_back(std::move(snapshot));
    }
    return commands;
}

std::optional<Moment> Snapshots::At(int time) {
    // Leaves the last snapshot that is not after the time in front. With snapshots at 100, 150 and
    // 200 and a time of 160, the first is dropped and the share below is 10 / 50 = 0.2.
    while (waiting_.size() > MAX_WAITING || (waiting_.size() > 1 && waiting_[1].serverTime <= time))
        waiting_.pop_front();
    if (waiting_.empty())
        return std::nullopt;

    Moment moment = MomentOf(waiting_[0]);
    // After the loop a second snapshot is later than the time, so the divisor is positive and the
    // share stays below 1. A time before the first snapshot shows that one unblended.
    if (const int start = waiting_[0].serverTime; waiting_.size() > 1 && time > start) {
        const float share = static_cast<float>(time - start) / static_cast<float>(waiting_[1].serverTime - start);
        MoveTowards(moment, MomentOf(waiting_[1]), share);
    }
    return moment;
}

} // namespace CGame
