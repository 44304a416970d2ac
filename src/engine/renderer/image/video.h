#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/renderer/formats/roq.h"

extern Cvar::Cvar<bool> r_video_enabled;
extern Cvar::Cvar<int> r_video_maxFrameSkip;
extern Log::Logger videoLog;

/// The in-game videos of the level, by handle. Filled on the main thread while no command list runs; played by the
/// thread that runs the lists.
extern std::vector<std::unique_ptr<roqVideo_t>> cinTable;

/// The back end's scene time in milliseconds, at which a video opened now starts. Set by the back end.
inline int (*R_VideoClock)() = nullptr;

/// The handle of a video file, opened on first use unless r_video_enabled is off; -1 with a warning when the level
/// has too many. A file that cannot be played stays registered, stopped.
int R_RegisterVideo(std::string_view name);

/// Destroys every video, last first.
void R_ShutdownVideos();

/// Decodes a video up to the frame that the scene time asks for. False when it stopped, on an error or for want of
/// frames; it then stays stopped.
bool R_AdvanceVideo(roqVideo_t& video, int time);

/// Starts an ended video again from `time`.
void R_RestartVideo(roqVideo_t& video, int time);

/// Binds on the unit the texture of a video, advanced to `time` and with its latest frame, or the default image when
/// there is nothing to show. Returns what GL_BindToTMU does.
uint64_t R_BindVideo(int unit, int handle, int time);
