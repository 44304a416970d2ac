#pragma once

#include "engine/core/legacy_cvar.h"

// The console's settings. Registered at start, so never null. Main thread only.

extern cvar_t* const con_animationSpeed;
/// Bit 0: the height follows the open fraction; bit 1: the alpha does.
extern cvar_t* const con_animationType;
extern cvar_t* const con_autoclear;
/// 0: the scrollback follows new lines; 1 or 2: only while it shows the last one; 3: never.
extern cvar_t* const con_scrollLock;
extern cvar_t* const con_prompt;
/// In percent of what the margins and borders leave of the window's height.
extern cvar_t* const con_height;
extern cvar_t* const con_colorRed;
extern cvar_t* const con_colorGreen;
extern cvar_t* const con_colorBlue;
extern cvar_t* const con_colorAlpha;
/// In units of a 640x480 screen; 0 or less leaves no top margin and no top or side border.
extern cvar_t* const con_margin;
/// In units of a 640-wide screen; 0 derives it from the margin.
extern cvar_t* const con_horizontalPadding;
extern cvar_t* const con_borderWidth;
extern cvar_t* const con_borderColorRed;
extern cvar_t* const con_borderColorGreen;
extern cvar_t* const con_borderColorBlue;
extern cvar_t* const con_borderColorAlpha;
extern cvar_t* const con_debug;

/// Pixels added to the advance of each glyph of the console font.
extern cvar_t* const cl_consoleFontKerning;
/// The console font's size at a 1080-pixel window, which also sets the line spacing.
extern cvar_t* const cl_consoleFontSize;
/// What a line typed without a slash is given to while in a game.
extern cvar_t* const cl_consoleCommand;
/// Not zero to throw away what is logged rather than show it.
extern cvar_t* const cl_noprint;
