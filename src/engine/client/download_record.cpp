#include "engine/client/download_record.h"

#include "common/errors.h"

DownloadRecord CL_ReadDownloadRecord(msg_t& msg) {
    DownloadRecord record;
    record.block = MSG_ReadBits(msg, 16);
    if (record.block == DOWNLOAD_REDIRECT_BLOCK) {
        record.text = MSG_ReadString(msg);
        record.size = MSG_ReadLong(msg);
        record.basePathLength = MSG_ReadLong(msg);
        return record;
    }

    if (record.block == 0) {
        record.size = MSG_ReadLong(msg);
        // A refusal ends with its text.
        if (record.size < 0) {
            record.text = MSG_ReadString(msg);
            return record;
        }
    }
    const int chunkSize = MSG_ReadBits(msg, 16);
    if (chunkSize > MAX_DOWNLOAD_CHUNK)
        Sys::Drop("CL_ParseDownload: Invalid size %d for download chunk.", chunkSize);
    // Past the end the bytes read as zeros, and the caller drops.
    if (!msg.RanOut()) {
        record.chunk.resize(chunkSize);
        MSG_ReadData(msg, record.chunk);
    }
    return record;
}
