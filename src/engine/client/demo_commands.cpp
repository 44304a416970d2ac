// The console's commands for demos, and for videos made of them.

#include <optional>

#include "common/text.h"
#include "engine/client/avi.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/demo_file.h"
#include "engine/client/demo_playback.h"
#include "engine/client/demo_record.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"

namespace {

// Keeps the number within the four digits of the file name: the last one tried is 9999.
constexpr int VIDEO_NUMBERS = 10000;

// A cvar without any flags counts as off, whatever its value.
bool SynchronousClients() {
    return Cvar::GetFlags("g_synchronousClients") && Str::Atoi(Cvar::GetValue("g_synchronousClients")) != 0;
}

void Record(const Cmd::Args& args) {
    // Argc counts the command itself, so 2 means that one name was given.
    if (args.Argc() > 2)
        return Cmd::PrintUsage(args, "[demoname]", "Begins recording a demo from the current position");
    if (clc.demorecording)
        return Log::Warn("Already recording.");
    // Recording and playback share one file.
    if (cls.state != ConnectionState::ACTIVE || clc.demoplaying)
        return Log::Warn("You must be in a level to record.");
    // This is advice only: the recording starts all the same.
    if (clc.serverAddress.type == NETADR_LOOPBACK && !SynchronousClients())
        Log::Warn("You should set '%s' for smoother demo recording", "g_synchronousClients 1");
    CL_Record(args.Argc() == 2 ? args.Argv(1) : "");
}

// CL_StopRecord does nothing, and says nothing, when no demo is recorded; the test here is for the
// player's notice.
void StopRecord(const Cmd::Args&) {
    if (clc.demorecording)
        CL_StopRecord();
    else
        Log::Notice("Not recording a demo.");
}

void Play(const Cmd::Args& args) {
    if (args.Argc() != 2)
        return Cmd::PrintUsage(args, "<demoname>", "starts playing a demo file");
    CL_PlayDemo(args.Argv(1));
}

// Only the first argument has completions. They are limited to demos ending in ".dm_86", although
// CL_PlayDemo opens those of protocol 85 too.
Cmd::CompletionResult CompleteDemo(int argNum, const Cmd::Args&, std::string_view prefix) {
    if (argNum != 1)
        return {};
    return FS::HomePath::CompleteFilename(prefix, "demos", Str::Format(".dm_%d", DEMO_PROTOCOL), false, true);
}

// Tries the numbers from 0 upwards and takes the first whose file does not exist. For the demo
// "yard" with 0000 and 0001 present, the result is "videos/yard-0002.avi". Nothing is returned
// once all numbers are taken.
std::optional<std::string> FreeVideoName() {
    for (int number = 0; number < VIDEO_NUMBERS; number++) {
        std::string name = Str::Format("videos/%s-%04d.avi", clc.demoName, number);
        if (!FS::HomePath::FileExists(name))
            return name;
    }
    return std::nullopt;
}

void Video(const Cmd::Args& args) {
    if (args.Argc() > 2)
        return Cmd::PrintUsage(args, "[filename]", "Begins recording a video from the current demo");
    // Must come before FreeVideoName, which builds its names from the clc.demoName that
    // CL_PlayDemo has set.
    if (!clc.demoplaying)
        return Log::Notice("The demo_video command can only be used when playing back demos");
    // Only a name made here is checked for being free, so only that branch can come back empty. A
    // name that the player gives is used with "videos/" before it and ".avi" after it.
    const std::optional<std::string> name =
        args.Argc() == 2 ? Str::Format("videos/%s.avi", args.Argv(1)) : FreeVideoName();
    if (!name)
        return Log::Warn("no free file names to create video");
    if (CL_OpenAVIForWriting(*name))
        Log::Notice("Writing demo video to %s", *name);
}

// Does not ask whether a video is being written; CL_Disconnect makes the same call
// unconditionally.
void StopVideo(const Cmd::Args&) {
    CL_CloseAVI();
}

const Cmd::FunctionCmd demoCommands[] = {
    {"demo_record", Cmd::FLAG_SYSTEM, "Begins recording a demo from the current position", Record},
    {"demo_record_stop", Cmd::FLAG_SYSTEM, "Stops recording a demo", StopRecord},
    {"demo_play", Cmd::FLAG_SYSTEM, "Starts playing a demo file", Play, CompleteDemo},
    {"demo_video", Cmd::FLAG_SYSTEM, "Begins recording a video from the current demo", Video},
    {"demo_video_stop", Cmd::FLAG_SYSTEM, "Stops recording a video", StopVideo},
};

} // namespace
