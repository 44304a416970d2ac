#pragma once

#include <string_view>

#include "common/bytes.h"
#include "engine/core/legacy_cvar.h"

// Writing what the client renders into an AVI file of one video stream, motion JPEG or uncompressed BGR rows, with an
// "idx1" index. Frames arrive on the thread that draws; everything else runs on the main thread.

/// Frames per second of the video, and of the client's clock while recording. At least 1.
extern cvar_t* const cl_aviFrameRate;
/// Non-zero: frames are JPEG images.
extern cvar_t* const cl_aviMotionJpeg;

/// Starts a recording at the renderer's video size, and tells whether it did. Does nothing when one is open; a frame
/// rate below 1, or a file or index side file ("<name>.index.dat") that cannot be opened, gives a warning.
bool CL_OpenAVIForWriting(std::string_view fileName);

/// Appends one frame. One that would take the file to 2 GiB goes nowhere: the file is finished, and the next frame
/// starts "<name>_". Does nothing without a recording. A failed write gives the recording up and drops with "Failed
/// to write avi file": at once on the main thread, at `CL_CaptureVideoFrame` when the thread that draws wrote.
void CL_WriteAVIVideoFrame(ByteSpan frame);

/// Appends the index, writes the final header and closes the file, once the thread that draws has handed over what it
/// was given. Does nothing without a recording. Drops with "Failed to write avi file".
void CL_CloseAVI();

bool CL_VideoRecording();

/// The 224 bytes that begin the current file, up to the "movi" identifier.
Bytes CL_WriteAVIHeader();

/// While a recording is open and the game runs, asks the renderer for this frame's picture and returns the time that
/// one video frame stands for, at least 1; otherwise `msec`. Drops for a write that failed on the thread that draws.
int CL_CaptureVideoFrame(int msec);
