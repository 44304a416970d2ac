#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "abi/key.h"
#include "common/color.h"
#include "engine/core/console_field.h"

/// Widths in pixels around a box.
struct ConsoleEdges {
    int top = 0;
    int bottom = 0;
    int sides = 0;
};

/// The text window that slides over the game. Main thread only.
struct console_t {
    /// Whether `lineWidth` has been fitted to a window.
    bool initialized = false;

    /// The scrollback as it is shown, oldest first, with its colour codes.
    std::vector<std::string> lines;
    /// The last line at the time when the console closed.
    int lastReadLineIndex = 0;
    /// The line to show at the bottom, and the position that is on its way there; -1 without lines.
    int scrollLineIndex = -1;
    float scrollPosition = -1;

    /// In characters; -1 makes the next Con_CheckResize rebuild the scrollback.
    int lineWidth = 0;
    int visibleLines = 0;

    ConsoleEdges margin, border, padding;
    /// In pixels, as far as it has slid out.
    int height = 0;

    float openFraction = 0;
    /// Whether it is open or opening. Follows KEYCATCH_CONSOLE once a frame.
    bool isOpened = false;
    float alphaFactor = 0;

    int LastLineIndex() const { return static_cast<int>(lines.size()) - 1; }
};

extern console_t consoleState;

/// The input line.
extern Console::Field g_consoleField;
/// How many characters of the input line fit beside the prompt.
extern int g_console_field_width;
/// Whether a typed character replaces the one under the cursor.
extern bool overstrikeModeOn;

/// Registers the commands, and empties the input line and gives it its width.
void Con_Init();

/// Removes the commands of Con_Init.
void Con_RemoveCommands();

/// Starts to open or to close it.
void Con_ToggleConsole_f();

/// One press while it is open: edits the input line, scrolls, runs the line or closes the console.
void Console_Key(Keyboard::Key key);

// Where the scroll line goes, given as the index of the bottom line shown; -1 while there are no lines.

/// Down by `by` lines, to the last line at most.
int Con_ScrollDown(int position, int by, int lineCount);
/// Up by `by` lines while the scrollback fills the console, never showing less than a console full.
int Con_ScrollUp(int position, int by, int visibleLines, int lineCount);
/// First to the page after the line that was last read when the console closed, then to the top.
int Con_ScrollToTop(int position, int lastReadLine, int visibleLines, int lineCount);

/// Closes it at once and empties the input line, if the client runs.
void Con_Close();

/// Once a frame: animates it, and takes in what has been logged, from any thread, since the last frame.
void Con_RunConsole();

/// Slides it towards its key-catcher bit, and its scrollback towards the scroll line, for a frame of
/// `cls.realFrametime`.
void Con_Animate();

enum class ConsoleLineUse { DROP, CONSOLE, CGAME_TOO };
/// Says what becomes of a logged line, and takes off a prefix that is only for the console. Fits the line width to the
/// window before the first line.
ConsoleLineUse Con_PrepareLine(std::string& line);

/// Fits the line width to the window, and rewraps the scrollback if it changed. False when not one character fits.
bool Con_CheckResize();

/// Adds a logged line at the end of the scrollback, wrapped between words where it can be.
void Con_AddLine(std::string_view text);

/// Computes the geometry from the window, the settings and the font.
void Con_UpdateConsoleState();

/// The height of a line of text and how far the font reaches below its baseline, in pixels.
struct ConsoleLineMetrics {
    int height = 16;
    int descent = 0;
};
ConsoleLineMetrics Con_LineMetrics();

/// The pixels by which the console font advances for each character; at least 1.
int Con_CharWidth();

/// Draws the console over whatever the frame holds, as far as it is open.
void Con_DrawConsole();

/// Draws a text right-aligned on a row of the console counted from its top.
void Con_DrawRightFloatingTextLine(int lineNumber, const Color::Color& color, std::string_view text);
