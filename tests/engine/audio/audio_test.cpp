// Judged by the mix that OpenAL writes to a file.

#include "engine/audio/audio.h"

#include <filesystem>
#include <functional>

#include <AL/al.h>
#include <gmock/gmock.h>

#include "abi/entity_state.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/filesystem/held_memory.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/settings.h"
#include "support/audio/mix.h"
#include "support/audio/recording.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"
#include "support/own_process.h"

namespace {

using namespace Audio;
using Content::WriteWav;
using testing::ElementsAre;
using testing::HasSubstr;
using Testing::InOwnProcess;
using testing::Not;
using Testing::RunCommands;

constexpr int LISTENER = 0, OTHER = 5, NO_ENTITY = -1, NO_SLOT = -1;
// Four bytes are one stereo frame of 16-bit samples. This fits the mix only while the rate equals
// the frequency in OPENAL_CONFIG.
constexpr size_t BYTES_PER_SECOND = Content::Sound::RATE * 4;

/// What a sound decodes to, in 16-bit samples.
uint64_t SampleBytes(const Content::Sound& sound) {
    return sound.samples.size() * sizeof(int16_t);
}

// Runs the real audio system on a device that writes its output to mix.wav, and measures pitches
// and peaks in that file. A test calls Start, asks for sounds, and then takes a stretch with
// Listen, or the entire file with Whole. The environment has to be set before the first Init, so
// the constructor does it and leaves Init to Start.
class AudioMix : public testing::Test {
protected:
    AudioMix() {
        std::string microphone = dir.Write("microphone.raw", Microphone());
        setenv("ALSA_CONFIG_PATH", dir.Write("alsa.conf", Str::Format(ALSA_CONFIG, microphone)).c_str(), 1);
        setenv("ALSOFT_CONF", dir.Write("openal.conf", Str::Format(OPENAL_CONFIG, dir.Path("mix.wav"))).c_str(), 1);
        // This variable would take precedence over the drivers line of the written configuration.
        unsetenv("ALSOFT_DRIVERS");
        Com_RegisterFrameCvars();
        RunCommands("audio.al.checkAllCalls on; audio.volume.master 1; audio.volume.effects 1; audio.volume.music 1");
    }

    // Shutdown comes before the check, so errors raised while stopping are found as well. The
    // members still exist at this point; cvars, declared last, is the first of them to go.
    ~AudioMix() override {
        Shutdown();
        EXPECT_FALSE(log.Contains("OpenAL error")) << log.Text();
    }

    /// Starts with the listener at the origin, facing +x, and without reverb.
    void Start() {
        // A failed ASSERT leaves only Start, and the test that called it goes on.
        ASSERT_TRUE(Init());
        UpdateListener(LISTENER, Axis(1));
        for (int slot = 0; slot < 3; slot++)
            UpdateReverbSlot(slot, "none", 0);
        Update();
    }

    // Rounded down to a multiple of four, so that a stretch read from here doesn't begin in the
    // middle of a stereo frame: 1003 bytes count as 1000.
    size_t Recorded() const { return std::filesystem::file_size(dir.Path("mix.wav")) / 4 * 4; }

    /// Runs audio frames until the mix has grown by this much.
    void Play(float seconds) {
        // Time is measured by the growth of the file and not by a clock, so a slow machine only
        // takes longer. The end is fixed before the first frame. It needs a running device, since
        // nothing else makes the file grow.
        for (size_t end = Recorded() + static_cast<size_t>(seconds * BYTES_PER_SECOND); Recorded() < end;) {
            Frames(1);
            Sys::SleepMilliseconds(2);
        }
    }

    // Looping sounds have to be added anew in each frame, so everyFrame runs ahead of the Update
    // that uses them. This counts frames only and doesn't wait for the mix.
    void Frames(int count) {
        for (int i = 0; i < count; i++) {
            everyFrame();
            Update();
        }
    }

    /// A stretch of the mix, from when what has been asked for so far is surely in it.
    Mix Listen(float seconds = 0.1f) {
        // What was mixed before the latest calls passes by during this time and is left out of the
        // stretch.
        Play(0.12f);
        size_t start = Recorded();
        // The file grows a little beyond the stretch, so that the substr below finds all its
        // bytes.
        Play(seconds + 0.01f);
        return Mix(AsBytes(dir.Read("mix.wav").substr(start, static_cast<size_t>(seconds * BYTES_PER_SECOND + 4))));
    }

    Mix Whole() const {
        std::string file = dir.Read("mix.wav");
        // The samples begin after the "data" tag and the four bytes of its size, hence 8.
        return Mix(AsBytes(file).subspan(file.find("data") + 8));
    }

    // With the defaults the sound is placed in the world and belongs to no entity. An entity of
    // LISTENER or `local` makes it the player's own, for which no reverb is expected.
    struct TailCase {
        int slot;
        std::string_view commands;
        int entity = NO_ENTITY;
        bool local = false;
    };

    /// The loudest of what follows a short sound from 50 units ahead, after a fresh start with hangar at a large
    /// ratio on `slot` and the commands run.
    float Tail(const TailCase& row) {
        // Each case gets a new device, so no tail of an earlier case can reach the measurement.
        Shutdown();
        Start();
        if (row.slot != NO_SLOT)
            UpdateReverbSlot(row.slot, "hangar", 7);
        RunCommands(row.commands);
        Update();
        int sfx = RegisterSample("low-loop");
        row.local ? StartLocalSound(sfx) : StartSound({50, 0, 0}, row.entity, sfx);
        // The sound lasts 0.1 s. With the 0.12 s that Listen lets pass, the stretch starts 0.27 s
        // after the sound did, so only reverb can be in it and a dry sound measures exactly 0.
        Play(0.15f);
        return Listen().left.Peak();
    }

    /// Six channels in the order of Vorbis: 400 Hz from the front left, 1000 Hz from the rear right.
    static Content::Sound Surround() {
        Content::Sound surround{{}, 6};
        const Content::Sound low = Tone(400, 1), high = Tone(1000, 1);
        for (size_t i = 0; i < low.samples.size(); i++)
            surround.samples.insert(surround.samples.end(), {low.samples[i], 0, 0, 0, high.samples[i], 0});
        return surround;
    }

    // The first 44 bytes are the WAV header. They are cut off because the fake device reads raw
    // samples.
    static Bytes Microphone() {
        // At the capture's 16 kHz this is 500 Hz.
        return ToBytes(ByteSpan(WriteWav(Tone(1500, 1))).subspan(44));
    }

    // Capture reads the samples from the infile; playback through this device would go nowhere.
    static constexpr std::string_view ALSA_CONFIG =
        R"(pcm.fake { type file; slave.pcm { type null }; file "/dev/null"; infile "%s"; format raw })";
    // The wave driver comes first and takes the playback, but it cannot capture, so ALSA is there
    // for the microphone. HRTF, dither and the limiter would change the samples: without them
    // silence is exactly 0 and levels can be compared.
    static constexpr std::string_view OPENAL_CONFIG =
        "[general]\ndrivers=wave,alsa\nsample-type=int16\nchannels=stereo\nfrequency=48000\nstereo-encoding=panpot\n"
        "hrtf=false\ndither=false\noutput-limiter=false\nperiod_size=256\n[alsa]\ncapture=fake\n[wave]\nfile=%s\n";

    // The directory belongs to the process and not to one test, so the paths in the configuration
    // that OpenAL has read once hold for later tests too.
    const Testing::TempDir& dir = Testing::Recording::ProcessDir();
    Testing::TestFileSystem files{{
        {"sound/null.wav", WriteWav({{0}})},
        {"low.wav", WriteWav(Tone(400, 30))},
        {"low-loop.wav", WriteWav(Tone(400, 0.1f))},
        {"high-loop.ogg", Content::WriteVorbis(Tone(1000, 0.1f))},
        {"Surround.ogg", Content::WriteVorbis(Surround())},
        {"Wide.ogg", Content::WriteVorbis({Tone(400, 0.1f).samples, 9})},
        {"junk.wav", "junk"},
    }};
    Testing::LogCapture log;
    // Tests put in lambdas that refer to their own locals. That works because the destructor,
    // which runs after those locals are gone, plays no more frames.
    std::function<void()> everyFrame = [] {};
    /// The volumes that it sets and what a test changes, given back after the audio system has stopped.
    const Testing::CvarGuard cvars;
};

TEST_F(AudioMix, TheLevelFollowsTheVolumes) {
    Start();
    RunCommands("playSound low; playMusic high-loop");
    Mix full = Listen();
    ASSERT_GT(full.Level(400), 0.4f);
    ASSERT_GT(full.Level(1000), 0.4f);
    // Levels are taken relative to the mix at full volume, which cancels whatever panning and
    // decoding do to the amplitude.
    auto relative = [&](float hertz) { return Listen().Level(hertz) / full.Level(hertz); };

    RunCommands("audio.volume.master 0.8");
    // A volume is not a plain factor: at 0.8 the amplitude falls to 0.549 of the full one.
    EXPECT_NEAR(relative(400), 0.549f, 0.01f);
    EXPECT_NEAR(relative(1000), 0.549f, 0.01f);
    RunCommands("audio.volume.master 1; audio.volume.effects 0.8; audio.volume.music 0");
    Frames(50);
    EXPECT_NEAR(relative(400), 0.44f, 0.01f);
    EXPECT_LT(relative(1000), 0.01f);
    RunCommands("audio.muteWhenUnfocused on");
    Cvar_Set("com_unfocused", "1");
    EXPECT_LT(Listen().left.Peak(), 0.001f);
}

TEST_F(AudioMix, APlacedSoundHasASideAndFadesWithDistance) {
    Start();
    auto hear = [&](Vec3 place, int entity = NO_ENTITY) {
        // Without this the sound of the previous call, 30 s long, would still be in the mix.
        StopAllSounds();
        StartSound(place, entity, RegisterSample("low"));
        return Listen();
    };
    // A number that is no entity's means the place.
    Mix left = hear({0, 120, 0}), right = hear({0, -120, 0}, MAX_GENTITIES), far = hear({0, 480, 0});
    // The listener faces +x, so +y is on the left.
    EXPECT_GT(left.left.Level(400), 5 * left.right.Level(400));
    EXPECT_GT(right.right.Level(400), 5 * right.left.Level(400));
    // Four times the distance, 480 against 120, leaves a quarter of the level.
    EXPECT_NEAR(far.Level(400) / left.Level(400), 0.25f, 0.02f);
    // A place that is not a number gives silence, and must not upset the sounds after it.
    EXPECT_EQ(hear({NAN, 0, 0}).left.Peak(), 0);

    // An entity's sound is where the entity is.
    UpdateEntityPosition(OTHER, {0, 120, 0});
    // The place is deliberately unusable: the sound can only be heard if the position of the
    // entity is taken instead.
    Mix onEntity = hear({NAN, 0, 0}, OTHER);
    EXPECT_GT(onEntity.left.Level(400), 5 * onEntity.right.Level(400));
}

TEST_F(AudioMix, MusicLeadsInAndThenLoops) {
    Start();
    StartMusic("low-loop", "high-loop");
    // A second Init while running succeeds and must leave the music playing.
    EXPECT_TRUE(Init());
    // The lead-in lasts 0.1 s, so by now only the loop should be left.
    Play(0.5f);
    Mix later = Listen(0.3f);
    EXPECT_GT(later.Level(1000), 0.3f);
    EXPECT_LT(later.Level(400), 0.02f);
    // The lead-in is a short part of the whole file, which is why its level there is so low.
    EXPECT_GT(Whole().Level(400), 0.002f);

    // Asked for while samples wait to be loaded, and with nothing but a lead-in.
    BeginRegistration();
    // The only file of that name is low-loop.wav: a name with another extension still finds it.
    RunCommands("playMusic low-loop.opus");
    Frames(2);
    EndRegistration();
    Play(0.3f);
    EXPECT_GT(Listen().Level(400), 0.3f);
    RunCommands("stopSounds");
    EXPECT_EQ(Listen().left.Peak(), 0);
}

TEST_F(AudioMix, ALoopFollowsItsEntityAndFadesWhenNoLongerAdded) {
    Start();
    int sfx = RegisterSample("low-loop");
    // The lambda holds sfx by reference, so assigning to sfx further down changes the loop without
    // setting everyFrame again.
    everyFrame = [&] { AddEntityLoopingSound(OTHER, sfx); };
    UpdateEntityPosition(OTHER, {0, 100, 0});
    Mix before = Listen();
    // The velocity is not a number, yet the new position has to take effect: the loop moves from
    // left to right.
    UpdateEntityPositionVelocity(OTHER, {0, -100, 0}, {NAN, 0, 0});
    Mix after = Listen();
    EXPECT_GT(before.left.Level(400), 5 * before.right.Level(400));
    EXPECT_GT(after.right.Level(400), 5 * after.left.Level(400));

    sfx = RegisterSample("high-loop");
    // The old sample needs some frames to give way to the new one, and 51 are enough.
    Frames(51);
    Mix changed = Listen();
    EXPECT_GT(changed.Level(1000), 20 * changed.Level(400));

    // The loop is no longer added. It has to fade out by itself within the next 51 frames, down to
    // exact silence.
    everyFrame = [] {};
    Frames(51);
    EXPECT_EQ(Listen().right.Peak(), 0);
}

TEST_F(AudioMix, AnApproachingSoundIsHigherByTheDopplerSetting) {
    Start();
    int sfx = RegisterSample("low-loop");
    everyFrame = [&] { AddEntityLoopingSound(OTHER, sfx); };
    UpdateEntityPositionVelocity(OTHER, {100, 0, 0}, {-2000, 0, 0});
    // The speed of sound over itself less the share of the speed that the setting takes.
    float higher = 400 * 8940.1035f / (8940.1035f - 0.4f * 2000);
    Mix moving = Listen();
    EXPECT_GT(moving.Level(higher), 10 * moving.Level(400));

    RunCommands("audio.dopplerExaggeration 0");
    Mix plain = Listen();
    EXPECT_GT(plain.Level(400), 10 * plain.Level(higher));
}

TEST_F(AudioMix, EachSlotGivesATailToPlacedSoundsOnly) {
    for (int slot = 0; slot < 3; slot++)
        EXPECT_GT(Tail({slot}), 0.002f) << slot;
    // The test reverb works without any slot being set.
    EXPECT_GT(Tail({NO_SLOT, "testReverb hangar"}), 0.002f);
    // Stopping the test gives the slot its own reverb back; otherwise "none" would stay in force
    // and there would be no tail.
    EXPECT_GT(Tail({1, "testReverb none; testReverb stop"}), 0.002f);
    // "none" as the test reverb overrides the slot. The other two rows are the listener's own
    // sound and a local one, which stay dry though slot 0 has a reverb.
    for (const TailCase& silent : {TailCase{1, "testReverb none"}, {0, "", LISTENER}, {0, "", NO_ENTITY, true}})
        EXPECT_EQ(Tail(silent), 0) << silent.commands;

    UpdateReverbSlot(0, "CAVE", 1);
    EXPECT_TRUE(log.Contains("Reverb preset 'CAVE' doesn't exist."));
}

// OpenAL reads its settings and drivers once in a process: a test that changes them has a process of its own.
TEST_F(AudioMix, SoundsFeedOnlyTheSlotsThatTheDeviceGrants) {
    InOwnProcess([&] {
        // Written before Tail first opens the device. With one send per source, slot 0 still gets
        // the sound while slot 2 gets nothing.
        dir.Write("openal.conf", Str::Format(OPENAL_CONFIG, dir.Path("mix.wav")) + "[general]\nsends=1\n");
        EXPECT_GT(Tail({0}), 0.002f);
        EXPECT_EQ(Tail({2}), 0);
    });
}

TEST_F(AudioMix, MusicThatLostItsSourceDoesNotStopTheNewOwner) {
    Start();
    StartMusic("", "high-loop");
    int far = RegisterSample("low");
    // These sounds are too far away to be heard, but each asks for a source. The local sound after
    // them then has to take one that is in use, and the music loses its own. If stopMusic went by
    // the old source, it would silence the local sound.
    for (int i = 0; i < 139; i++)
        StartSound({1e7f, 0, 0}, NO_ENTITY, far);
    StartLocalSound(far);
    RunCommands("stopMusic");
    Mix mix = Listen();
    EXPECT_GT(mix.Level(400), 0.4f);
    EXPECT_LT(mix.Level(1000), 0.02f);
}

// A sound keeps the share of whoever registered it, also when it is loaded at the end of a registration that another
// ends, and gives it back when it goes.
TEST_F(AudioMix, ASoundIsInTheShareOfWhoRegisteredIt) {
    using FS::Owner;
    // Taken before Start, because the audio system itself may hold samples for the engine. The
    // second reading, after Start, is the base for what the test adds.
    const uint64_t enginesBefore = FS::HeldBy(Owner::ENGINE);
    Start();
    const uint64_t engines = FS::HeldBy(Owner::ENGINE);
    // From here on samples are only noted, and loaded in EndRegistration.
    BeginRegistration();
    {
        const FS::ReadingFor reading(Owner::CGAME);
        RegisterSample("low");
    }
    RegisterSample("low-loop");
    {
        // The end is called in the name of the cgame, although low-loop was registered by the
        // engine. Charging whoever is current while loading would put both sounds on the cgame.
        const FS::ReadingFor reading(Owner::CGAME);
        EndRegistration();
    }
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), SampleBytes(Tone(400, 30)));
    EXPECT_EQ(FS::HeldBy(Owner::ENGINE) - engines, SampleBytes(Tone(400, 0.1f)));
    Shutdown();
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
    EXPECT_EQ(FS::HeldBy(Owner::ENGINE), enginesBefore);
}

// A compressed sound holds what it decodes to, many times its file: that is what its registrar's share is charged
// for, and what it refuses. The engine's own share is not the module's.
TEST_F(AudioMix, ASoundTakesTheShareOfWhatItDecodesTo) {
    using FS::Owner;
    const Content::Sound minute = Tone(400, 60);
    // Makes sure that the test can tell the two sizes apart: the file is less than a tenth of what
    // it decodes to.
    ASSERT_LT(Content::WriteVorbis(minute).size() * 10, SampleBytes(minute));
    files.Mount({{"minute.ogg", Content::WriteVorbis(minute)}});
    // A minute of mono is 60 * 48000 * 2 = 5760000 bytes, more than 5 MiB (5242880) and less than
    // 6 MiB (6291456). So this limit refuses the sound and the later one lets it in.
    FS::fs_maxHeldSize.Set(5);
    Start();
    {
        const FS::ReadingFor reading(Owner::CGAME);
        // A refused sound gets the handle of the error sample, like one that cannot be read.
        EXPECT_EQ(RegisterSample("minute"), RegisterSample("sound/null"));
    }
    EXPECT_EQ(log.Count("Not reading 'minute.ogg' from pak '"), 1) << log.Text();
    EXPECT_THAT(log.Text(),
                HasSubstr("': what the cgame holds of files read from paks would pass fs_maxHeldSize, 5 MiB"));
    // Nothing stays charged for the refused sound, nor for the error sample, which was asked for
    // here as well.
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);

    FS::fs_maxHeldSize.Set(6);
    {
        const FS::ReadingFor reading(Owner::CGAME);
        EXPECT_NE(RegisterSample("minute.ogg"), RegisterSample("sound/null"));
    }
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), SampleBytes(minute));
    StartLocalSound(RegisterSample("minute.ogg"));
    EXPECT_GT(Listen().Level(400), 0.4f);
    Shutdown();
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
}

TEST_F(AudioMix, ASoundFileIsChosenByPakAndThenByExtension) {
    // The unreadable high-loop.wav is in a later pak than high-loop.ogg, so the pak decides before
    // the extension. Within one pak .wav goes before .ogg, so the junk in both.ogg is never
    // reached. For low-loop.ogg only a .wav exists.
    files.Mount({{"high-loop.wav", "in a later pak"}, {"both.wav", WriteWav(Tone(400, 0.1f))}, {"both.ogg", "junk"}});
    Start();
    int error = RegisterSample("sound/null");
    for (std::string_view name : {"high-loop", "both", "low-loop.ogg"})
        EXPECT_NE(RegisterSample(name), error) << name;
}

TEST_F(AudioMix, TheSampleGameSoundsLoad) {
    files.MountBuilt("graventhorpe");
    Start();
    int error = RegisterSample("sound/null");
    std::vector<std::string> names = FS::PakPath::ListFiles("sound");
    // Without this an empty list would pass the loop below unnoticed.
    ASSERT_GE(names.size(), 4u);
    // It is the error sample itself, so comparing its handle with `error` would fail.
    std::erase(names, "null.wav");
    for (const std::string& name : names)
        EXPECT_NE(RegisterSample("sound/" + name), error) << name;
}

TEST_F(AudioMix, WhatCannotBeLoadedIsTheErrorSample) {
    files.Mount({{"high-loop.wav", "in a later pak"}, {"bare", "no extension"}});
    Start();
    int error = RegisterSample("sound/null");
    for (auto [name, warning] : {std::pair{"junk", "The format label in junk.wav"},
                                 {"Wide", "Wide.ogg has an unsupported number of channels."},
                                 {"bare.mp3", "No codec available for opening bare."},
                                 {"missing", ""}}) {
        EXPECT_EQ(RegisterSample(name), error);
        EXPECT_TRUE(log.Contains(warning)) << warning;
    }

    BeginRegistration();
    // Loading waits for EndRegistration, so even junk gets a handle of its own at first. After the
    // failed load that handle must still be harmless to play.
    int late = RegisterSample("junk"), high = RegisterSample("high-loop");
    EndRegistration();
    EXPECT_NE(late, error);
    StartLocalSound(late);
    // The junk is gone from the list once its load has failed.
    EXPECT_EQ(RunCommands("listAudioSamples"), "high-loop\nsound/null\n2 samples");

    // A handle of the run before names nothing.
    Shutdown();
    Start();
    // Handles go on rising over a restart and are not given out again. The loop can therefore try
    // each number up to the last old one, and -1 too, without hitting a new sample.
    EXPECT_GT(RegisterSample("low"), high);
    for (int sfx = -1; sfx <= high; sfx++)
        StartLocalSound(sfx);
    EXPECT_EQ(Listen().left.Peak(), 0);
}

TEST_F(AudioMix, ASurroundSoundIsHeardOnTheSidesOfItsSpeakers) {
    Start();
    StartLocalSound(RegisterSample("Surround"));
    Mix mix = Listen();
    // The front left keeps 1 / 2.414 = 0.41 of its level on its side and the rear right 0.707 /
    // 2.414 = 0.29, hence the lower bound for the right.
    EXPECT_GT(mix.left.Level(400), 0.15f);
    EXPECT_GT(mix.left.Level(400), 10 * mix.right.Level(400));
    EXPECT_GT(mix.right.Level(1000), 0.1f);
    EXPECT_GT(mix.right.Level(1000), 10 * mix.left.Level(1000));
}

TEST_F(AudioMix, AnErrorLeftByAnotherCallDoesNotFailALoad) {
    // With the checks on, the deliberate error below would be caught at once instead of being left
    // for the next call to find.
    RunCommands("audio.al.checkAllCalls off");
    Start();
    // OpenAL keeps the error of this invalid source until somebody reads it. A load that looks for
    // errors without discarding old ones first would take it for its own.
    alSourcePlay(0xDEAD);
    int low = RegisterSample("low");
    EXPECT_NE(low, RegisterSample("sound/null"));
    StartLocalSound(low);
    EXPECT_GT(Listen().Level(400), 0.4f);
}

TEST_F(AudioMix, TheCommandsSayHowToUseThem) {
    Start();
    for (auto [command, output] : {
             std::pair{"playSound", "usage: playSound /playSound <file> [<file>…] — play sound files"},
             {"playMusic", "usage: playMusic /playMusic <file> — play a music file"},
             {"playMusic low high-loop", "usage: playMusic /playMusic <file> — play a music file"},
             {"testReverb stop now",
              "usage: testReverb stop — stop the test\n"
              "usage: testReverb [preset name] — tests the reverb preset."},
             {"testReverb Generic", "Reverb preset 'Generic' doesn't exist."},
         })
        EXPECT_EQ(RunCommands(command), output);
    std::string listed = RunCommands("listAudioCmds");
    for (std::string_view name : {"printALInfo", "listAudioSamples", "stopSounds", "startSoundCaptureTest",
                                  "stopSoundCaptureTest", "playSound", "playMusic", "stopMusic", "testReverb"})
        EXPECT_THAT(listed, HasSubstr(name));
}

TEST_F(AudioMix, TheCaptureTestPlaysTheMicrophone) {
    Start();
    RunCommands("startSoundCaptureTest");
    Play(0.1f);
    // A restart ends the test, and what it played is fed no more.
    Shutdown();
    Start();
    EXPECT_THAT(RunCommands("printALInfo"), Not(HasSubstr("Using Capture Device")));
    // Starting twice must be no different from starting once.
    RunCommands("startSoundCaptureTest; startSoundCaptureTest");
    EXPECT_THAT(RunCommands("printALInfo"), HasSubstr(" - Using Capture Device: "));
    Update();

    // What has been captured plays out.
    RunCommands("stopSoundCaptureTest");
    Play(0.4f);
    Channel heard = Whole().left;
    EXPECT_GT(heard.Peak(), 0.2f);
    EXPECT_GT(heard.Level(500), 10 * heard.Level(400));
}

TEST_F(AudioMix, AMissingDeviceFallsBackToTheDefault) {
    RunCommands("audio.al.device nowhere");
    Start();
    EXPECT_TRUE(log.Contains("Could not open OpenAL device 'nowhere', trying the default device."));
    EXPECT_EQ(Cvar::GetValue("audio.al.availableDevices"), "Wave File Writer\n");
}

TEST_F(AudioMix, WithoutADeviceEverythingIsHarmless) {
    InOwnProcess([&] {
        // OpenAL reads this when it first loads its drivers, so it has to be set before Init.
        setenv("ALSOFT_DRIVERS", "none", 1);
        EXPECT_FALSE(Init());
        EXPECT_TRUE(log.Contains("Could not open an OpenAL device."));
        // Without a device a handle is still returned, and the calls below have to accept it.
        EXPECT_EQ(RegisterSample("low"), 0);
        AddEntityLoopingSound(OTHER, 0);
        Update();
        EXPECT_EQ(
            RunCommands("playSound low; playMusic low; stopSounds; startSoundCaptureTest; printALInfo; testReverb cave;"
                        "listAudioSamples"),
            "Audio is not running.\nAudio is not running.\n0 samples");

        EXPECT_THAT(Testing::CompleteLine("testReverb ST"), ElementsAre("stop"));
        EXPECT_EQ(Testing::CompleteLine("testReverb ").size(), 115u);
        // playSound takes many files and completes each of its arguments, playMusic only the
        // first.
        EXPECT_THAT(Testing::CompleteLine("playSound low hi"), ElementsAre("high-loop.ogg"));
        EXPECT_THAT(Testing::CompleteLine("playMusic low hi"), ElementsAre());
    });
}

} // namespace
