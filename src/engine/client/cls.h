#pragma once

#include <string>

#include "abi/client_state.h"
#include "abi/gl_config.h"

struct fontInfo_t;

/// What the client keeps from one connection to the next. Like all of the client, it belongs to the main thread.
struct clientStatic_t {
    ConnectionState state = ConnectionState::UNINITIALIZED;
    /// Bits of keyCatcher_t.
    int keyCatchers = 0;

    /// As the player gave it, or "loopback".
    std::string servername;
    /// The command that made the connection; empty for a local server.
    std::string reconnectCmd;

    bool rendererStarted = false;
    bool soundRegistered = false;
    /// Whether cgame has entered a map.
    bool cgameStarted = false;

    /// A team has been recorded since the client began: until then a team change takes effect even when it names the
    /// team that p_team holds, so that the binding team and the team's configuration follow it.
    bool teamRecorded = false;

    int framecount = 0;
    /// The milliseconds of this frame, and the same for the console's animations.
    int frametime = 0;
    int realFrametime = 0;
    /// The sum of all frame times: the clock by which the connection is timed.
    int realtime = 0;

    glconfig_t glconfig{};

    /// What the console is drawn with, registered at each renderer start.
    int charSetShader = 0;
    int whiteShader = 0;
    int consoleShader = 0;
    /// Null when the console draws with the character set.
    fontInfo_t* consoleFont = nullptr;
    /// Whether the character set stands in for the console font, and whether its 8-pixel cells also measure text.
    bool useLegacyConsoleFont = true;
    bool useLegacyConsoleFace = true;
};

extern clientStatic_t cls;
