#pragma once

#include <string_view>

// Playing a demo back in place of a server. Main thread only.

/// Disconnects, stops any local server, opens "demos/<name>" as a demo of protocol 85 or 86, and reads records while
/// the client makes its way into the game. Drops with "couldn't open %s" when neither file opens.
void CL_PlayDemo(std::string_view name);

/// Parses the next record as a message of the server, or ends the playback.
void CL_ReadDemoMessage();

/// Reports the frame rate of a timed demo, then leaves the game with "Demo completed", which is no error.
[[noreturn]] void CL_DemoCompleted();

/// What the client frame does for a demo once the player sees it: with "demo.timedemo", steps the time by 50 ms a
/// frame; then reads records until the newest snapshot is no longer behind.
void CL_ReadDemoToServerTime();
