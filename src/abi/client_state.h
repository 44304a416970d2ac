#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/game_limits.h"

/// How far the client has come with a server. The states are ordered.
enum class ConnectionState : int32_t {
    /// Only before the client is set up.
    UNINITIALIZED,
    DISCONNECTED,
    /// Asking for a challenge.
    CONNECTING,
    /// Asking for a slot with that challenge.
    CHALLENGING,
    /// Accepted, and waiting for the game state.
    CONNECTED,
    DOWNLOADING,
    /// cgame is entering the map.
    LOADING,
    /// Waiting for the first snapshot.
    PRIMED,
    ACTIVE,
};

/// Who takes the player's input. Any other bit is cgame's own.
enum keyCatcher_t : int32_t {
    KEYCATCH_CONSOLE = 1,
    /// A menu has the keys, so their bindings do not run.
    KEYCATCH_UI_KEY = 2,
    /// Mouse motion goes to cgame, and does not turn the view.
    KEYCATCH_UI_MOUSE = 4,
};

enum class MouseMode : int32_t {
    /// Grabbed and hidden; motion is reported as deltas.
    RELATIVE,
    /// Positions are reported, for a cursor that cgame draws.
    HIDDEN_CURSOR,
    /// Positions are reported, under the system's cursor.
    FREE_CURSOR,
};

/// The lists of the server browser.
enum serverSource_t : int32_t { AS_LOCAL, AS_GLOBAL };

using ConfigStrings = std::array<std::string, MAX_CONFIGSTRINGS>;

/// What cgame's user interface is told with every frame. The texts end in a zero.
struct cgClientState_t {
    static constexpr size_t STRING_SIZE = 1024;

    ConnectionState connectionState;
    int32_t connectAttempts;
    int32_t playerClientNumber;
    char serverAddress[STRING_SIZE];
    /// Always empty.
    char updateText[STRING_SIZE];
    /// The last text that the server sent outside the connection.
    char serverMessage[STRING_SIZE];
};
static_assert(sizeof(cgClientState_t) == 3084 && offsetof(cgClientState_t, serverMessage) == 2060);
