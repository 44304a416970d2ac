// cgame's sound calls, judged by the mix that OpenAL writes to a file.

#include "abi/cgame_syscalls.h"
#include "abi/common_messages.h"
#include "abi/entity_state.h"
#include "abi/ipc/command_buffer.h"
#include "abi/ipc/shared_memory.h"
#include "engine/audio/audio.h"
#include "engine/client/cgame/module_end.h"
#include "engine/core/clock.h"
#include "engine/core/frame_state.h"
#include "support/audio/recording.h"
#include "support/filesystem/test_file_system.h"

using namespace CGameCall;

namespace {

using Content::WriteWav;

constexpr int LISTENER = 0, OTHER = 5;
const Vec3 LEFT(0, 120, 0), RIGHT(0, -120, 0), NOWHERE(NAN, 0, 0);
const Axis FACING_X(1);

enum class Heard { LEFT, RIGHT, BOTH, NOTHING };

struct CGameSoundCalls : ModuleEnd {
    CGameSoundCalls() {
        recording.UseHere();
        Com_RegisterFrameCvars();
        Testing::RunCommands(
            "audio.al.checkAllCalls on; audio.volume.master 1; audio.volume.effects 1;"
            "audio.volume.music 1");
        Call<VM::CG_CMD_BUFFER_SET_MEMORY>(memory);
    }
    ~CGameSoundCalls() override {
        Audio::Shutdown();
        EXPECT_FALSE(log.Contains("OpenAL error")) << log.Text();
    }

    /// With the listener at the origin, facing +x, and without reverb.
    void Start() {
        ASSERT_TRUE(Audio::Init());
        Queue<CG_S_UPDATE_ENTITY_POSITION>(LISTENER, Vec3(0));
        Queue<CG_S_SET_LISTENER>(LISTENER, FACING_X);
        for (int slot = 0; slot < 3; slot++)
            Queue<CG_S_SET_REVERB>(slot, "none", 0.0f);
        ASSERT_EQ(Consume(), "");
        Audio::Update();
    }

    template <typename Msg, typename... Values>
    void Queue(const Values&... values) {
        Record(IPC::Encode<Msg>(values...).Data());
    }
    void Record(ByteSpan record) { ASSERT_TRUE(writer.TryWrite(record)); }

    /// Runs what was queued, and returns the drop, if any.
    std::string Consume() {
        return DropMessage([&] { Call<VM::CG_CMD_BUFFER_CONSUME>(); });
    }

    /// Audio frames, each after a consume of what `everyFrame` queues, until the mix has grown by this much.
    void Play(float seconds) {
        const size_t end = recording.Size() + static_cast<size_t>(seconds * Testing::Recording::BYTES_PER_SECOND);
        while (recording.Size() < end) {
            everyFrame();
            EXPECT_EQ(Consume(), "");
            Audio::Update();
            Sys::SleepMilliseconds(2);
        }
    }

    /// A stretch of the mix, from when what has been queued so far is surely in it.
    Mix Listen(float seconds = 0.1f) {
        EXPECT_EQ(Consume(), "");
        Play(0.12f);
        const size_t start = recording.Size();
        Play(seconds + 0.01f);
        return recording.From(start, seconds);
    }

    static Heard Side(const Mix& mix, float hertz = 400) {
        const float left = mix.left.Level(hertz), right = mix.right.Level(hertz);
        if (mix.left.Peak() == 0 && mix.right.Peak() == 0)
            return Heard::NOTHING;
        if (left > 5 * right)
            return Heard::LEFT;
        if (right > 5 * left)
            return Heard::RIGHT;
        return Heard::BOTH;
    }

    Testing::Recording recording{Testing::Recording::ProcessDir()};
    Testing::TestFileSystem files{{
        {"sound/null.wav", WriteWav({{0}})},
        {"low.wav", WriteWav(Tone(400, 30))},
        {"low-loop.wav", WriteWav(Tone(400, 0.1f))},
        {"high-loop.ogg", Content::WriteVorbis(Tone(1000, 0.1f))},
    }};
    IPC::SharedMemory memory = IPC::SharedMemory::Create(IPC::SharedMemory::GRANULE);
    IPC::CommandBufferWriter writer{memory.Data()};
    std::function<void()> everyFrame = [] {};
};

} // namespace

TEST_F(CGameSoundCalls, ASoundPlaysWhereItsRecordSays) {
    Start();
    const int low = Call<CG_S_REGISTER_SOUND>("low");
    Queue<CG_S_UPDATE_ENTITY_POSITION>(OTHER, LEFT);
    Queue<CG_S_UPDATE_ENTITY_POSITION>(MAX_GENTITIES - 1, LEFT);
    const struct {
        bool hasOrigin;
        Vec3 origin;
        int entity, sample;
        Heard heard;
    } rows[] = {
        // The flag puts it at the origin even when the entity is the listener's.
        {true, LEFT, LISTENER, low, Heard::LEFT},
        {false, RIGHT, MAX_GENTITIES, low, Heard::RIGHT},
        {false, RIGHT, -1, low, Heard::RIGHT},
        {false, NOWHERE, OTHER, low, Heard::LEFT},
        {false, NOWHERE, MAX_GENTITIES - 1, low, Heard::LEFT},
        {false, RIGHT, LISTENER, low, Heard::BOTH},
        {true, NOWHERE, OTHER, low, Heard::NOTHING},
        {true, LEFT, LISTENER, low + 100, Heard::NOTHING},
        {true, LEFT, LISTENER, -1, Heard::NOTHING},
    };
    for (const auto& [hasOrigin, origin, entity, sample, heard] : rows) {
        Audio::StopAllSounds();
        Queue<CG_S_START_SOUND>(hasOrigin, origin, entity, sample);
        EXPECT_EQ(Side(Listen()), heard) << hasOrigin << " " << entity << " " << sample;
    }

    for (const auto& [sample, heard] : {std::pair{low, Heard::BOTH}, {-1, Heard::NOTHING}, {low + 1, Heard::NOTHING}}) {
        Audio::StopAllSounds();
        Queue<CG_S_START_LOCAL_SOUND>(sample);
        EXPECT_EQ(Side(Listen()), heard) << sample;
    }
}

TEST_F(CGameSoundCalls, TheListenerFacesAlongAxis0WithAxis2Up) {
    Start();
    Queue<CG_S_START_SOUND>(true, LEFT, LISTENER, Call<CG_S_REGISTER_SOUND>("low"));
    EXPECT_EQ(Side(Listen()), Heard::LEFT);

    // Turned round, with axis 1 left as it was: only axis 0 and axis 2 count.
    const Axis turned(Vec3(-1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    Queue<CG_S_SET_LISTENER>(LISTENER, turned);
    EXPECT_EQ(Side(Listen()), Heard::RIGHT);

    // Beyond the sound, turned round, it would be on the left; but an axis with a number that is not finite moves
    // nothing.
    Queue<CG_S_UPDATE_ENTITY_POSITION_VELOCITY>(OTHER, 2.0f * LEFT, Vec3(INFINITY, 0, 0));
    Queue<CG_S_SET_LISTENER>(OTHER, Axis(turned[0], NOWHERE, turned[2]));
    EXPECT_EQ(Side(Listen()), Heard::RIGHT);
    // The position was kept, and the velocity left out.
    Queue<CG_S_SET_LISTENER>(OTHER, turned);
    EXPECT_EQ(Side(Listen()), Heard::LEFT);
}

TEST_F(CGameSoundCalls, MusicAndLoopsPlayUntilTheyAreStopped) {
    Start();
    // Each name ends at its first NUL.
    Queue<CG_S_START_MUSIC>(std::string("low-loop\0.ogg", 13), std::string("high-loop\0", 10));
    Play(0.5f);
    const Mix music = Listen(0.3f);
    EXPECT_GT(music.Level(1000), 0.3f);
    EXPECT_LT(music.Level(400), 0.02f);
    Queue<CG_S_STOP_MUSIC>();
    EXPECT_EQ(Side(Listen()), Heard::NOTHING);

    const int loop = Call<CG_S_REGISTER_SOUND>("low-loop");
    const auto add = [&] {
        Queue<CG_S_CLEAR_LOOPING_SOUNDS>();
        Queue<CG_S_ADD_LOOPING_SOUND>(OTHER, loop);
    };
    everyFrame = add;
    Queue<CG_S_UPDATE_ENTITY_POSITION>(OTHER, RIGHT);
    EXPECT_EQ(Side(Listen()), Heard::RIGHT);

    // A loop that is not added again fades out, and comes back when it is.
    everyFrame = [&] { Queue<CG_S_CLEAR_LOOPING_SOUNDS>(); };
    Queue<CG_S_STOP_LOOPING_SOUND>(OTHER);
    Queue<CG_S_STOP_LOOPING_SOUND>(MAX_GENTITIES);
    Play(0.3f);
    EXPECT_EQ(Side(Listen()), Heard::NOTHING);
    everyFrame = add;
    EXPECT_EQ(Side(Listen()), Heard::RIGHT);
}

TEST_F(CGameSoundCalls, AReverbSlotChangesOnlyWithASlotAndARatioThatAreGood) {
    const struct {
        int slot;
        float ratio;
        bool tail;
    } rows[] = {{0, 7, true}, {1, 1, true}, {2, 0.5f, true}, {3, 1, false}, {-1, 1, false}, {0, NAN, false}};
    for (const auto& [slot, ratio, tail] : rows) {
        Audio::Shutdown();
        Start();
        Queue<CG_S_SET_REVERB>(slot, "hangar", ratio);
        EXPECT_EQ(Consume(), "");
        Audio::Update();
        // The sound lasts a tenth of a second; what is heard after it is the tail.
        Queue<CG_S_START_SOUND>(true, Vec3(50, 0, 0), LISTENER, Call<CG_S_REGISTER_SOUND>("low-loop"));
        EXPECT_EQ(Consume(), "");
        Play(0.15f);
        EXPECT_EQ(Listen().left.Peak() > 0.002f, tail) << slot << " " << ratio;
    }
}

TEST_F(CGameSoundCalls, RegistrationAnswersHandlesOfTheRunningAudio) {
    EXPECT_EQ(Call<CG_S_REGISTER_SOUND>("low"), 0);
    Start();
    const int error = Call<CG_S_REGISTER_SOUND>("sound/null");
    EXPECT_EQ(Call<CG_S_REGISTER_SOUND>("missing"), error);

    Queue<CG_S_BEGIN_REGISTRATION>();
    EXPECT_EQ(Consume(), "");
    const int low = Call<CG_S_REGISTER_SOUND>("low");
    EXPECT_NE(low, error);
    Queue<CG_S_END_REGISTRATION>();
    Queue<CG_S_START_LOCAL_SOUND>(low);
    EXPECT_GT(Listen().Level(400), 0.4f);

    // As after "snd_restart": the module's old handles name nothing.
    Audio::Shutdown();
    Start();
    Queue<CG_S_START_LOCAL_SOUND>(low);
    EXPECT_EQ(Side(Listen()), Heard::NOTHING);
}

TEST_F(CGameSoundCalls, ACallThatCannotBeReadDropsAndPlaysNothing) {
    Start();
    const int low = Call<CG_S_REGISTER_SOUND>("low");
    const Bytes whole = ToBytes(IPC::Encode<CG_S_START_SOUND>(true, LEFT, LISTENER, low).Data());
    Record(ByteSpan(whole).first(whole.size() - 1));
    EXPECT_EQ(Consume(), "IPC: Unexpected end of message");
    EXPECT_EQ(Side(Listen()), Heard::NOTHING);

    // A record may have bytes to spare, a call may not.
    Util::Writer padded = IPC::Encode<CG_S_START_LOCAL_SOUND>(low);
    padded.Write<uint32_t>(low);
    Record(padded.Data());
    EXPECT_EQ(Side(Listen()), Heard::BOTH);
    Util::Writer call = IPC::Encode<CG_S_REGISTER_SOUND>("high-loop");
    call.Write<uint8_t>(0);
    EXPECT_EQ(DropMessage([&] { Serve(call); }), "Reader: Unread bytes at end of message");
    EXPECT_EQ(Testing::RunCommands("listAudioSamples"), "low\nsound/null\n2 samples");
}
