#pragma once

/// Sends the server the unacknowledged reliable commands and the latest user commands. Nothing while a demo plays.
void CL_WritePacket();
