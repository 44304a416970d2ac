#pragma once

#include "engine/network/message.h"

/// Reads what follows svc_snapshot. One coded against a snapshot that is lost is read and then thrown away; a valid
/// one becomes cl.snap.
void CL_ParseSnapshot(msg_t& msg);
