#include "engine/core/command_buffer.h"

#include <array>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/command_log.h"
#include "engine/core/delay.h"
#include "engine/core/immortal.h"

namespace Cmd {
namespace {

// What commands may queue ahead of the others in one run of the buffer. A depth limit would not stop
// `alias a "a; a"`, and a count alone would not stop `alias a "a x"`, whose line grows each time.
constexpr size_t MAX_FOLLOW_UPS = 1'000'000;
constexpr size_t MAX_FOLLOW_UP_BYTES = 64 << 20;
// What one run may execute, whatever queued it: a chain can also feed itself through commands that append, or that
// insert ahead without being follow-ups. Above the bounds of follow-ups, which cut their chains first.
constexpr size_t MAX_COMMANDS_PER_RUN = 2 * MAX_FOLLOW_UPS;
constexpr size_t MAX_BYTES_PER_RUN = 2 * MAX_FOLLOW_UP_BYTES;

struct BufferEntry {
    std::string text;
    Environment* env;
    bool parseCvars;
    bool followUp; ///< Queued by ExecuteAfter

    /// What it counts for in its environment's waiting bytes: an empty command costs its separator.
    size_t Bytes() const { return text.size() + 1; }
};

class CommandBuffer {
public:
    /// Cuts `text` into commands and queues them. Returns how many there were.
    size_t Add(std::string_view text, Environment* env, bool parseCvars, bool followUp, bool append) {
        std::vector<BufferEntry> added;
        size_t bytes = 0;
        do {
            added.push_back({std::string(SplitCommand(text)), env, parseCvars, followUp});
            bytes += added.back().Bytes();
        } while (!text.empty());

        const std::lock_guard lock(mutex_);
        entries_.insert(append ? entries_.end() : entries_.begin(), std::move_iterator(added.begin()),
                        std::move_iterator(added.end()));
        if (env)
            env->CountWaiting(bytes, 0);
        return added.size();
    }

    std::optional<BufferEntry> TakeNext() {
        const std::lock_guard lock(mutex_);
        if (entries_.empty())
            return std::nullopt;
        BufferEntry entry = std::move(entries_.front());
        entries_.pop_front();
        if (entry.env)
            entry.env->CountWaiting(0, entry.Bytes());
        return entry;
    }

    /// Puts a command that was taken back in front.
    void PutBack(BufferEntry entry) {
        const std::lock_guard lock(mutex_);
        if (entry.env)
            entry.env->CountWaiting(entry.Bytes(), 0);
        entries_.push_front(std::move(entry));
    }

    void Discard(const Environment* env) {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [env](const BufferEntry& entry) {
            if (entry.env == env)
                entry.env->CountWaiting(0, entry.Bytes());
            return entry.env == env;
        });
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
        std::erase_if(entries_, [](const BufferEntry& entry) {
            if (entry.followUp && entry.env)
                entry.env->CountWaiting(0, entry.Bytes());
            return entry.followUp;
        });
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
        if (outermost_ && outermost_->FollowUpsExhausted())
            return;
        const size_t added = Buffer().Add(text, env, parseCvars, true, false);
        if (outermost_ && outermost_->CountFollowUps(added, text.size()))
            StopChain();
    }

    /// Counts a command that is about to run. False once the outermost run has run as many as it may.
    static bool MayRun(const BufferEntry& entry) {
        if (!outermost_)
            return true;
        BufferRun& run = *outermost_;
        if (run.stopped_)
            return false;
        run.commands_++;
        run.bytes_ += entry.Bytes();
        run.stopped_ = run.commands_ > MAX_COMMANDS_PER_RUN || run.bytes_ > MAX_BYTES_PER_RUN;
        if (run.stopped_)
            StopChain();
        return !run.stopped_;
    }

private:
    bool FollowUpsExhausted() const { return followUps_ > MAX_FOLLOW_UPS || followUpBytes_ > MAX_FOLLOW_UP_BYTES; }

    /// True when this count exhausts them.
    bool CountFollowUps(size_t commands, size_t bytes) {
        followUps_ += commands;
        followUpBytes_ += bytes;
        return FollowUpsExhausted();
    }

    static void StopChain() {
        CommandLog().Warn("Stopping a chain of commands that keeps feeding itself");
        Buffer().DiscardFollowUps();
    }

    static inline BufferRun* outermost_ = nullptr;
    size_t followUps_ = 0;
    size_t followUpBytes_ = 0;
    size_t commands_ = 0;
    size_t bytes_ = 0;
    bool stopped_ = false;
};

/// Speaks for a stranger that has been given no environment of its own, and prints as the default one.
class SpeakingEnvironment final : public DefaultEnvironment {
public:
    explicit SpeakingEnvironment(Trust::Maker speaker) : speaker_(speaker) {}

    std::string_view Module() const override { return Trust::Name(speaker_); }
    Trust::Maker Speaker() const override { return speaker_; }

private:
    Trust::Maker speaker_;
};

/// What a stranger queues to follow a command that runs in another environment: it speaks, and is bounded, as the
/// stranger's own, and prints where the command does.
class RelayEnvironment final : public Environment {
public:
    RelayEnvironment(Environment& speaker, Environment& printer) : speaker_(speaker), printer_(printer) {}
    ~RelayEnvironment() override { DiscardWaiting(this); }

    void Print(std::string_view text) override {
        std::string line(text);
        if (speaker_.Admits(line))
            printer_.Print(line);
    }

    void ExecuteAfter(std::string_view text, bool parseCvars) override {
        if (speaker_.AdmitsWaiting(text.size() + 1))
            BufferRun::QueueFollowUps(text, this, parseCvars);
    }

    std::string_view Module() const override { return speaker_.Module(); }
    Trust::Maker Speaker() const override { return speaker_.Speaker(); }
    Environment* Own() override { return speaker_.Own(); }
    uint64_t Start() const override { return speaker_.Start(); }
    bool Admits(std::string& line) override { return speaker_.Admits(line); }
    bool AdmitsWaiting(size_t bytes) override { return speaker_.AdmitsWaiting(bytes); }
    /// What waits here waits for the module too, within its bound of what waits.
    void CountWaiting(size_t added, size_t removed) override {
        Environment::CountWaiting(added, removed);
        speaker_.CountWaiting(added, removed);
    }
    bool KeepRecord(Record kind, std::string_view name, size_t bytes) override {
        return speaker_.KeepRecord(kind, name, bytes);
    }
    void GiveBackRecord(Record kind, size_t bytes, uint64_t start) override {
        speaker_.GiveBackRecord(kind, bytes, start);
    }

    Environment& speaker_;
    Environment& printer_;
};

std::vector<std::unique_ptr<RelayEnvironment>>& Relays() {
    return Immortal<std::vector<std::unique_ptr<RelayEnvironment>>>();
}

/// By Trust::Maker. Each lasts for the whole run.
constinit std::array<Environment*, 6> speakers{};

} // namespace

constinit DefaultEnvironment defaultEnv;
constinit Environment* storedEnvironment = &defaultEnv;

Environment::~Environment() {
    Buffer().Forget(this);
    ForgetDelays(this);
    // Taken out first, since each that goes looks for its own relays in turn.
    std::vector<std::unique_ptr<RelayEnvironment>> gone;
    for (auto& relay : Relays()) {
        if (&relay->speaker_ == this || &relay->printer_ == this)
            gone.push_back(std::move(relay));
    }
    std::erase(Relays(), nullptr);
}

Environment* SpeakersEnvironment(Trust::Maker speaker) {
    if (!Trust::IsStranger(speaker))
        return nullptr;
    Environment*& env = speakers.at(static_cast<size_t>(speaker));
    if (!env)
        env = new SpeakingEnvironment(speaker);
    return env;
}

void SetSpeakersEnvironment(Trust::Maker speaker, Environment* env) {
    speakers.at(static_cast<size_t>(speaker)) = env;
}

Environment& Relay(Environment& speaker, Environment& printer) {
    for (const auto& relay : Relays()) {
        if (&relay->speaker_ == &speaker && &relay->printer_ == &printer)
            return *relay;
    }
    return *Relays().emplace_back(std::make_unique<RelayEnvironment>(speaker, printer));
}

void DiscardWaiting(const Environment* env) {
    Buffer().Discard(env);
    DiscardDelays(env);
    for (const auto& relay : Relays()) {
        if (&relay->speaker_ == env)
            DiscardWaiting(relay.get());
    }
}

namespace {

std::vector<RecordForgetter>& Forgetters() {
    static std::vector<RecordForgetter> forgetters;
    return forgetters;
}

} // namespace

void ForgetRecords(const Environment* env, uint64_t start) {
    for (const RecordForgetter forget : Forgetters())
        forget(env, start);
}

bool AddRecordForgetter(RecordForgetter forget) {
    Forgetters().push_back(forget);
    return true;
}

void DefaultEnvironment::Print(std::string_view text) {
    Log::Dispatch({std::string(text)}, Log::TO_ALL);
}

void DefaultEnvironment::ExecuteAfter(std::string_view text, bool parseCvars) {
    BufferRun::QueueFollowUps(text, this, parseCvars);
}

Environment* MakersEnvironment() {
    return storedEnvironment->Own();
}

void BufferCommandTextInternal(std::string_view text, bool parseCvars, Environment* env, bool append) {
    if (!env || env->AdmitsWaiting(text.size() + 1))
        Buffer().Add(text, env, parseCvars, false, append);
}

void BufferCommandText(std::string_view text, bool parseCvars) {
    BufferCommandTextInternal(text, parseCvars, nullptr, true);
}

void ExecuteCommandBuffer() {
    BufferRun run;
    while (std::optional<BufferEntry> entry = Buffer().TakeNext()) {
        if (!BufferRun::MayRun(*entry)) {
            // Unless it is part of the chain, it waits with the others.
            if (!entry->followUp)
                Buffer().PutBack(std::move(*entry));
            return;
        }
        // A command of no environment is the user's, also when a stranger's command runs the buffer.
        ExecuteCommand(entry->text, entry->parseCvars, entry->env ? entry->env : &defaultEnv);
    }
}

} // namespace Cmd
