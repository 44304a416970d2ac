#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/console_field.h"

/// Widths in pixels around a box.
struct ConsoleEdges {
    int top = 0;
    int bottom = 0;
    int sides = 0;
};

/// The text window that slides over the game.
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

    /// In characters.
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
/// Whether a typed character replaces the one under the cursor.
extern bool overstrikeModeOn;

/// Registers the commands.
void Con_Init();

/// Starts to open or to close it.
void Con_ToggleConsole_f();

/// Closes it at once and empties the input line, if the client runs.
void Con_Close();

/// Once a frame: animates it, and takes in what has been logged.
void Con_RunConsole();
