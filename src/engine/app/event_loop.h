#pragma once

#include "engine/network/address.h"
#include "engine/network/message.h"

/// Hands every event that is queued or waiting outside to whoever deals with it.
void Com_EventLoop();

/// Runs the lines that came from standard input, in their order, and then the rest of the command buffer.
void Com_RunCommands();

/// The server's handler of packets, timed while "com_speeds" is on; at 3 each packet's time is logged.
void Com_TimedServerPacket(const netadr_t& from, msg_t& message);
