/*
 * Writes the server's messages to a demo file while the game goes on. CL_Record opens the file and
 * writes the current game state as its first record, CL_RecordServerMessage appends to it, and
 * CL_StopRecord ends and closes it. Nothing is appended while clc.demowaiting is set, so whoever
 * takes in the full snapshot has to clear it. The handle in clc is also that of playback, so a
 * caller must not start recording while a demo plays.
 */
#include "engine/client/demo_record.h"

#include <ctime>

#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/demo_file.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/handles.h"
#include "engine/network/address.h"

cvar_t* const cl_autorecord = Cvar_Get("cl_autorecord", "0", Cvar::TEMPORARY);

namespace {

/// Those of clc.demoName.
constexpr size_t MAX_DEMO_NAME = 63;

// The player sees what is recorded through "demo.status.isrecording" and "demo.status.filename".
void ShowStatus(bool recording, std::string_view name) {
    Cvar::SetValueForce("demo.status.isrecording", recording ? "1" : "0");
    Cvar::SetValueForce("demo.status.filename", name);
}

/// "maps/yard.bsp" gives "yard".
std::string_view MapBaseName(std::string_view path) {
    if (size_t slash = path.rfind('/'); slash != path.npos)
        path.remove_prefix(slash + 1);
    // Without a dot, rfind gives npos and substr keeps the whole rest.
    return path.substr(0, path.rfind('.'));
}

std::string DefaultName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string server =
        clc.serverAddress.type == NETADR_LOOPBACK ? "loopback" : Net::AddressToString(clc.serverAddress, false);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    return Str::Format("%04i-%02i-%02i_%02i%02i%02i_%s_%s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec, server, MapBaseName(cl.mapname));
}

void Write(ByteSpan bytes) {
    FS_Write(bytes.data(), static_cast<int>(bytes.size()), clc.demofile);
}

} // namespace

void CL_Record(std::string name) {
    if (name.empty())
        name = DefaultName();
    const std::string fileName = Str::Format("demos/%s.dm_%d", name, DEMO_PROTOCOL);
    const fileHandle_t file = FS_FOpenFileWrite_internal(fileName, false);
    // Nothing in clc has changed yet, so a failure leaves no half-started recording behind.
    if (!file) {
        Log::Warn("couldn't open %s.", fileName);
        return;
    }
    Log::Notice("recording to %s.", fileName);
    clc.demofile = file;
    clc.demorecording = true;
    // Only this copy is cut to 63 characters; the file and the status cvar have the whole name.
    clc.demoName = name.substr(0, MAX_DEMO_NAME);
    ShowStatus(true, name);
    // Until a full snapshot comes, the server is asked for nothing else.
    clc.demowaiting = true;

    MessageBuffer header;
    CL_WriteDemoHeader(header);
    // Subtracted as unsigned, so that the lowest number wraps instead of overflowing. A sequence
    // of 500 gives 499; 0 gives -1, which does not end the demo, because the reader judges the end
    // by the length.
    Write(CL_DemoRecord(static_cast<int32_t>(static_cast<uint32_t>(clc.serverMessageSequence) - 1), header.Content()));
}

void CL_StopRecord() {
    if (!clc.demorecording)
        return;
    Write(CL_DemoEndMark());
    FS_FCloseFile(clc.demofile);
    // CL_Disconnect closes any handle that is not 0 right after it has called this function, so a
    // stale one would be closed twice.
    clc.demofile = 0;
    clc.demorecording = false;
    ShowStatus(false, "");
    Log::Notice("Stopped demo.");
}

void CL_RecordServerMessage(ByteSpan message) {
    if (clc.demorecording && !clc.demowaiting)
        Write(CL_DemoRecord(clc.serverMessageSequence, message));
}
