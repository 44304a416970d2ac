#pragma once

/// Applies the system-info config string: the server's id, its paks and its cvars. Drops when paks are missing that
/// cannot be downloaded.
void CL_SystemInfoChanged();
