#include <gmock/gmock.h>

#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cls.h"
#include "engine/client/re.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/home_path.h"
#include "engine/renderer/gl/config.h"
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
        cls = {};
        cls.state = ConnectionState::DISCONNECTED;
        cls.glconfig = glConfig;
        FS::libPath = Testing::BuildPath();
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

    RendererHost renderer{{.start = false}};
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
