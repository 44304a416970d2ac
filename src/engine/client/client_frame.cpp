/*
 * Runs the client's frame: advances the clocks, keeps the connection alive, sends input and works
 * out the server time to draw. CL_Frame fixes the order and advances cls.realtime before the steps
 * that measure by it. The server's clock is estimated as cls.realtime plus cl.serverTimeDelta, and
 * in live play new snapshots correct that offset. A playing demo sends no packets and reads
 * recorded messages instead. Sys::Drop can leave the frame from the timeout and time checks, which
 * skips the steps after them.
 */
#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/command_args.h"
#include "common/cvar_flags.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/client/avi.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/client_frame.h"
#include "engine/client/client_packet.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/console/console.h"
#include "engine/client/demo_playback.h"
#include "engine/client/mumble_link.h"
#include "engine/client/screen.h"
#include "engine/client/user_command.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/log.h"

// In seconds: CheckTimeout multiplies it by 1000 to compare it with milliseconds.
cvar_t* const cl_timeout = Cvar_Get("cl_timeout", "200", Cvar::NONE);
cvar_t* const cl_maxpackets = Cvar_Get("cl_maxpackets", "125", Cvar::NONE);
cvar_t* const cl_timeNudge = Cvar_Get("cl_timeNudge", "0", Cvar::TEMPORARY);
cvar_t* const cl_showTimeDelta = Cvar_Get("cl_showTimeDelta", "0", Cvar::TEMPORARY);
cvar_t* const cl_useMumble = Cvar_Get("cl_useMumble", "0", Cvar::LEGACY_LATCH);
cvar_t* const cl_mumbleScale = Cvar_Get("cl_mumbleScale", "0.0254", Cvar::NONE);

namespace {

/// Frames in a row over cl_timeout that end the connection.
constexpr int TIMEOUT_FRAMES = 6;
/// Without a game, a packet a second keeps the connection alive.
constexpr int IDLE_PACKET_INTERVAL = 1000;
constexpr int MIN_MAXPACKETS = 15, MAX_MAXPACKETS = 125;
// Milliseconds either way. CL_SetCGameTime clamps the value it uses to this and leaves the cvar as
// it is.
constexpr int MAX_TIME_NUDGE = 30;
/// Beyond these the estimate of the server's clock jumps, or moves half way.
constexpr int RESET_TIME = 500, FAST_TIME = 100;

void SendUserInfo() {
    if (!(cvar_modifiedFlags & Cvar::USER_INFO))
        return;
    // Until the connection reaches CHALLENGING this function is not called, so the flag stays set
    // and earlier changes still go out then. Several changes between two calls make one message.
    cvar_modifiedFlags &= ~Cvar::USER_INFO;
    const std::string info = Cmd_QuoteString(Cvar_InfoString(Cvar::USER_INFO, false)).substr(0, BIG_INFO_STRING - 2);
    CL_QueueReliableCommand("userinfo " + info);
}

void CheckTimeout() {
    if (cls.state >= ConnectionState::CONNECTED &&
        static_cast<float>(cls.realtime - clc.lastPacketTime) > cl_timeout->floatValue * 1000) {
        // This counts frames, not time: the drop comes on the sixth frame in a row past the limit.
        // One long stall that makes cls.realtime leap therefore does not end the connection by
        // itself, and a frame within the limit starts the count again.
        if (++cl.timeoutCount >= TIMEOUT_FRAMES) {
            Cvar::SetValue("com_errorMessage", "Server connection timed out.");
            Sys::Drop("Server connection timed out.");
        }
        return;
    }
    cl.timeoutCount = 0;
}

void CheckUserInfoAndTimeout() {
    if (cls.state < ConnectionState::CHALLENGING) {
        cl.timeoutCount = 0;
        return;
    }
    SendUserInfo();
    CheckTimeout();
}

/// Keeps a remote server within its share of packets; a local one gets one every frame.
bool ReadyToSendPacket() {
    if (clc.demoplaying)
        return false;
    const bool inGame = cls.state == ConnectionState::PRIMED || cls.state == ConnectionState::ACTIVE;
    // Tested before the shortcut for local servers, so outside PRIMED and ACTIVE a local server
    // also gets at most one packet a second.
    if (!inGame && cls.realtime - clc.lastPacketSentTime < IDLE_PACKET_INTERVAL)
        return false;
    if (clc.serverAddress.type == NETADR_LOOPBACK || Sys_IsLANAddress(clc.serverAddress))
        return true;

    if (cl_maxpackets->intValue < MIN_MAXPACKETS)
        Cvar_Set("cl_maxpackets", std::to_string(MIN_MAXPACKETS));
    else if (cl_maxpackets->intValue > MAX_MAXPACKETS)
        Cvar_Set("cl_maxpackets", std::to_string(MAX_MAXPACKETS));
    // CL_WritePacket stored this time under the previous sequence number. The clamp above keeps
    // the divisor away from zero: at 125 packets the gap is 1000 / 125 = 8 ms, at 15 it is 66 ms
    // after integer division.
    const int previous = cl.outPackets[clc.netchan.outgoingSequence - 1].realtime;
    return cls.realtime - previous >= 1000 / cl_maxpackets->intValue;
}

void SendCommands() {
    if (cls.state < ConnectionState::CONNECTED)
        return;
    // Made before the packet so that the packet can carry it. When no packet is due, the command
    // waits in cl.cmds and UnsentCommandCount includes it in a later one.
    if (cls.state == ConnectionState::PRIMED || cls.state == ConnectionState::ACTIVE)
        CL_CreateNewCommand();
    if (ReadyToSendPacket())
        CL_WritePacket();
    else if (cl_showSend->intValue)
        Log::Notice(". ");
}

/// Moves the estimate of the server's clock toward what the newest snapshot says.
void AdjustTimeDelta() {
    // With realtime 5000 and a snapshot of time 6200 the new offset is 1200. Against an old offset
    // of 1000 the difference is 200, between FAST_TIME and RESET_TIME, so the offset becomes (1200
    // + 1000) >> 1 = 1100.
    const int newDelta = cl.snap.serverTime - cls.realtime;
    const int deltaDelta = std::abs(newDelta - cl.serverTimeDelta);
    if (deltaDelta > RESET_TIME) {
        cl.serverTimeDelta = newDelta;
        // oldServerTime has to jump too: CL_SetCGameTime takes it as a lower bound, so after a
        // backward reset the drawn time would otherwise stand still until the clock caught up.
        cl.oldServerTime = cl.serverTime = cl.snap.serverTime;
        if (cl_showTimeDelta->intValue)
            Log::Notice("<RESET> ");
    } else if (deltaDelta > FAST_TIME) {
        if (cl_showTimeDelta->intValue)
            Log::Notice("<FAST> ");
        cl.serverTimeDelta = (newDelta + cl.serverTimeDelta) >> 1;
    } else if (com_timescale->floatValue == 0 || com_timescale->floatValue == 1) {
        // Drift slowly toward the newest snapshot, and back when we have run past it.
        if (cl.extrapolatedSnapshot) {
            cl.extrapolatedSnapshot = false;
            // The step back is twice the step forward, so the offset creeps up until the time runs
            // close to the newest snapshot and then retreats a little.
            cl.serverTimeDelta -= 2;
        } else {
            cl.serverTimeDelta++;
        }
    }
    if (cl_showTimeDelta->intValue)
        Log::Notice("%i ", cl.serverTimeDelta);
}

/// Where the voice-chat program reads the player's place, in its own axes: the world's third axis second.
struct MumblePlace {
    Vec3 position, front, top;
};

MumblePlace PlayerPlace() {
    const OpaquePlayerState& ps = cl.snap.ps;
    const Vec3 angles = Vec3(glm::dvec3(ps.viewAngles) * (M_PI / 180));
    const float sp = std::sin(angles[PITCH]), cp = std::cos(angles[PITCH]);
    const float sy = std::sin(angles[YAW]), cy = std::cos(angles[YAW]);
    const float sr = std::sin(angles[ROLL]), cr = std::cos(angles[ROLL]);
    const Vec3 forward = {cp * cy, cp * sy, -sp};
    const Vec3 up = {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
    auto swizzle = [](Vec3 v) { return Vec3(v.x, v.z, v.y); };
    // Only the position is scaled; the two directions keep unit length. At a scale of 0.0254 the
    // origin (100, 200, 50) becomes (2.54, 1.27, 5.08).
    return {swizzle(ps.origin) * cl_mumbleScale->floatValue, swizzle(forward), swizzle(up)};
}

void UpdateMumble() {
    if (cl_useMumble->intValue == 0)
        return;
    const MumblePlace place = PlayerPlace();
    if (cl_useMumble->intValue >= 2) {
        std::fprintf(stderr, "%f %f %f, %f %f %f, %f %f %f\n", place.position.x, place.position.y, place.position.z,
                     place.front.x, place.front.y, place.front.z, place.top.x, place.top.y, place.top.z);
    }
    if (!lm.IsOpen())
        return;

    timeval now;
    gettimeofday(&now, nullptr);
    const uint32_t version = 2, tick = static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_usec / 1000);
    const std::span<std::byte> link = lm.Data();
    // Copying bytes asks no alignment of the shared memory. The steps of 12 and 24 below rely on
    // Vec3 being three packed floats.
    auto put = [&](size_t offset, const auto& value) { std::memcpy(link.data() + offset, &value, sizeof(value)); };
    put(0, version);
    put(4, tick);
    for (size_t offset : {size_t{8}, size_t{1068}}) {
        put(offset, place.position);
        put(offset + 12, place.front);
        put(offset + 24, place.top);
    }
}

/// Waits for the first snapshot that the server marks active. A demo gives one record a frame, from the second on.
void ReadDemoAndWaitForFirstSnapshot() {
    if (clc.demoplaying) {
        if (!clc.firstDemoFrameSkipped)
            clc.firstDemoFrameSkipped = true;
        else
            CL_ReadDemoMessage();
    }
    if (cl.newSnapshots) {
        cl.newSnapshots = false;
        CL_FirstSnapshot();
    }
}

} // namespace

void CL_SetCGameTime() {
    if (cls.state == ConnectionState::PRIMED)
        ReadDemoAndWaitForFirstSnapshot();
    if (cls.state != ConnectionState::ACTIVE)
        return;
    if (!cl.snap.valid)
        Sys::Drop("CL_SetCGameTime: !cl.snap.valid");
    if (cl.snap.serverTime < cl.oldFrameServerTime) {
        // A local server that restarts its map starts its clock again.
        if (!Str::IsIEqual(cls.servername, "loopback"))
            Sys::Drop("cl.snap.serverTime < cl.oldFrameServerTime");
        // The old offset belongs to the clock before the restart, so the time is set up again as
        // for a first snapshot.
        CL_FirstSnapshot();
    }
    cl.oldFrameServerTime = cl.snap.serverTime;

    const int nudge = std::clamp(cl_timeNudge->intValue, -MAX_TIME_NUDGE, MAX_TIME_NUDGE);
    // The lower bound keeps time from running backward when the offset shrinks or the nudge grows.
    // With realtime 5000, offset 1000 and nudge 30 the result is 5970, unless the last frame had
    // already reached more.
    cl.serverTime = std::max(cls.realtime + cl.serverTimeDelta - nudge, cl.oldServerTime);
    cl.oldServerTime = cl.serverTime;

    // Tested without the nudge, so a player's cl_timeNudge does not affect the drift. The flag
    // stays set until AdjustTimeDelta consumes it, even if several frames pass before the next
    // snapshot.
    if (cls.realtime + cl.serverTimeDelta >= cl.snap.serverTime - 5)
        cl.extrapolatedSnapshot = true;

    // This comes after the time was computed, so a changed offset counts from the next frame on;
    // only a reset rewrites cl.serverTime for this one.
    if (cl.newSnapshots) {
        cl.newSnapshots = false;
        if (!clc.demoplaying)
            AdjustTimeDelta();
    }
    if (clc.demoplaying)
        CL_ReadDemoToServerTime();
}

void CL_Frame(int msec) {
    if (!com_cl_running || com_cl_running->intValue == 0)
        return;

    // Video capture may replace the frame's length, so it comes before any clock is advanced.
    msec = CL_CaptureVideoFrame(msec);
    cls.frametime = cls.realFrametime = msec;
    cls.realtime += msec;

    CheckUserInfoAndTimeout();
    SendCommands();
    CL_CheckForResend();
    // The time must be settled before the screen is drawn, since this also reads the demo messages
    // for the frame.
    CL_SetCGameTime();
    SCR_UpdateScreen();
    Audio::Update();
    UpdateMumble();
    Con_RunConsole();

    cls.framecount++;
}
