#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/command_args.h"
#include "engine/core/trust.h"

// Running command text, at once or through the buffer. Only the buffering functions may be called off
// the main thread.
namespace Cmd {

/// What a stranger's records are, for the budgets of its start (Environment::KeepRecord).
enum class Record : uint8_t { ALIAS, BINDING };

/// Where a running command prints, and where it queues the commands that follow from it. Commands still waiting when
/// their environment is destroyed run in the default one, unless it speaks for a stranger: then they go with it.
class Environment {
public:
    virtual ~Environment();

    virtual void Print(std::string_view text) = 0;
    virtual void ExecuteAfter(std::string_view text, bool parseCvars) = 0;

    /// The module whose commands run here, or nothing for the engine's and the user's. What a module asks for may
    /// not change what the engine keeps for itself. An environment that speaks for a module lasts for the whole run.
    virtual std::string_view Module() const { return {}; }

    /// Who the commands that run here speak for (Trust::MayRun, Trust::MaySetCvar, ...).
    virtual Trust::Maker Speaker() const { return Trust::Maker::USER; }

    /// Where what the commands that run here make to run later (an alias, a key binding, a delay) runs: a stranger's
    /// own environment, which lasts for the whole run, else null for the user's.
    virtual Environment* Own() { return Trust::IsStranger(Speaker()) ? this : nullptr; }

    /// The number of the start of the module that speaks here, counted from 1 over the run, or 0 for the engine's and
    /// the user's. What a start may make the engine keep is budgeted by this number: a new start, new budgets.
    virtual uint64_t Start() const { return 0; }

    /// Whether a line that a command running here logs may go to the log, cut as it must be: a module's is bounded.
    virtual bool Admits([[maybe_unused]] std::string& line) { return true; }

    /// Whether a text of `bytes` may be queued to run here now, by any route (the buffer, a delay that fires, a key
    /// binding, a follow-up): a module's is bounded in each frame and in all that waits. Counts it if so.
    virtual bool AdmitsWaiting([[maybe_unused]] size_t bytes) { return true; }

    /// Counts one more record of `kind` and `bytes` that the current start made, within its budgets and
    /// Trust::Keep; false, and the start told once, if it does not fit. Always true for the engine's and the user's.
    virtual bool KeepRecord([[maybe_unused]] Record kind, [[maybe_unused]] std::string_view name,
                            [[maybe_unused]] size_t bytes) {
        return true;
    }
    /// Gives back what KeepRecord counted for a record of the start `start`, when it goes.
    virtual void GiveBackRecord([[maybe_unused]] Record kind, [[maybe_unused]] size_t bytes,
                                [[maybe_unused]] uint64_t start) {}

    /// The bytes of the commands that wait to run here, in the buffer or in a delay, a separator counted for each.
    size_t WaitingBytes() const { return waitingBytes_; }
    /// For the buffer and the delays, as they take and give back commands.
    virtual void CountWaiting(size_t added, size_t removed) { waitingBytes_ += added - removed; }

private:
    std::atomic<size_t> waitingBytes_ = 0;
};

/// Prints to every log target, and queues at the front of the buffer under this same environment.
class DefaultEnvironment : public Environment {
public:
    void Print(std::string_view text) override;
    void ExecuteAfter(std::string_view text, bool parseCvars) override;
};

extern DefaultEnvironment defaultEnv;

/// The environment of the running command, else the default one. Never null.
extern Environment* storedEnvironment;

/// Where the text of what the running command makes to run later (an alias, a key binding) runs: the environment of
/// the module that the command speaks for, so that what a module leaves behind stays its own, else null for the
/// user's.
Environment* MakersEnvironment();

/// The environment in which what `speaker` left behind runs (a value that it set, run by "vstr"): its own, or null for
/// the engine's and the user's.
Environment* SpeakersEnvironment(Trust::Maker speaker);
/// Names the environment of a stranger, which lasts for the whole run.
void SetSpeakersEnvironment(Trust::Maker speaker, Environment* env);

/// An environment that speaks as `speaker` and prints through `printer`: what a module queues to follow a command that
/// runs elsewhere (the remote console's) answers there, as the module's. It lasts as long as both do.
Environment& Relay(Environment& speaker, Environment& printer);

/// Drops the commands that wait to run in `env`, and in the relays that speak for it, in the buffer and in delays.
void DiscardWaiting(const Environment* env);

/// Drops what the start `start` of the stranger whose environment is `env` made to outlive a command (its aliases,
/// its key bindings), giving back what they kept: called as that start ends.
void ForgetRecords(const Environment* env, uint64_t start);
/// Names a function that drops the records of one kind as ForgetRecords does. Call it once, from a static initializer.
using RecordForgetter = void (*)(const Environment* env, uint64_t start);
bool AddRecordForgetter(RecordForgetter forget);

/// The arguments of the running command, or of the last one that ran.
extern Args currentArgs;

/// Runs one command now. `parseCvars` expands each $name$ first. With no `env` it runs in the current one.
void ExecuteCommand(std::string_view text, bool parseCvars = false, Environment* env = nullptr);

/// Replaces each $name$ by that cvar's value, escaped so that it can neither end the command nor start
/// a comment.
std::string SubstituteCvars(std::string_view text);

/// Names what becomes of a command that is not registered. Null restores ReportUnknownCommand.
void SetUnhandledCommandHook(void (*hook)(const Args& args));
void ReportUnknownCommand(const Args& args);

/// Cuts `text` into commands and queues them, behind the waiting ones or, without `append`, ahead of them.
void BufferCommandTextInternal(std::string_view text, bool parseCvars, Environment* env, bool append);

/// Queues `text` behind the waiting commands.
void BufferCommandText(std::string_view text, bool parseCvars = false);

/// Runs commands until none is left, or until it has run as many as a chain that keeps feeding itself would:
/// then the commands that those queued ahead are dropped, and the rest wait for the next call, as they do when
/// one drops.
void ExecuteCommandBuffer();

} // namespace Cmd
