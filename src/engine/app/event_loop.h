#pragma once

/// Hands every event that is queued or waiting outside to whoever deals with it.
void Com_EventLoop();

/// Runs the lines that came from standard input, in their order, and then the rest of the command buffer.
void Com_RunCommands();
