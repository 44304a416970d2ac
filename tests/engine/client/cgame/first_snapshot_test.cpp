/*
 * Checks the step from a primed to an active connection in CL_FirstSnapshot: the clocks it sets,
 * the command it runs and the voice-chat link it opens. The fixture sets fixed times and a primed
 * state, and afterwards closes the link and unlinks the shared memory, whose name is built from
 * the user's id.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cwchar>

#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/mumble_link.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/legacy_cvar.h"
#include "support/client/voice_chat_link.h"
#include "support/core/log_capture.h"

namespace {

struct FirstSnapshot : testing::Test {
    /// Held until the link is gone.
    Testing::VoiceChatLinkLock linkLock;

    FirstSnapshot() {
        CL_ClearState();
        CL_ClearConnection();
        cls.state = ConnectionState::PRIMED;
        cls.realtime = 1000;
        cl.snap.serverTime = 5000;
        // Cleared so that the flags compared later can only come from the call under test.
        cvar_modifiedFlags = 0;
    }
    ~FirstSnapshot() override {
        lm.Close();
        shm_unlink(linkName.c_str());
    }

    /// Plays the voice-chat program, which makes the link.
    void MakeLink() {
        const int fd = shm_open(linkName.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // A new shared memory object has no size, and needs one before its mapping can be used.
        ASSERT_EQ(ftruncate(fd, MumbleLink::SIZE), 0);
        close(fd);
    }

    /// As if the engine had started with it.
    static void UseMumble(const char* value) {
        Cvar_Set("cl_useMumble", value);
        // A latched cvar holds a new value back until it is fetched again, so setting it would not
        // be enough.
        Cvar_Get("cl_useMumble", "0", Cvar::LEGACY_LATCH);
    }

    const std::string linkName = "/MumbleLink." + std::to_string(getuid());
    Testing::LogCapture log;
};

} // namespace

TEST_F(FirstSnapshot, WaitsForOneThatTheServerMarksActive) {
    cl.snap.snapFlags = SNAPFLAG_NOT_ACTIVE;
    CL_FirstSnapshot();
    EXPECT_EQ(cls.state, ConnectionState::PRIMED);

    cl.snap.snapFlags = 0;
    CL_FirstSnapshot();
    EXPECT_EQ(cls.state, ConnectionState::ACTIVE);
    // The snapshot's server time less the client's real time, 5000 - 1000.
    EXPECT_EQ(cl.serverTimeDelta, 4000);
    EXPECT_EQ(std::tuple(cl.oldServerTime, clc.timeDemoBaseTime), std::tuple(5000, 5000));
    EXPECT_EQ(cvar_modifiedFlags, Cvar::USER_INFO);
}

TEST_F(FirstSnapshot, RunsTheActiveActionOnce) {
    Cvar::SetValue("activeAction", "set firstSnapshotSeen 1");
    CL_FirstSnapshot();
    // The action is only queued by the call, so it has no effect until the buffer runs.
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(Cvar::GetValue("firstSnapshotSeen"), "1");
    EXPECT_EQ(Cvar::GetValue("activeAction"), "");
}

TEST_F(FirstSnapshot, LinksToAVoiceChatProgramOnlyWhenAsked) {
    MakeLink();
    CL_FirstSnapshot();
    EXPECT_FALSE(lm.IsOpen());

    UseMumble("1");
    CL_FirstSnapshot();
    ASSERT_TRUE(lm.IsOpen());
    EXPECT_EQ(std::wstring_view(reinterpret_cast<const wchar_t*>(lm.Data().data() + 44)), L"Graventhorpe");
    // The link is already open, so this call must not link or log a second time.
    CL_FirstSnapshot();
    EXPECT_EQ(log.Count("Mumble: Linking to Mumble application okay"), 1);

    lm.Close();
    shm_unlink(linkName.c_str());
    CL_FirstSnapshot();
    EXPECT_TRUE(log.Contains("Mumble: Linking to Mumble application failed"));
    // The cvar outlives the fixture, so it is put back for later tests.
    UseMumble("0");
}
