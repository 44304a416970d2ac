/*
 * Console commands for trying out and inspecting audio. The table at the end ties each name to a
 * handler and, where arguments can be guessed, to a completion function. Handlers that read the
 * running system's state test `running` themselves, while the others go through functions that do
 * nothing when audio is off.
 */
#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/audio/reverb_presets.h"
#include "engine/audio/system.h"
#include "engine/core/command.h"
#include "engine/filesystem/pak_path.h"

namespace Audio {
namespace {

constexpr std::string_view NOT_RUNNING = "Audio is not running.";

void PrintInfo(const Cmd::Args&) {
    if (!running)
        return Cmd::Print(NOT_RUNNING);
    // Printing ends the last line itself.
    Cmd::Print(Str::Trim(AL::GetSystemInfo(running->device, running->capture ? &*running->capture : nullptr)));
}

// Prints a count even when audio is off, which is then 0.
void ListSamples(const Cmd::Args&) {
    if (running) {
        for (const auto& [name, sample] : running->samples.ByName())
            Cmd::Print(name);
    }
    Cmd::Print("%i samples", running ? running->samples.ByName().size() : 0);
}

// Sounds that play once are left to finish; only loops and music are stopped.
void StopSounds(const Cmd::Args&) {
    ClearAllLoopingSounds();
    StopMusic();
}

void PlaySound(const Cmd::Args& args) {
    if (args.Argc() < 2)
        return Cmd::PrintUsage(args, "/playSound <file> [<file>…]", "play sound files");
    // Argument 0 is the command's own name. A file that cannot be loaded gets the handle of the
    // null sound, so the remaining ones still play.
    for (int i = 1; i < args.Argc(); i++)
        StartLocalSound(RegisterSample(args.Argv(i)));
}

void PlayMusic(const Cmd::Args& args) {
    if (args.Argc() != 2)
        return Cmd::PrintUsage(args, "/playMusic <file>", "play a music file");
    // With an empty loop the given file serves as the lead-in and is then repeated until the music
    // is stopped.
    StartMusic(args.Argv(1), "");
}

void TestReverb(const Cmd::Args& args) {
    if (args.Argc() != 2) {
        Cmd::PrintUsage(args, "stop", "stop the test");
        Cmd::PrintUsage(args, "[preset name]", "tests the reverb preset.");
        return;
    }
    if (!running)
        return Cmd::Print(NOT_RUNNING);

    const std::string& name = args.Argv(1);
    // Null both for an unknown name and for "none", so the name itself is compared below. "none"
    // starts a test with a null preset, whereas "stop" ends the test.
    const AL::ReverbEffectPreset* preset = AL::GetPresetByName(name);
    if (name == "stop")
        running->reverb.StopTest();
    else if (preset || name == "none")
        running->reverb.StartTest(preset);
    else
        Cmd::Print("Reverb preset '%s' doesn't exist.", name);
}

// Ignores the argument's position, because playSound takes any number of files.
Cmd::CompletionResult CompleteSound(int, const Cmd::Args&, std::string_view prefix) {
    return FS::PakPath::CompleteFilename(prefix);
}

Cmd::CompletionResult CompleteMusic(int argNum, const Cmd::Args&, std::string_view prefix) {
    return argNum == 1 ? FS::PakPath::CompleteFilename(prefix) : Cmd::CompletionResult();
}

// Offers the presets that start with what was typed, then the two words that TestReverb handles
// itself. It does not need audio to be running.
Cmd::CompletionResult CompleteReverb(int argNum, const Cmd::Args&, std::string_view prefix) {
    Cmd::CompletionResult choices;
    if (argNum != 1)
        return choices;
    for (const auto& [name, preset] : AL::Presets()) {
        if (name.starts_with(prefix))
            choices.emplace_back(name, "");
    }
    Cmd::AddToCompletion(choices, prefix, {{"stop", "stops the test"}, {"none", "no effect at all"}});
    return choices;
}

const Cmd::FunctionCmd commands[] = {
    {"printALInfo", Cmd::FLAG_AUDIO, "Prints information about OpenAL", PrintInfo},
    {"listAudioSamples", Cmd::FLAG_AUDIO, "Lists all the loaded sound samples", ListSamples},
    {"stopSounds", Cmd::FLAG_AUDIO, "Stops the music and the looping sounds", StopSounds},
    {"startSoundCaptureTest", Cmd::FLAG_AUDIO, "Starts testing the sound capture", [](auto&) { StartCaptureTest(); }},
    {"stopSoundCaptureTest", Cmd::FLAG_AUDIO, "Stops the testing of the sound capture",
     [](auto&) { StopCaptureTest(); }},
    {"playSound", Cmd::FLAG_AUDIO, "Plays the given sound effects", PlaySound, CompleteSound},
    {"playMusic", Cmd::FLAG_AUDIO, "Plays a music", PlayMusic, CompleteMusic},
    {"stopMusic", Cmd::FLAG_AUDIO, "Stops the currently playing music", [](auto&) { StopMusic(); }},
    {"testReverb", Cmd::FLAG_AUDIO, "Tests a reverb preset.", TestReverb, CompleteReverb},
};

} // namespace
} // namespace Audio
