#include "engine/client/downloads.h"

#include "engine/core/log.h"

DownloadHooks downloadHooks;

namespace {

const Log::Logger downloadLogger("client.pakDownload", "", Log::Level::NOTICE);

} // namespace

void CL_InitDownloads() {
    downloadLogger.Debug("Clearing the download info");
    downloadHooks.complete();
}
