#pragma once

/// Applies the system-info config string: the server's id, its paks and its cvars. Drops when paks are missing that
/// cannot be downloaded. The first of a connection begins the visit to the server.
void CL_SystemInfoChanged();

/// The visit to a server ends as the client disconnects: what the values that its system info set queued, delayed or
/// made (aliases, key bindings) ends with it.
void CL_EndVisit();
