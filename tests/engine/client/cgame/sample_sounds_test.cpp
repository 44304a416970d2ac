// The sample game's sounds in the sample map, as the client hosts its cgame, judged by the recorded mix.

#include <gmock/gmock.h>

#include "common/scope_exit.h"
#include "engine/audio/audio.h"
#include "engine/client/cgame/cgame_library.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/re.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/renderer/gl/config.h"
#include "engine/sys/input/bindings.h"
#include "standin/game/game.h"
#include "support/audio/recording.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int ORB = 70, DOOR = 71;
/// The tones of the hum of an orb, and one of those of the door.
constexpr float HUM = 220, DOOR_TONE = 64;

/// The map's door, and an orb to the west of a camera that looks north from between the two.
struct SampleSoundsInTheMap : testing::Test {
    SampleSoundsInTheMap() {
        recording.UseHere();
        Com_RegisterFrameCvars();
        Testing::RunCommands("audio.volume.master 1; audio.volume.effects 1; audio.al.checkAllCalls on");
        renderer.files.MountBuilt("graventhorpe");
        renderer.files.MountBuilt("map-yard");
        renderer.Start();
        re = renderer.re;
        cls = {};
        cls.glconfig = glConfig;
        EXPECT_TRUE(Audio::Init());
        // What is heard from each side is then the sound alone.
        for (int slot = 0; slot < 3; slot++)
            Audio::UpdateReverbSlot(slot, "none", 0);

        Cvar::SetValue("vm.cgame.type", std::to_string(VM::TYPE_NATIVE_DLL));
        cgvm.Start();
        cgvm.CGameRocketInit();
        CL_ClearState();
        CL_ClearConnection();
        cl.gameState[CS_SERVERINFO] = "\\mapname\\yard";
        cls.state = ConnectionState::CONNECTED;
        Snapshot(1, 0);
        CL_InitCGame();
        CL_FirstSnapshot();
        Cmd::ExecuteCommand("view.camera 400 0 64 0 90 0");
    }
    ~SampleSoundsInTheMap() override {
        CL_ShutdownCGame();
        Audio::Shutdown();
        re = {};
        // It leaves the client as a process starts it, no team recorded, nor the team's configuration to run.
        CL_ClearState();
        CL_ClearConnection();
        cls = {};
        Cmd::ExecuteCommandBuffer();
        EXPECT_FALSE(renderer.Log().Contains("OpenAL error"));
    }

    /// The server's snapshot `number`, in which the door has made `doorEvents` sounds.
    static void Snapshot(int number, int doorEvents) {
        clSnapshot_t& snapshot = cl.snapshots[number];
        snapshot = {.valid = true, .serverTime = 100 * number, .messageNum = number};
        entityState_t orb{}, door{};
        orb.number = ORB;
        orb.eType = Game::ET_ORB;
        orb.origin = Vec3(250, 0, 64);
        orb.loopSound = Game::SOUND_HUM;
        door.number = DOOR;
        door.eType = Game::ET_DOOR;
        door.modelindex = 1;
        door.event = Game::SOUND_DOOR;
        door.eventSequence = doorEvents;
        snapshot.entities = {orb, door};
        cl.snap = snapshot;
        cl.serverTime = snapshot.serverTime;
    }

    /// Game frames, each with its audio frame, until the mix has grown by this much.
    void Play(float seconds) {
        const size_t end = recording.Size() + static_cast<size_t>(seconds * Testing::Recording::BYTES_PER_SECOND);
        while (recording.Size() < end) {
            // As the client draws its screen.
            renderer.DrawFrame([] {
                CL_CGameRendering();
                cgvm.CGameRocketFrame();
            });
            Audio::Update();
        }
    }

    Mix Listen(float seconds = 0.2f) {
        Play(0.15f);
        const size_t start = recording.Size();
        Play(seconds + 0.01f);
        return recording.From(start, seconds);
    }

    CGameLibrary library;
    Testing::Recording recording{Testing::Recording::ProcessDir()};
    Testing::RendererHost renderer{{.settings = {{"r_skipBackEnd", "1"}}, .start = false}};
    /// The module's team chooses the bindings.
    const ScopedValue<int> bindTeam{Keyboard::bindTeam, Keyboard::bindTeam};
};

} // namespace

TEST_F(SampleSoundsInTheMap, AnOrbHumsAndTheDoorSoundsWhereTheyAre) {
    const Mix hum = Listen();
    EXPECT_GT(hum.left.Level(HUM), 0.02f);
    EXPECT_GT(hum.left.Level(HUM), 5 * hum.right.Level(HUM));
    EXPECT_LT(hum.Level(DOOR_TONE), 0.005f);

    // The door is east, in the middle of its model: its origin is only how far it has moved, and is still 0.
    Snapshot(2, 1);
    const Mix door = Listen(0.3f);
    EXPECT_GT(door.right.Level(DOOR_TONE), 0.005f);
    EXPECT_GT(door.right.Level(DOOR_TONE), 3 * door.left.Level(DOOR_TONE));

    // The viewer silences the game.
    Cmd::ExecuteCommand("view.clear");
    Play(1);
    EXPECT_EQ(Listen().left.Peak(), 0);
}
