/*
 * Resolves host names on a background thread, so that callers only ever read the latest stored
 * answer. SetDNSQuery fills a slot and wakes or starts the thread, which picks the active slot
 * with the oldest answer, looks it up with the mutex released and stores the outcome under it.
 * GetDNSResult copies that outcome out. The mutex covers the slots and the stop flag but not the
 * thread object, so setting and stopping must come from one thread.
 */
#include "engine/network/resolver.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/clock.h"

namespace Net {

Log::Logger netLog("server.net", "", Log::Level::NOTICE);

namespace {

// Must stay below EXPIRY_MS, or results would lapse between two refreshes.
constexpr int64_t REFRESH_MS = 180'000;
constexpr int64_t EXPIRY_MS = 3'600'000;

netadr_t LookUp(const std::string& hostname, netadrtype_t family) {
    netadr_t address;
    if (NET_StringToAdr(hostname, address, family) == NET_LOOKUP_DEFAULT_PORT)
        address.port = 0;
    return address;
}

DNSResult Resolve(const std::string& hostname, int families) {
    DNSResult result;
    if (families == (NET_ENABLEV4 | NET_ENABLEV6)) {
        // A name that fails for either family has failed for both, which saves the second wait.
        netadr_t first = LookUp(hostname, NETADR_UNSPEC);
        // A NETADR_BAD answer passes both tests, so it settles both families. An IPv4 answer
        // passes only the second, which leaves the IPv6 bit set for a look-up below.
        if (first.type != NETADR_IP) {
            result.ipv6 = first;
            families &= ~NET_ENABLEV6;
        }
        if (first.type != NETADR_IP6) {
            result.ipv4 = first;
            families &= ~NET_ENABLEV4;
        }
    }
    if (families & NET_ENABLEV4)
        result.ipv4 = LookUp(hostname, NETADR_IP);
    if (families & NET_ENABLEV6)
        result.ipv6 = LookUp(hostname, NETADR_IP6);

    if (result.ipv4.type == NETADR_BAD && result.ipv6.type == NETADR_BAD)
        netLog.Notice("Failed to resolve hostname %s", hostname);
    if (result.ipv4.type != NETADR_BAD)
        netLog.Verbose("Resolved %s (IPv4) to %s", hostname, AddressToString(result.ipv4));
    if (result.ipv6.type != NETADR_BAD)
        netLog.Verbose("Resolved %s (IPv6) to %s", hostname, AddressToString(result.ipv6));
    return result;
}

class DNSResolver {
public:
    // Destroying a std::thread that is still joinable ends the program, so it is joined first.
    ~DNSResolver() { Stop(); }

    DNSQuery Alloc() {
        std::lock_guard lock(mutex_);
        // Slots are never removed, so an index stays a valid handle even when the vector
        // reallocates. The first call gives 1.
        queries_.emplace_back();
        return DNSQuery(queries_.size() - 1);
    }

    void Set(DNSQuery query, std::string_view hostname, int families) {
        {
            std::lock_guard lock(mutex_);
            // Replacing the whole slot also resets its time and result: the old name's address is
            // never returned for the new one, and the look-up is due at once.
            queries_.at(static_cast<size_t>(query)) = {std::string(hostname), families & (NET_ENABLEV4 | NET_ENABLEV6)};
        }
        condition_.notify_one();
        // True on the first call and again after Stop. The slots outlive the thread, so a new one
        // goes on refreshing the old names as well.
        if (!thread_.joinable()) {
            netLog.Notice("Starting DNS resolver thread");
            thread_ = std::thread(&DNSResolver::ResolverMain, this);
        }
    }

    DNSResult Get(DNSQuery query) {
        std::lock_guard lock(mutex_);
        const Query& slot = queries_.at(static_cast<size_t>(query));
        // A slot not yet resolved counts as expired: at clock 0 its age is 0 + 3,600,000, which is
        // not below the limit.
        return Sys::Milliseconds() - slot.resolvedAt < EXPIRY_MS ? slot.result : DNSResult();
    }

    void Stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so that the thread cannot miss it between testing the flag and
            // starting to wait.
            stop_ = true;
        }
        netLog.Notice("Stopping DNS resolver thread");
        condition_.notify_one();
        // The mutex must be free here, as the thread takes it again after a look-up. A look-up in
        // progress is waited for.
        thread_.join();
        // Without this the next thread would end at once. No lock is needed, since no thread is
        // running.
        stop_ = false;
    }

private:
    struct Query {
        std::string hostname;
        int families = 0;
        int64_t resolvedAt = -EXPIRY_MS;
        DNSResult result;
    };

    /// The active query that has waited longest, or -1.
    int Oldest() const {
        int oldest = -1;
        for (int i = 0; i < std::ssize(queries_); i++) {
            if (queries_[i].families != 0 && (oldest < 0 || queries_[i].resolvedAt < queries_[oldest].resolvedAt))
                oldest = i;
        }
        return oldest;
    }

    void ResolverMain() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            int index = Oldest();
            // The oldest slot falls due first, so its wait covers the others too. Resolved at
            // 1,000 with the clock at 61,000, it waits 120,000 ms more.
            int64_t wait = index < 0 ? REFRESH_MS : queries_[index].resolvedAt + REFRESH_MS - Sys::Milliseconds();
            if (wait > 0) {
                // A wake-up may be a notice, a timeout or spurious, so the loop tests the flag and
                // chooses the slot afresh.
                condition_.wait_for(lock, std::chrono::milliseconds(wait));
                continue;
            }

            // A copy, because while the mutex is released Alloc may move the slots and Set may
            // overwrite this one.
            Query asked = queries_[index];
            lock.unlock();
            DNSResult result = Resolve(asked.hostname, asked.families);
            lock.lock();

            // If the slot was given another query meanwhile, the answer is dropped and the slot
            // stays due. A failed look-up is stored and timed like any other, so it is retried
            // after the refresh interval, not in a tight loop.
            if (Query& query = queries_[index]; query.hostname == asked.hostname && query.families == asked.families) {
                query.result = result;
                query.resolvedAt = Sys::Milliseconds();
            }
        }
    }

    /// Guards the queries and the stop flag.
    std::mutex mutex_;
    std::condition_variable condition_;
    /// Slot 0 stays idle, so that a handle of 0 can mean that its user has none yet.
    std::vector<Query> queries_ = std::vector<Query>(1);
    bool stop_ = false;
    std::thread thread_;
};

DNSResolver resolver;

} // namespace

DNSQuery AllocDNSQuery() {
    return resolver.Alloc();
}

void SetDNSQuery(DNSQuery query, std::string_view hostname, int families) {
    resolver.Set(query, hostname, families);
}

DNSResult GetDNSResult(DNSQuery query) {
    return resolver.Get(query);
}

void StopDNSResolver() {
    resolver.Stop();
}

} // namespace Net
