#pragma once

// The console commands that exist only while the renderer runs.
void R_AddCommands();
void R_RemoveCommands();
