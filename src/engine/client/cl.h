#pragma once

#include <array>
#include <string>
#include <vector>

#include "abi/entity_state.h"
#include "abi/game_limits.h"
#include "abi/player_state.h"
#include "abi/user_command.h"
#include "engine/client/ring.h"

/// How many of the latest snapshots, sent packets and user commands are kept.
inline constexpr int SNAPSHOTS_KEPT = 32;
inline constexpr int PACKETS_KEPT = 32;
inline constexpr int USER_COMMANDS_KEPT = 64;

inline constexpr int MAX_JOYSTICK_AXES = 6;

/// The world at one server time, as far as this client is told of it.
struct clSnapshot_t {
    /// False if it was coded against a snapshot that is lost.
    bool valid = false;
    /// Bits of snapshotFlags_t.
    int snapFlags = 0;
    int serverTime = 0;
    /// The message that carried it, and the one that it was coded against or -1.
    int messageNum = 0;
    int deltaNum = 0;
    int ping = 0;
    std::array<std::byte, MAX_MAP_AREA_BYTES> areamask{};
    OpaquePlayerState ps{};
    /// The last server command that arrived before it.
    int serverCommandNum = 0;
    std::vector<entityState_t> entities;
};

/// What is remembered of a packet that was sent.
struct SentPacket {
    /// The latest user command at the time.
    int cmdNumber = 0;
    /// That of the last user command in it, or 0.
    int serverTime = 0;
    int realtime = 0;
};

/// When a direction was last pressed and released, by com_frameTime; 0 for not lately.
struct TapTimes {
    int pressed = 0;
    int released = 0;
};

/// One map on a server. Each game state starts it afresh.
struct clientActive_t {
    /// The config strings.
    std::array<std::string, MAX_CONFIGSTRINGS> gameState;
    /// The map's file.
    std::string mapname;
    /// Tells the server which of its levels a packet is meant for.
    int serverId = 0;

    /// The newest valid snapshot.
    clSnapshot_t snap;
    /// Whether `snap` has changed since the frame last looked.
    bool newSnapshots = false;
    /// By message number.
    Ring<clSnapshot_t, SNAPSHOTS_KEPT> snapshots;
    /// What an entity is coded against when it comes into sight.
    std::array<entityState_t, MAX_GENTITIES> entityBaselines{};

    /// The frames in a row for which the server has been silent too long.
    int timeoutCount = 0;

    /// The time that cgame draws, and its value in the previous frame.
    int serverTime = 0;
    int oldServerTime = 0;
    /// The time of `snap` in the previous frame.
    int oldFrameServerTime = 0;
    /// The estimate of the server's clock, less cls.realtime.
    int serverTimeDelta = 0;
    /// Whether that estimate has caught up with `snap` since it was last corrected.
    bool extrapolatedSnapshot = false;

    /// The user commands, and the number of the latest.
    Ring<usercmd_t, USER_COMMANDS_KEPT> cmds;
    int cmdNumber = 0;
    /// By outgoing sequence.
    Ring<SentPacket, PACKETS_KEPT> outPackets;

    /// Pitch, yaw and roll in degrees.
    Vec3 viewangles{0};
    /// The mouse's motion in this frame, at `mouseIndex`, and in the previous one.
    std::array<glm::ivec2, 2> mouseMotion{};
    int mouseIndex = 0;
    std::array<int, MAX_JOYSTICK_AXES> joystickAxis{};

    /// In the order of DoubleTap, from MOVELEFT.
    std::array<TapTimes, 5> taps;
    int lastDoubleTapTime = 0;

    /// Set by cgame for every later user command: its weapon and flags, and a factor on the mouse's motion.
    int cgameUserCmdValue = 0;
    int cgameFlags = 0;
    float cgameSensitivity = 0;
};

extern clientActive_t cl;

void CL_ClearState();
