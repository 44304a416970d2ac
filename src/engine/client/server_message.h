#pragma once

#include "engine/network/message.h"

/// Reads one message from the server, or one record of a demo, from just after the channel's header to its end, into
/// the client's records. Anything malformed drops.
void CL_ParseServerMessage(msg_t& msg);
