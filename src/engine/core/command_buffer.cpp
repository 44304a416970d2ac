#include "engine/core/command_buffer.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/command_log.h"
#include "engine/core/immortal.h"

namespace Cmd {
namespace {

// What commands may queue after themselves in one run of the buffer. A depth limit would not stop
// `alias a "a; a"`, and a count alone would not stop `alias a "a x"`, whose line grows each time.
constexpr size_t MAX_FOLLOW_UPS = 1'000'000;
constexpr size_t MAX_FOLLOW_UP_BYTES = 64 << 20;

struct BufferEntry {
    std::string text;
    Environment* env;
    bool parseCvars;
    bool followUp; ///< Queued by ExecuteAfter
};

class CommandBuffer {
public:
    /// Cuts `text` into commands and queues them. Returns how many there were.
    size_t Add(std::string_view text, Environment* env, bool parseCvars, bool followUp, bool append) {
        std::vector<BufferEntry> added;
        do {
            added.push_back({std::string(SplitCommand(text)), env, parseCvars, followUp});
        } while (!text.empty());

        const std::lock_guard lock(mutex_);
        entries_.insert(append ? entries_.end() : entries_.begin(), std::move_iterator(added.begin()),
                        std::move_iterator(added.end()));
        return added.size();
    }

    std::optional<BufferEntry> TakeNext() {
        const std::lock_guard lock(mutex_);
        if (entries_.empty())
            return std::nullopt;
        BufferEntry entry = std::move(entries_.front());
        entries_.pop_front();
        return entry;
    }

    void Forget(const Environment* env) {
        const std::lock_guard lock(mutex_);
        for (BufferEntry& entry : entries_) {
            if (entry.env == env)
                entry.env = nullptr;
        }
    }

    void DiscardFollowUps() {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [](const BufferEntry& entry) { return entry.followUp; });
    }

private:
    std::mutex mutex_;
    std::deque<BufferEntry> entries_;
};

CommandBuffer& Buffer() {
    return Immortal<CommandBuffer>();
}

/// One run of the buffer. A command may run the buffer itself; the outermost run keeps the count.
class BufferRun {
public:
    BufferRun() {
        if (!outermost_)
            outermost_ = this;
    }

    ~BufferRun() {
        if (outermost_ == this)
            outermost_ = nullptr;
    }

    static void QueueFollowUps(std::string_view text, Environment* env, bool parseCvars) {
        if (outermost_ && outermost_->Exhausted())
            return;
        const size_t added = Buffer().Add(text, env, parseCvars, true, false);
        if (outermost_)
            outermost_->Count(added, text.size());
    }

private:
    bool Exhausted() const { return followUps_ > MAX_FOLLOW_UPS || followUpBytes_ > MAX_FOLLOW_UP_BYTES; }

    void Count(size_t commands, size_t bytes) {
        followUps_ += commands;
        followUpBytes_ += bytes;
        if (Exhausted()) {
            CommandLog().Warn("Stopping a chain of commands that keeps feeding itself");
            Buffer().DiscardFollowUps();
        }
    }

    static inline BufferRun* outermost_ = nullptr;
    size_t followUps_ = 0;
    size_t followUpBytes_ = 0;
};

} // namespace

constinit DefaultEnvironment defaultEnv;
constinit Environment* storedEnvironment = &defaultEnv;

Environment::~Environment() {
    Buffer().Forget(this);
}

void DefaultEnvironment::Print(std::string_view text) {
    Log::Dispatch({std::string(text)}, Log::TO_ALL);
}

void DefaultEnvironment::ExecuteAfter(std::string_view text, bool parseCvars) {
    BufferRun::QueueFollowUps(text, this, parseCvars);
}

void BufferCommandTextInternal(std::string_view text, bool parseCvars, Environment* env, bool append) {
    Buffer().Add(text, env, parseCvars, false, append);
}

void BufferCommandText(std::string_view text, bool parseCvars) {
    BufferCommandTextInternal(text, parseCvars, nullptr, true);
}

void ExecuteCommandBuffer() {
    BufferRun run;
    while (const std::optional<BufferEntry> entry = Buffer().TakeNext())
        ExecuteCommand(entry->text, entry->parseCvars, entry->env);
}

} // namespace Cmd
