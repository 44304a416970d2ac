#include <gmock/gmock.h>

#include "support/audio/recording.h"
#include "system/harness/engine.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The two tones of the sample game's hum.
constexpr float HUM_LOW = 220, HUM_HIGH = 331;

/// The engine outside a map, where the sample cgame listens from the origin, facing +x.
struct SampleSounds : testing::Test {
    /// Lets the engine play until the mix has grown by this much.
    void Play(float seconds) {
        const size_t end = recording.Size() + static_cast<size_t>(seconds * Recording::BYTES_PER_SECOND);
        for (int frames = 0; recording.Size() < end; frames++) {
            ASSERT_LT(frames, 10'000) << "The mix does not grow";
            engine.WaitFrames(1);
        }
    }

    /// A stretch of the mix, from when what has been asked for so far is surely in it.
    Mix Listen(float seconds = 0.2f) {
        Play(0.15f);
        const size_t start = recording.Size();
        Play(seconds + 0.01f);
        return recording.From(start, seconds);
    }

    TempDir dir;
    Recording recording{dir};
    Engine engine{{
        .settings = {{"audio.al.checkAllCalls", "1"},
                     {"logs.level.audio", "notice"},
                     {"audio.volume.master", "1"},
                     {"audio.volume.effects", "1"},
                     {"audio.volume.music", "1"}},
        .environment = recording.Environment(),
    }};
};

} // namespace

TEST_F(SampleSounds, TheViewerPlaysASoundAtTheListenerOrAtAPlace) {
    engine.Run("view.sound sound/hum");
    const Mix local = Listen();
    EXPECT_GT(local.left.Level(HUM_LOW), 0.02f);
    EXPECT_NEAR(local.right.Level(HUM_LOW) / local.left.Level(HUM_LOW), 1, 0.1f);
    EXPECT_NEAR(local.Level(HUM_HIGH) / local.Level(HUM_LOW), 0.6f, 0.1f);

    Play(1);
    engine.Run("view.sound sound/hum 0 -120 0");
    const Mix placed = Listen();
    // The other side hears the reverb.
    EXPECT_GT(placed.right.Level(HUM_LOW), 2 * placed.left.Level(HUM_LOW));

    // The samples that the menu registered stay, and a missing one is the silent error sample.
    Play(2.5f);
    EXPECT_THAT(engine.Run("view.sound sound/missing"), HasSubstr("Sound file 'sound/missing' not found."));
    EXPECT_EQ(Listen().left.Peak(), 0);
    EXPECT_EQ(engine.Run("view.sound; view.sound sound/hum 0 0"),
              "usage: view.sound <sound> [x y z]\nusage: view.sound <sound> [x y z]");
    EXPECT_THAT(engine.Log(), Not(HasSubstr("OpenAL error")));
}

TEST_F(SampleSounds, TheViewerStartsMusicThatLoopsUntilItIsCleared) {
    // The hum lasts a second. After the step it repeats, and so does a lead-in without a loop.
    for (const char* music : {"view.music sound/step sound/hum", "view.music sound/hum"}) {
        engine.Run(music);
        Play(1.5f);
        const Mix later = Listen(0.5f);
        EXPECT_GT(later.Level(HUM_LOW), 0.04f) << music;
        EXPECT_NEAR(later.Level(HUM_HIGH) / later.Level(HUM_LOW), 0.6f, 0.1f) << music;
    }
    engine.Run("view.clear");
    EXPECT_EQ(Listen().left.Peak(), 0);
    EXPECT_THAT(engine.Log(), Not(HasSubstr("OpenAL error")));
}

TEST_F(SampleSounds, PlayAgainAfterARestartOfTheAudio) {
    engine.Run("view.music sound/hum");
    engine.WaitFor("Loaded cgame VM module");
    engine.Send("snd_restart");
    // The restart of the video that follows starts cgame again.
    engine.WaitFor("Loaded cgame VM module");
    EXPECT_EQ(Listen().left.Peak(), 0);
    engine.Run("view.sound sound/hum 0 120 0");
    const Mix placed = Listen();
    EXPECT_GT(placed.left.Level(HUM_LOW), 2 * placed.right.Level(HUM_LOW));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("OpenAL error")));
}

TEST(SampleSoundsWithoutADevice, TheGameGoesOnInSilence) {
    Engine engine({.environment = {{"ALSOFT_DRIVERS", "none"}}});
    engine.WaitFor("Couldn't initialize the audio subsystem.");
    engine.Run("view.sound sound/hum; view.sound sound/hum 0 120 0; view.music sound/step sound/hum; view.clear");
    engine.WaitFrames(2);
    EXPECT_EQ(engine.Quit(), 0);
}
