#pragma once

/// The client's share of one frame of `msec` milliseconds: clocks, the connection's upkeep, packets and the time that
/// cgame draws. Does nothing while the client does not run. Drops leave it at once.
void CL_Frame(int msec);

/// Derives the time that cgame draws from the snapshots, while the game is shown.
void CL_SetCGameTime();
