/*
 * Gives render commands their actions through one overloaded name, RB_Execute. The list walker in
 * frame.cpp calls it with a command of its own type, so the overload is picked at compile time,
 * with no table or switch to keep in step. A new type of command in the list therefore needs an
 * overload declared here, since that one generic call has to resolve for it.
 */
#pragma once

#include "engine/renderer/scene/render_commands.h"

// What each command does, on the thread that runs the list.

// commands_2d.cpp
void RB_Execute(const SetColorCommand& command);
void RB_Execute(const StretchPicCommand& command);
void RB_Execute(const RotatedPicCommand& command);
void RB_Execute(const GradientPicCommand& command);
void RB_Execute(const Poly2dCommand& command);
void RB_Execute(const Poly2dIndexedCommand& command);
void RB_Execute(const ScissorSetCommand& command);
void RB_Execute(const SetMatrixTransformCommand& command);
void RB_Execute(const ResetMatrixTransformCommand& command);

// commands_scene.cpp
void RB_Execute(const SetColorGradingCommand& command);
void RB_Execute(const SetupLightsCommand& command);
void RB_Execute(const ClearBufferCommand& command);
void RB_Execute(const DrawViewCommand& command);
void RB_Execute(const PreparePortalCommand& command);
void RB_Execute(const FinalisePortalCommand& command);
void RB_Execute(const RenderPostProcessCommand& command);

// commands_frame.cpp
void RB_Execute(const DrawBufferCommand& command);
void RB_Execute(const SwapBuffersCommand& command);
void RB_Execute(const RenderFinishCommand& command);

// capture.cpp
void RB_Execute(const ScreenshotCommand& command);
void RB_Execute(const VideoFrameCommand& command);
