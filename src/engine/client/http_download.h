#pragma once

#include <cstdint>
#include <string_view>

// A pak fetched over HTTP from the site that a server named: first its check file, then the pak itself into a file of
// the home path. One transfer at a time, advanced by the client frame on the main thread.

/// What a step of the transfer found.
enum class DownloadStatus { RUNNING, DONE, FAILED };

/// The site must hold this file, and it must begin with this text, before a pak is fetched from it.
inline constexpr std::string_view PAKSERVER_FILE_NAME = "PAKSERVER";
inline constexpr std::string_view PAKSERVER_FILE_CONTENT_PREFIX = "ALLOW_UNRESTRICTED_DOWNLOAD";

/// Starts fetching `url`, whose first `basePathLength` characters are the site, into `destination` of the home path.
/// A body larger than `maxBytes`, unless that is 0, fails, as does a transfer that makes no progress for
/// cl_downloadTimeout. Ends any transfer that runs. False, with a notice, when it cannot start.
bool DL_BeginDownload(std::string_view url, int basePathLength, std::string_view destination, int64_t maxBytes = 0);

/// Advances the transfer by what has arrived; the transfer is over once this gives DONE or FAILED.
DownloadStatus DL_DownloadLoop();

/// Ends any transfer and releases the transfer library.
void DL_Shutdown();
