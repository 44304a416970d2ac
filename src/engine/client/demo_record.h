#pragma once

#include <string>

#include "common/bytes.h"
#include "engine/core/legacy_cvar.h"

// Recording the messages of a server into a demo file. Main thread only.

/// Non-zero: every full snapshot that arrives while no demo is recorded, or played, starts a recording.
extern cvar_t* const cl_autorecord;

/// Starts recording to "demos/<name>.dm_86" in the home path. An empty name is made from the date, the time, the
/// server's address and the map. A file that cannot be made gives a warning, and no recording.
void CL_Record(std::string name);

/// Writes the end mark and closes the file. Does nothing when no demo is recorded.
void CL_StopRecord();

/// Appends one server message, as it followed the channel's header, once the recording has seen a full snapshot.
void CL_RecordServerMessage(ByteSpan message);
