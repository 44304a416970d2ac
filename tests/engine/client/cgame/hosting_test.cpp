#include <gmock/gmock.h>

#include "common/scope_exit.h"
#include "engine/client/cgame/cgame_library.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/re.h"
#include "engine/client/screen.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/scene/tr.h"
#include "engine/sys/input/bindings.h"
#include "support/descriptors.h"
#include "support/drop.h"
#include "support/renderer/renderer_host.h"
#include "support/temp_dir.h"

using Testing::Area;
using Testing::Picture;
using Testing::RendererHost;

namespace {

constexpr VM::vmType_t TYPES[] = {VM::TYPE_SANDBOXED_FROM_PAK, VM::TYPE_SANDBOXED, VM::TYPE_NATIVE_EXE,
                                  VM::TYPE_NATIVE_DLL};
constexpr Testing::Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255};

/// The sample cgame, as the client hosts it outside a map.
struct StandInCGame : testing::Test {
    StandInCGame() {
        renderer.files.MountBuilt("graventhorpe");
        renderer.Start();
        re = renderer.re;
        cls.state = ConnectionState::DISCONNECTED;
        cls.glconfig = glConfig;
    }
    ~StandInCGame() override {
        CL_ShutdownCGame();
        re = {};
    }

    void Start(VM::vmType_t type) {
        Cvar::SetValue("vm.cgame.type", std::to_string(type));
        cgvm.Start();
        cgvm.CGameRocketInit();
    }

    Picture Frame() {
        return renderer.DrawFrame([] { cgvm.CGameRocketFrame(); });
    }

    CGameLibrary library;
    RendererHost renderer{{.start = false}};
    /// The module's team chooses the bindings.
    const ScopedValue<int> bindTeam{Keyboard::bindTeam, Keyboard::bindTeam};
    /// The module's key catchers and the connection's state, as they were after it.
    const ScopedValue<clientStatic_t> client{cls, clientStatic_t()};
};

constexpr int PIXELS = RendererHost::WIDTH * RendererHost::HEIGHT;

} // namespace

TEST_F(StandInCGame, ShowsItsMenuAndWhatTheViewerAdds) {
    for (const VM::vmType_t type : TYPES) {
        Start(type);
        EXPECT_LT(Frame().Count(BLACK), PIXELS / 2) << type;

        Cmd::ExecuteCommand("view.clear");
        EXPECT_EQ(Frame().Count(BLACK), PIXELS) << type;
        // The menu is gone, and the bindings have every key.
        EXPECT_FALSE(cgvm.CGameKeyDownEvent(Keyboard::Key::FromKeynum(K_DOWNARROW), false));
        EXPECT_EQ(cls.keyCatchers, 0);
        Cmd::ExecuteCommand("view.pic white 10 20 30 40");
        Cmd::ExecuteCommand("view.pic white 100 20 5 5");
        const Picture picture = Frame();
        EXPECT_EQ(picture.Count(WHITE), 30 * 40 + 5 * 5) << type;
        EXPECT_EQ(picture.At(10, 20), WHITE);
        EXPECT_EQ(picture.At(9, 20), BLACK);

        CL_ShutdownCGame();
        EXPECT_FALSE(cgvm.IsActive());
    }
}

TEST_F(StandInCGame, DrawsThousandsOfPictures) {
    Start(VM::TYPE_NATIVE_EXE);
    Cmd::ExecuteCommand("view.clear");
    // More than its ring holds in one frame.
    constexpr int COUNT = 4000;
    for (int i = 0; i < COUNT; ++i)
        Cmd::ExecuteCommand(
            Str::Format("view.pic white %d %d 1 1", i % RendererHost::WIDTH, 100 + i / RendererHost::WIDTH));
    const Picture picture = Frame();
    EXPECT_EQ(picture.Count(WHITE), COUNT);
    EXPECT_EQ(picture.Extent(WHITE), (Area{0, 100, RendererHost::WIDTH, COUNT / RendererHost::WIDTH + 1}));
}

TEST_F(StandInCGame, PosesTheModelsThatTheViewerAdds) {
    Start(VM::TYPE_NATIVE_EXE);
    Cmd::ExecuteCommand("view.clear");
    Cmd::ExecuteCommand("view.model models/arm/arm.iqm 100 0 0 0 4 models/arm/arm.iqm:bend");
    Cmd::ExecuteCommand("view.model models/crate/crate.md3 100 0 0 90 1");
    Frame();
    ASSERT_EQ(tr.refdef.entities.size(), 2u);
    const refEntity_t& arm = tr.refdef.entities[0].e;
    EXPECT_NE(arm.hModel, 0);
    EXPECT_EQ(arm.skeleton.type, SK_ABSOLUTE);
    EXPECT_EQ(arm.skeleton.scale, 1);
    ASSERT_EQ(arm.skeleton.numBones, 3);
    // The last frame bends the elbow by a quarter turn, so the hand lies along y.
    const Vec3 hand = arm.skeleton.bones[2].t.trans;
    EXPECT_NEAR(glm::distance(hand, Vec3(24, 24, 0)), 0, 1e-3f);

    const refEntity_t& crate = tr.refdef.entities[1].e;
    EXPECT_EQ(crate.frame, 1);
    EXPECT_EQ(crate.oldframe, 1);
    EXPECT_EQ(crate.skeleton.type, SK_INVALID);
    EXPECT_EQ(crate.skeleton.scale, 1);
}

TEST_F(StandInCGame, MarksTheMirrorsAndCameraPortalsThatTheViewerAdds) {
    Start(VM::TYPE_NATIVE_EXE);
    Cmd::ExecuteCommand("view.clear");
    Cmd::ExecuteCommand("view.portal 10 20 30");
    Cmd::ExecuteCommand("view.portal 10 20 30 400 500 60");
    Frame();
    ASSERT_EQ(tr.refdef.entities.size(), 2u);
    for (const trRefEntity_t& marker : tr.refdef.entities) {
        EXPECT_EQ(marker.e.reType, RT_PORTALSURFACE);
        EXPECT_EQ(marker.e.origin, Vec3(10, 20, 30));
    }
    EXPECT_EQ(tr.refdef.entities[0].e.oldorigin, Vec3(10, 20, 30)) << "a mirror";
    EXPECT_EQ(tr.refdef.entities[1].e.oldorigin, Vec3(400, 500, 60));
}

TEST_F(StandInCGame, TakesKeysForItsMenu) {
    Start(VM::TYPE_NATIVE_DLL);
    // The menu learns its choices from the first frame.
    Frame();
    EXPECT_FALSE(cgvm.CGameKeyDownEvent({}, false));
    EXPECT_TRUE(cgvm.CGameKeyDownEvent(Keyboard::Key::FromKeynum(K_DOWNARROW), false));
    EXPECT_FALSE(cgvm.CGameKeyDownEvent(Keyboard::Key::FromKeynum(K_DOWNARROW), true));
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_UI_KEY | KEYCATCH_UI_MOUSE);
}

TEST_F(StandInCGame, SendsNothingWhileNoneRuns) {
    EXPECT_FALSE(cgvm.CGameKeyDownEvent(Keyboard::Key::FromKeynum(K_ENTER), false));
    cgvm.CGameRocketInit();
    CL_CGameRendering();
    CL_InitCGame();
    EXPECT_EQ(Frame().Count(BLACK), PIXELS);
    CL_ShutdownCGame();
    EXPECT_EQ(cls.state, ConnectionState::DISCONNECTED);
}

namespace {

/// The frames begun, and what a frame does as it begins.
int framesBegun = 0;
void (*beginFrame)() = nullptr;
void (*onBeginFrame)() = nullptr;

} // namespace

TEST_F(StandInCGame, DrawsNothingInsideAFrameAndRecoversFromADropInOne) {
    Start(VM::TYPE_NATIVE_DLL);
    SCR_Init();
    framesBegun = 0;
    beginFrame = re.BeginFrame;
    const ScopeExit giveBack([] { re.BeginFrame = beginFrame; });
    re.BeginFrame = [] {
        framesBegun++;
        onBeginFrame();
        beginFrame();
    };

    // Two updates from inside one frame, as a module's calls could make, draw nothing.
    onBeginFrame = [] {
        SCR_UpdateScreen();
        SCR_UpdateScreen();
    };
    SCR_UpdateScreen();
    EXPECT_EQ(framesBegun, 1);

    onBeginFrame = [] { Sys::Drop("lost in the frame"); };
    EXPECT_EQ(Testing::DropMessage(SCR_UpdateScreen), "lost in the frame");
    onBeginFrame = [] {};
    SCR_UpdateScreen();
    EXPECT_EQ(framesBegun, 3);
}

namespace {

/// The sample cgame in the sample map, with a server that has sent one snapshot and one command.
struct StandInCGameInAMap : StandInCGame {
    StandInCGameInAMap() {
        renderer.files.MountBuilt("map-yard");
        Start(VM::TYPE_NATIVE_DLL);
        CL_ClearState();
        CL_ClearConnection();
        cl.gameState[CS_SERVERINFO] = "\\mapname\\yard";
        cls.state = ConnectionState::CONNECTED;

        clSnapshot_t& snapshot = cl.snapshots[1];
        snapshot = {.valid = true, .serverTime = 100, .messageNum = 1, .serverCommandNum = 1};
        // Open air, from which the courtyard is in sight.
        const Vec3 origin(0, 0, 64);
        std::memcpy(static_cast<void*>(&snapshot.ps), &origin, sizeof(origin));
        cl.snap = snapshot;
        cl.serverTime = 100;
        clc.serverCommands[++clc.serverCommandSequence] = "print \"hello there\"";
    }
    ~StandInCGameInAMap() override {
        CL_ShutdownCGame();
        // It leaves no connection, nor the team's configuration to run; the client's state goes back with the fixture.
        CL_ClearState();
        CL_ClearConnection();
        Cmd::ExecuteCommandBuffer();
    }

    Picture GameFrame() {
        return renderer.DrawFrame([] {
            CL_CGameRendering();
            cgvm.CGameRocketFrame();
        });
    }
};

} // namespace

TEST_F(StandInCGameInAMap, EntersTheMapAgainAfterEachStart) {
    for (int start = 1; start <= 2; ++start) {
        CL_InitCGame();
        EXPECT_EQ(cls.state, ConnectionState::PRIMED);
        EXPECT_EQ(cl.mapname, "maps/yard.bsp");
        EXPECT_NE(Cmd::FindCommand("+attack"), nullptr);

        CL_FirstSnapshot();
        EXPECT_EQ(cls.state, ConnectionState::ACTIVE);
        // The crosshair of its HUD.
        EXPECT_NE(GameFrame().At(RendererHost::WIDTH / 2, RendererHost::HEIGHT / 2), BLACK);
        EXPECT_EQ(renderer.Log().Count("Entered yard"), start);
        // The server's command reached the module with the first snapshot that it fetched, and only then.
        EXPECT_EQ(renderer.Log().Count("hello there"), 1);

        // As "vid_restart" does it.
        CL_ShutdownCGame();
        renderer.Restart({}, true);
        cls.glconfig = glConfig;
        Start(VM::TYPE_NATIVE_DLL);
        cls.state = ConnectionState::DOWNLOADING;
    }
}

TEST_F(StandInCGameInAMap, ShowsOtherPlayersAsModels) {
    entityState_t other{};
    other.number = 3;
    other.eType = 1; // A player.
    other.origin = Vec3(200, 0, 64);
    cl.snapshots[1].entities = {other};
    cl.snap = cl.snapshots[1];
    CL_InitCGame();
    CL_FirstSnapshot();
    GameFrame();
    const int model = re.RegisterModel("models/player/player.md3");
    ASSERT_NE(model, 0);
    int players = 0;
    for (const trRefEntity_t& entity : tr.refdef.entities)
        players += entity.e.hModel == model && entity.e.origin == other.origin;
    EXPECT_EQ(players, 1);
}

TEST_F(StandInCGameInAMap, AddsTheLightsOfItsOrbsAndOfTheViewer) {
    // The lights of a scene are gathered whether or not the driver draws them.
    const bool realtime = std::exchange(glConfig2.realtimeLighting, true);
    entityState_t orb{};
    orb.number = 5;
    orb.eType = 3; // An orb.
    orb.origin = Vec3(150, 20, 60);
    orb.constantLight = 0x20'40'80'FF; // Radius 4 x 0x20, blue 0x40, green 0x80, red 0xFF.
    cl.snapshots[1].entities = {orb};
    cl.snap = cl.snapshots[1];
    CL_InitCGame();
    CL_FirstSnapshot();
    Cmd::ExecuteCommand("view.light 100 -50 40 300 1 0.5 0.25");
    GameFrame();
    glConfig2.realtimeLighting = realtime;

    ASSERT_EQ(tr.refdef.lights.size(), 2u);
    const trRefLight_t& own = tr.refdef.lights[0];
    EXPECT_EQ(own.origin, orb.origin);
    EXPECT_EQ(own.radius, 128);
    // The tiled renderer scales colours by the map's light factor.
    EXPECT_NEAR(glm::distance(own.color / own.color.r, Vec3(1, 128 / 255.0f, 64 / 255.0f)), 0, 1e-5f);
    const trRefLight_t& added = tr.refdef.lights[1];
    EXPECT_EQ(added.origin, Vec3(100, -50, 40));
    EXPECT_EQ(added.radius, 300);
    EXPECT_EQ(added.intensity, 1);
    EXPECT_FALSE(added.negative);
}

TEST_F(StandInCGameInAMap, StaysLoadingWhenTheMapFails) {
    cl.gameState[CS_SERVERINFO] = "\\mapname\\nowhere";
    EXPECT_EQ(Testing::DropMessage(CL_InitCGame), "RE_LoadWorldMap: maps/nowhere.bsp not found");
    EXPECT_EQ(cls.state, ConnectionState::LOADING);
    CL_ShutdownCGame();
    EXPECT_FALSE(cgvm.IsActive());
}

// The ring of drawing calls that the module handed over goes with it, before any next start.
TEST_F(StandInCGame, GivesBackItsRingWhenItEnds) {
    const int before = Testing::MappedSharedMemory();
    Start(VM::TYPE_SANDBOXED);
    Frame();
    EXPECT_GT(Testing::MappedSharedMemory(), before);
    CL_ShutdownCGame();
    EXPECT_EQ(Testing::MappedSharedMemory(), before);
}
