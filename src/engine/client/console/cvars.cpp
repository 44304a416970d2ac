/*
 * Defines the console's settings as constant pointers, each set by a Cvar_Get call with a name and
 * a default text during static initialisation. The drawing, layout and key code reads the current
 * values through them, so code that runs during static initialisation in other files cannot count
 * on them yet.
 */
#include "engine/client/console/cvars.h"

// CheckSettings in the drawing code puts the default back when this is 0 or less.
cvar_t* const con_animationSpeed = Cvar_Get("con_animationSpeed", "3", Cvar::NONE);
// The default sets only bit 1, so the console fades in at its full height.
cvar_t* const con_animationType = Cvar_Get("con_animationType", "2", Cvar::NONE);
cvar_t* const con_autoclear = Cvar_Get("con_autoclear", "1", Cvar::NONE);
cvar_t* const con_scrollLock = Cvar_Get("con_scrollLock", "2", Cvar::NONE);
cvar_t* const con_prompt = Cvar_Get("con_prompt", "^3->", Cvar::NONE);
// Kept from 1 to 100, and not below con_margin, by CheckSettings.
cvar_t* const con_height = Cvar_Get("con_height", "55", Cvar::NONE);
cvar_t* const con_colorRed = Cvar_Get("con_colorRed", "0", Cvar::NONE);
cvar_t* const con_colorGreen = Cvar_Get("con_colorGreen", "0.18", Cvar::NONE);
cvar_t* const con_colorBlue = Cvar_Get("con_colorBlue", "0.3", Cvar::NONE);
cvar_t* const con_colorAlpha = Cvar_Get("con_colorAlpha", "0.5", Cvar::NONE);
cvar_t* const con_margin = Cvar_Get("con_margin", "10", Cvar::NONE);
cvar_t* const con_horizontalPadding = Cvar_Get("con_horizontalPadding", "0", Cvar::NONE);
cvar_t* const con_borderWidth = Cvar_Get("con_borderWidth", "1", Cvar::NONE);
cvar_t* const con_borderColorRed = Cvar_Get("con_borderColorRed", "1", Cvar::NONE);
cvar_t* const con_borderColorGreen = Cvar_Get("con_borderColorGreen", "1", Cvar::NONE);
cvar_t* const con_borderColorBlue = Cvar_Get("con_borderColorBlue", "1", Cvar::NONE);
cvar_t* const con_borderColorAlpha = Cvar_Get("con_borderColorAlpha", "0.2", Cvar::NONE);
cvar_t* const con_debug = Cvar_Get("con_debug", "0", Cvar::NONE);

cvar_t* const cl_consoleFontKerning = Cvar_Get("cl_consoleFontKerning", "0", Cvar::NONE);
// The renderer start registers it again, latched, with the font's other settings.
cvar_t* const cl_consoleFontSize = Cvar_Get("cl_consoleFontSize", "16", Cvar::LEGACY_LATCH);
cvar_t* const cl_consoleCommand = Cvar_Get("cl_consoleCommand", "say", Cvar::NONE);
cvar_t* const cl_noprint = Cvar_Get("cl_noprint", "0", Cvar::NONE);
