#include "engine/client/downloads.h"

DownloadHooks downloadHooks;

const Log::Logger downloadLogger("client.pakDownload", "", Log::Level::NOTICE);

void CL_InitDownloads() {
    downloadLogger.Debug("Clearing the download info");
    downloadHooks.complete();
}
