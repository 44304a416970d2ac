/*
 * Decides whether a status query goes unanswered, from a table of the 48 most recently accepted
 * queries. Each sender is reduced to its network, and the receipts still inside the window are
 * counted over all networks and for this one. A query under both limits replaces the oldest
 * receipt; a refused one leaves the table as it was.
 */
#include "engine/server/limiter.h"

#include "engine/server/cvars.h"
#include "engine/server/state.h"

QueryLimiter queryLimiter;

namespace {

constexpr int WINDOW = 2000;
constexpr int PER_NETWORK = 5;
constexpr int NOTICE_INTERVAL = 1000;

/// Clears the host part of the address, leaving its network; false for a family that has none.
bool MaskToNetwork(netadr_t& address) {
    if (address.type == NETADR_IP) {
        address.ip[3] = 0;
        return true;
    }
    if (address.type == NETADR_IP6) {
        // Keeps the first 7 bytes, so all senders under one 56-bit prefix share a count.
        std::fill(address.ip6.begin() + 7, address.ip6.end(), 0);
        return true;
    }
    return false;
}

} // namespace

bool QueryLimiter::Refuses(netadr_t from, int now) {
    if (Sys_IsLANAddress(from))
        return false;
    const netadr_t sender = from;
    if (!MaskToNetwork(from))
        return true;

    int global = 0, network = 0;
    Receipt* oldest = &queryReceipts_[0];
    for (Receipt& receipt : queryReceipts_) {
        // A receipt of time 1000 counts up to 2999 and has expired at 3000. Time 0 marks an unused
        // slot, which the global count leaves out.
        if (receipt.time + WINDOW > now) {
            global += receipt.time != 0;
            network += NET_CompareBaseAdrMask(receipt.address, from);
        }
        if (receipt.time < oldest->time)
            oldest = &receipt;
    }
    // Past this test at least one slot is unused or expired, and so is the oldest, which the new
    // receipt may then overwrite.
    if (global == static_cast<int>(queryReceipts_.size())) {
        if (now - lastFloodNotice_ >= NOTICE_INTERVAL) {
            netLog.Notice("Detected flood of getinfo/getstatus connectionless packets");
            lastFloodNotice_ = now;
        }
        return true;
    }
    if (network >= PER_NETWORK) {
        if (now - lastNetworkNotice_ >= NOTICE_INTERVAL) {
            netLog.Notice(
                "Possible DRDoS attack to address %i.%i.%i.%i, ignoring getinfo/getstatus connectionless packet",
                sender.ip[0], sender.ip[1], sender.ip[2], sender.ip[3]);
            lastNetworkNotice_ = now;
        }
        return true;
    }
    *oldest = {from, now};
    return false;
}

bool SV_CheckDRDoS(netadr_t from) {
    return queryLimiter.Refuses(from, svs.time);
}
