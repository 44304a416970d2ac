#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "abi/entity_state.h"
#include "abi/game_limits.h"
#include "common/tokenizer.h"
#include "engine/server/client.h"
#include "engine/server/snapshot_ring.h"

// The server's records: what outlives maps (`svs`) and the current map (`sv`). Main thread only.

/// The bytes of the last 20 frames that sent anything, for "sv_showAverageBPS".
struct Bandwidth {
    std::array<int, 20> sentBytesWindow{}, rawBytesWindow{};
    int peakSentBytes = 0, peakRawBytes = 0, windowSteps = 0;
    float ratioSum = 0;
    int ratioCount = 0;
};

/// What outlives a map.
struct serverStatic_t {
    bool initialized = false;
    /// Milliseconds; only grows, also across maps.
    int time = 0;
    /// 0 or 4, flipped at every map start so that clients notice it.
    int snapFlagToggle = 0;
    std::vector<client_t> clients;
    /// In percent of the frame time; -1 until measured.
    int serverLoad = -1;
    /// Mean frame milliseconds of the last six periods of 600 frames, and the sums of the current period.
    std::array<int, 6> loadSamples{};
    int loadSampleIndex = 0, loadFrameTime = 0, loadFrameCount = 0;
    /// Seconds inside and between server frames over a period of 100 frames, and those of the last whole period.
    double busySeconds = 0, idleSeconds = 0, latchedBusySeconds = 0, latchedIdleSeconds = 0;
    int statFrames = 0;
    /// The clock at the end of the previous frame.
    int lastFrameEnd = 0;

    /// The entity states of the snapshots sent, 2048 per slot, shared by all; entry = count mod size.
    SnapshotRing snapshotEntityRing;
    int nextSnapshotEntities = 0;
};

enum serverState_t : int32_t { SS_DEAD, SS_LOADING, SS_GAME };

/// The current map.
struct serverLevel_t {
    serverState_t state = SS_DEAD;
    /// The `com_frameTime` at which the level was started or restarted.
    int serverId = 0;
    int restartBaseId = 0;
    /// Milliseconds not yet taken by game frames.
    int residualTime = 0;
    std::array<std::string, MAX_CONFIGSTRINGS> configStrings;
    std::array<bool, MAX_CONFIGSTRINGS> configStringChanged{};
    /// What a first sighting of each entity is coded against; a number of 0 marks none.
    std::vector<entityState_t> baselines;
    /// Config string changes are sent during a restart too.
    bool restarting = false;
    /// The number of snapshots built, and per entity the number of the last that held it.
    int snapshotCount = 0;
    std::vector<int> lastSnapshot;
    /// Where the sgame reads the map's entity text next.
    TextCursor entityTextCursor;
    /// Level time in milliseconds, 0 at the start of each map.
    int time = 0;
    /// The bytes of this frame's messages, as sent and as they would be without compression.
    int frameSentBytes = 0, frameRawBytes = 0;
    Bandwidth bandwidth;
};

extern serverStatic_t svs;
extern serverLevel_t sv;
