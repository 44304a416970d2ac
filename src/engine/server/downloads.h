#pragma once

#include "common/command_args.h"
#include "engine/network/message.h"
#include "engine/server/client.h"

// Pak downloads to a client slot, in-band or by a redirect to a web site.

/// Whether a pak download is pending for the slot.
bool SV_Downloading(const client_t& client);

/// Appends the slot's download records to a message that holds all else it carries.
void SV_WriteDownloadToClient(client_t& client, msg_t& msg);

/// Ends the slot's download: the file and the window go, the HTTP flags and the block numbers stay.
void SV_CloseDownload(client_t& client);

/// The client commands of a download: "download", "nextdl", "stopdl", "donedl" and "wwwdl".
void SV_BeginDownload_f(client_t& client, const Cmd::Args& args);
void SV_NextDownload_f(client_t& client, const Cmd::Args& args);
void SV_StopDownload_f(client_t& client, const Cmd::Args& args);
void SV_DoneDownload_f(client_t& client, const Cmd::Args& args);
void SV_WWWDownload_f(client_t& client, const Cmd::Args& args);
