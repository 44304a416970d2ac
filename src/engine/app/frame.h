#pragma once

/// Runs one frame: waits until it is due, handling events meanwhile, and then runs the commands, the server and the
/// client. A drop abandons the rest of it.
void Com_Frame();
