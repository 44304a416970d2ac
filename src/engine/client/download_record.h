#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "engine/network/message.h"

/// The block number that announces a download over HTTP instead of a chunk.
inline constexpr int DOWNLOAD_REDIRECT_BLOCK = 0xFFFF;
/// The largest chunk of a download.
inline constexpr int MAX_DOWNLOAD_CHUNK = 32768;

/// One piece of a pak that the server sends in-band.
struct DownloadRecord {
    /// Unsigned, so that a pak may have up to 65,534 blocks.
    int block = 0;
    /// Block 0: the size of the pak, or negative if the server refuses it. A redirect: the size of the file.
    int32_t size = 0;
    /// Block 0 with a negative size: why. A redirect: the URL.
    std::string text;
    /// A redirect: how much of the URL is the server's base.
    int32_t basePathLength = 0;
    /// Empty at the end of the pak, and after a refusal.
    Bytes chunk;
};

/// Reads what follows svc_download. Drops on a chunk larger than MAX_DOWNLOAD_CHUNK.
DownloadRecord CL_ReadDownloadRecord(msg_t& msg);
