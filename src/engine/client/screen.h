#pragma once

#include <string>
#include <string_view>

#include "common/color.h"

/// Lets the screen be drawn from now on, and registers "updatescreen".
void SCR_Init();

/// Stops drawing, and removes "updatescreen".
void SCR_Shutdown();

/// Draws and shows one frame. Does nothing without cgame, or when called while a frame is being drawn.
void SCR_UpdateScreen();

/// Draws a code point of the console font with its baseline at `y`.
void SCR_DrawConsoleFontUnichar(float x, float y, int codePoint);

/// Draws a text in the console font from `x` with its baseline at `y`; colour codes set the colour, keeping the
/// alpha of `color`, and are drawn themselves with `showCodes`. The colour is white afterwards.
void SCR_DrawSmallStringExt(int x, int y, std::string_view text, const Color::Color& color, bool showCodes);

/// The pixel width of the first `count` characters of a text in the console font.
float SCR_ConsoleFontStringWidth(std::string_view text, int count);

/// The pixels by which the console font advances past a code point.
float SCR_ConsoleFontCharWidth(int codePoint);

/// The clipboard's text as the console's input line may take it: well-formed UTF-8, no control characters, and at most
/// 1023 bytes. Empty when there is none.
std::string CL_GetClipboardData();

/// What CL_GetClipboardData makes of a text.
std::string CL_CleanClipboardText(std::string_view text);
