#pragma once

#include <array>

#include "engine/network/address.h"

/// Keeps the answers to status queries, which are much larger than the queries, from flooding a third party whose
/// address a sender forged. Main thread only.
struct QueryLimiter {
    /// Whether a status query must go unanswered. One that may be answered is recorded. `now` is the server's time.
    bool Refuses(netadr_t from, int now);

private:
    struct Receipt {
        netadr_t address;
        int time = 0;
    };
    std::array<Receipt, 48> queryReceipts_{};
    int lastFloodNotice_ = 0;
    int lastNetworkNotice_ = 0;
};

/// The server's limiter, emptied at shutdown.
extern QueryLimiter queryLimiter;

/// Asks the server's limiter at the server's time: true means that the query from `from` must go unanswered.
bool SV_CheckDRDoS(netadr_t from);
