// One server frame: game frames for the time that has passed, time-outs, and the messages that are due.

#include <sys/select.h>

#include <numeric>

#include "common/command_args.h"
#include "engine/core/clock.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/open_sockets.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/level.h"
#include "engine/server/masters.h"
#include "engine/server/messages.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

namespace {

// Leaves 0x7FFFFFF ms, about 37 hours, below the largest int, so the restart comes long before
// `svs.time` could overflow.
constexpr int MAX_SERVER_TIME = 0x78000000;
constexpr int MAX_RING_COUNT = 0x7FFFFFFE;
constexpr int MAX_FRAME_RATE = 1000;
// A client is dropped at the sixth late check in a row, since the count must exceed this.
constexpr int LATE_CHECKS = 5;

/// Starts the map afresh well before a counter wraps.
void RestartIfWrapping() {
    const bool timeWraps = svs.time > MAX_SERVER_TIME;
    // The margin is one full ring. With a ring of 40960 entries the restart comes once the counter
    // reaches 2147442686.
    const bool ringWraps = svs.nextSnapshotEntities >= MAX_RING_COUNT - static_cast<int>(svs.snapshotEntityRing.size());
    if (!timeWraps && !ringWraps)
        return;
    // The map command is buffered before the drop, because the drop throws and nothing after it
    // would run.
    Cmd::BufferCommandText(Str::Format("map %s", Cmd::Escape(sv_mapname->text)));
    Sys::Drop(timeWraps ? "Restarting server due to time wrapping"
                        : "Restarting server due to numSnapshotEntities wrapping");
}

// Each flag is cleared once its string is set, so a frame without changed cvars rebuilds nothing.
void PublishChangedInfo() {
    if (cvar_modifiedFlags & Cvar::SERVER_INFO) {
        SV_SetConfigstring(CS_SERVERINFO, Cvar_InfoString(Cvar::SERVER_INFO, false));
        cvar_modifiedFlags &= ~Cvar::SERVER_INFO;
    }
    if (cvar_modifiedFlags & Cvar::SYSTEM_INFO) {
        SV_SetConfigstring(CS_SYSTEMINFO, Cvar_InfoString(Cvar::SYSTEM_INFO, true));
        cvar_modifiedFlags &= ~Cvar::SYSTEM_INFO;
    }
}

// Both tests are needed: a bot freed by `BotFreeClientMsg` keeps its NETADR_BOT address, and a bot
// that has left CS_ACTIVE must still pass through `CheckTimeouts` to have its slot freed.
bool IsActiveBot(const client_t& client) {
    return client.state == CS_ACTIVE && client.netchan.remoteAddress.type == NETADR_BOT;
}

/// The mean time from sending a message to its acknowledgement, 999 when unknown.
int MeasurePing(const client_t& client) {
    int total = 0, count = 0;
    for (const clientSnapshot_t& frame : client.snapshots) {
        // Snapshots not yet acknowledged are left out of the mean. Two that took 50 and 80 ms give
        // 130 / 2 = 65, whatever the other entries hold.
        if (frame.ackedTime > 0) {
            total += frame.ackedTime - frame.sentTime;
            count++;
        }
    }
    const int ping = count ? total / count : 999;
    // A mean of 1000 or more also reads as 999, so the result stays within three digits.
    return ping >= 1000 ? 999 : ping;
}

void UpdatePings() {
    for (size_t n = 0; n < svs.clients.size(); n++) {
        client_t& client = svs.clients[n];
        if (client.state != CS_ACTIVE || !client.hasEntity) {
            client.ping = 999;
            continue;
        }
        if (client.netchan.remoteAddress.type == NETADR_BOT) {
            client.ping = 0;
            continue;
        }
        client.ping = MeasurePing(client);
        // The record is asked for at 12 + 4 = 16 bytes, just enough to hold the ping. `Client`
        // drops when the module's player records are shorter than that.
        const auto record = gameData.Client(static_cast<int>(n), PlayerStateField::PING + sizeof(int32_t));
        GameData::Write<int32_t>(record, PlayerStateField::PING, client.ping);
    }
}

void CheckTimeouts() {
    // With `svs.time` at 500000 and a timeout of 200 seconds the drop point is 300000, and a
    // client last heard before that is late.
    const int droppoint = svs.time - 1000 * sv_timeout->intValue;
    const int zombiepoint = svs.time - 1000 * sv_zombietime->intValue;
    for (size_t n = 0; n < svs.clients.size(); n++) {
        client_t& client = svs.clients[n];
        // A receive time ahead of the server's clock would put off the time-out, so it is pulled
        // back to now.
        client.lastReceiveTime = std::min(client.lastReceiveTime, svs.time);
        if (IsActiveBot(client))
            continue;
        if (client.state == CS_ZOMBIE && client.lastReceiveTime < zombiepoint) {
            netLog.Debug("Going from CS_ZOMBIE to CS_FREE for client %d", n);
            client.state = CS_FREE;
        } else if (client.state >= CS_CONNECTED && client.lastReceiveTime < droppoint) {
            // Time can jump by many seconds in one slow frame, which makes every client look late
            // at once. Such a jump counts as a single late check, and a packet received before the
            // next few checks sets the count back to zero.
            if (++client.lateChecks > LATE_CHECKS) {
                SV_DropClient(client, "timed out");
                // The slot is free at once, without the wait that `sv_zombietime` gives a zombie.
                client.state = CS_FREE;
            }
        } else {
            client.lateChecks = 0;
        }
    }
}

/// Logs the bytes sent per second over windows of 20 frames, against what they would be without compression.
void ReportBandwidth(int counted) {
    Bandwidth& b = sv.bandwidth;
    // Shifting by one drops the oldest frame at the front and leaves the last element for the
    // newest, so the windows stay in time order.
    std::shift_left(b.sentBytesWindow.begin(), b.sentBytesWindow.end(), 1);
    std::shift_left(b.rawBytesWindow.begin(), b.rawBytesWindow.end(), 1);
    b.sentBytesWindow.back() = sv.frameSentBytes;
    b.rawBytesWindow.back() = sv.frameRawBytes;
    b.peakSentBytes = std::max(b.peakSentBytes, sv.frameSentBytes);
    b.peakRawBytes = std::max(b.peakRawBytes, sv.frameRawBytes);
    // The log line comes once per full window, while the peaks and the running mean of the ratio
    // carry on from one window to the next.
    if (++b.windowSteps < static_cast<int>(b.sentBytesWindow.size()))
        return;
    b.windowSteps = 0;
    const float ave =
        std::accumulate(b.sentBytesWindow.begin(), b.sentBytesWindow.end(), 0.0f) / b.sentBytesWindow.size();
    const float uave =
        std::accumulate(b.rawBytesWindow.begin(), b.rawBytesWindow.end(), 0.0f) / b.rawBytesWindow.size();
    // The share saved by compression: 250 bytes sent for 1000 raw ones gives (1 - 0.25) * 100 =
    // 75.
    const float ratio = (1 - ave / uave) * 100;
    b.ratioSum += ratio;
    b.ratioCount++;
    // `counted` is a divisor here and must be above zero. `SV_Frame` calls this only when a
    // message went out.
    netLog.Debug("bpspc(%2.0f) bps(%2.0f) pk(%i) ubps(%2.0f) upk(%i) cr(%2.2f) acr(%2.2f)", ave / counted, ave,
                 b.peakSentBytes, uave, b.peakRawBytes, ratio, b.ratioSum / b.ratioCount);
}

} // namespace

// Returns how many clients were served. One still in the middle of a fragmented message gets its
// next fragment instead of a snapshot, so messages never overlap on a channel.
int SV_SendDueMessages() {
    const SnapshotFrame frame;
    int counted = 0;
    for (client_t& client : svs.clients) {
        if (client.state == CS_FREE || IsActiveBot(client) || client.nextSnapshotAt > svs.time)
            continue;
        counted++;
        if (!client.netchan.unsentFragments) {
            SV_SendClientSnapshot(client);
            continue;
        }
        const int rate = SV_RateOf(client);
        const int left = std::min(client.netchan.unsentLength - client.netchan.unsentFragmentStart, 1500);
        // The pause is the time the fragment takes at the client's rate, counted as if it were 48
        // bytes longer: 1300 bytes at a rate of 25000 give 1348000 / 25000 = 53 ms. The rate is at
        // least 1, so the division holds.
        client.nextSnapshotAt = svs.time + (left * 1000 + 48000) / rate;
        Netchan_TransmitNextFragment(client.netchan);
        // Once the last fragment is out, the queued messages follow in order. One that has to be
        // fragmented itself ends the loop, and the rest wait for a later call.
        while (!client.netchan.unsentFragments && !client.sendQueue.empty()) {
            Netchan_Transmit(client.netchan, client.sendQueue.front());
            client.sendQueue.pop_front();
        }
    }
    return counted;
}

int SV_RateOf(const client_t& client) {
    // Zero stands for no limit and is left alone. A limit from 1 to 999 is raised to 1000.
    if (sv_maxRate->intValue >= 1 && sv_maxRate->intValue <= 999)
        Cvar_Set("sv_MaxRate", "1000");
    const int limit = SV_Downloading(client) ? sv_dl_maxRate->intValue : sv_maxRate->intValue;
    // The condition reads as (limit && rate >= limit). With a limit of 25000, a rate of 30000
    // becomes 25000 and a rate of 5000 stays. The floor of 1 lets callers divide by the result.
    return std::max(limit && client.rate >= limit ? limit : client.rate, 1);
}

// The upper bound keeps a game frame at 1 ms or longer. At 5000 frames a second 1000 / 5000 would
// be 0, and the loop in `SV_Frame` would never end.
int SV_FrameRate() {
    return std::clamp(sv_fps->intValue, 1, MAX_FRAME_RATE);
}

namespace {

/// Averages the frame durations over periods of 600 frames, and over the last six periods.
void MeasureLoad(int loadStart, int frameMsec) {
    svs.loadFrameTime += Sys::Milliseconds() - loadStart;
    if (++svs.loadFrameCount < 600)
        return;
    svs.loadSamples[svs.loadSampleIndex++ % svs.loadSamples.size()] = svs.loadFrameTime / 600;
    // No load is given until the index has passed the size of the ring, so slots not yet filled
    // cannot pull the mean down.
    if (svs.loadSampleIndex > static_cast<int>(svs.loadSamples.size())) {
        int sum = 0;
        for (int sample : svs.loadSamples)
            sum += sample;
        // Samples that add up to 60 give a mean of 10 ms, which is a load of 40 percent for frames
        // of 25 ms.
        svs.serverLoad = static_cast<int>(static_cast<float>(sum / 6) / frameMsec * 100);
    }
    svs.loadFrameTime = svs.loadFrameCount = 0;
}

void CountBusyTime(int frameStart) {
    const int end = Sys::Milliseconds();
    // The next `SV_Frame` counts idle time from here.
    svs.lastFrameEnd = end;
    svs.busySeconds += (end - frameStart) * 0.001;
    if (++svs.statFrames < 100)
        return;
    // The totals are latched and restarted together every 100 frames, so both latched values cover
    // the same stretch.
    svs.latchedBusySeconds = std::exchange(svs.busySeconds, 0);
    svs.latchedIdleSeconds = std::exchange(svs.idleSeconds, 0);
    svs.statFrames = 0;
}

} // namespace

// Returns true only when a socket has data. A time-out and a failed `select` both give false, and
// without an open socket it returns at once instead of sleeping.
bool SV_WaitForPacket(int msec) {
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    for (const UdpSocket* socket : {&openSockets.ip_socket, &openSockets.ip6_socket}) {
        if (*socket) {
            FD_SET(socket->fd.Get(), &readable);
            highest = std::max(highest, socket->fd.Get());
        }
    }
    if (highest < 0)
        return false;
    // 1250 ms becomes 1 second and 250000 microseconds, as `tv_usec` must stay below a million.
    timeval timeout{.tv_sec = msec / 1000, .tv_usec = msec % 1000 * 1000};
    return select(highest + 1, &readable, nullptr, nullptr, &timeout) > 0;
}

void SV_Frame(int msec) {
    const int frameStart = Sys::Milliseconds();
    if (svs.lastFrameEnd)
        svs.idleSeconds += (frameStart - svs.lastFrameEnd) * 0.001;
    if (sv_killserver->intValue) {
        SV_Shutdown("Server was killed.");
        // Reset so that the next server started is not killed by the same request.
        Cvar_Set("sv_killserver", "0");
        return;
    }
    if (!SV_Running())
        return;
    const int loadStart = Sys::Milliseconds();
    if (sv_fps->intValue < 1)
        Cvar_Set("sv_fps", "10");
    const int frameMsec = 1000 / SV_FrameRate();
    // Time that does not fill a game frame is carried over. With frames of 25 ms, 10 ms left over
    // plus 45 new ones run two frames and leave 5.
    sv.residualTime += msec;
    // Without a client to pace the frames, the server sleeps until the next game frame or the next packet.
    if (!Com_IsClient() && sv.residualTime < frameMsec) {
        // The time slept is not added here: it comes in as `msec` of a later call.
        SV_WaitForPacket(frameMsec - sv.residualTime);
        return;
    }

    RestartIfWrapping();
    PublishChangedInfo();
    UpdatePings();
    const int gameStart = Sys::Milliseconds();
    // With a local client the loop may run no frame at all, and the steps after it still happen.
    // `svs.time` carries on across maps, while `sv.time` belongs to the level. Both advance before
    // the module runs, so it sees the time at the end of the frame.
    while (sv.residualTime >= frameMsec) {
        svs.time += frameMsec;
        sv.residualTime -= frameMsec;
        sv.time += frameMsec;
        gvm.GameRunFrame(sv.time);
    }
    if (com_speeds->intValue)
        time_game = Sys::Milliseconds() - gameStart;
    CheckTimeouts();
    // Cleared before sending, so the totals `ReportBandwidth` reads are those of this frame alone.
    sv.frameSentBytes = sv.frameRawBytes = 0;
    // Comes after the game frames, in which the module may set config strings, and before the due
    // messages go out.
    SV_UpdateConfigStrings();
    if (const int counted = SV_SendDueMessages(); counted && sv_showAverageBPS->intValue)
        ReportBandwidth(counted);
    SV_MasterHeartbeat(HEARTBEAT_GAME);
    MeasureLoad(loadStart, frameMsec);
    CountBusyTime(frameStart);
}
