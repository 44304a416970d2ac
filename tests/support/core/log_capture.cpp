/*
 * Puts a target in the log's terminal slot and keeps the text of each event it gets. Lines may
 * come from any thread, so lines_ is touched only under mutex_. A capture made inside another
 * passes its events on to the outer one, so both see them. RunCommands is built on this: it
 * captures while it runs the command buffer.
 */
#include "support/core/log_capture.h"

#include <algorithm>

#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"

namespace Testing {
namespace {

constexpr std::string_view SUPPRESSION = "logs.suppression.enabled";

} // namespace

LogCapture::LogCapture() : previousSuppression_(Cvar::GetValue(SUPPRESSION)) {
    Cvar::SetValue(SUPPRESSION, "off");
    previous_ = Log::SetTarget(Log::Slot::TERMINAL, this);

    // Lines that were waiting for a target arrive with the next one, and are not ours.
    Log::Dispatch({}, Log::TO_TERMINAL);
    const std::lock_guard lock(mutex_);
    lines_.clear();
    // Null when the previous target is no capture; Process then passes nothing on.
    outer_ = dynamic_cast<LogCapture*>(previous_);
}

LogCapture::~LogCapture() {
    // Puts back what this capture found, so nested captures must end in the reverse order of their
    // making.
    Log::SetTarget(Log::Slot::TERMINAL, previous_);
    Cvar::SetValue(SUPPRESSION, previousSuppression_);
}

std::vector<std::string> LogCapture::Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

std::string LogCapture::Text() const {
    std::string text;
    // Lines returns a copy made under the lock; taking mutex_ here as well would deadlock.
    for (const std::string& line : Lines())
        text += line + '\n';
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string LogCapture::Take() {
    std::string text = Text();
    Clear();
    return text;
}

void LogCapture::Clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

int LogCapture::Count(std::string_view part) const {
    const std::lock_guard lock(mutex_);
    const auto holdsPart = [part](const std::string& line) { return line.find(part) != line.npos; };
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), holdsPart));
}

bool LogCapture::Process(const std::vector<Log::Event>& events) {
    const std::lock_guard lock(mutex_);
    for (const Log::Event& event : events)
        lines_.push_back(event.text);
    // The outer capture locks its own mutex while ours is held, so locks are taken from the inner
    // to the outer.
    return !outer_ || outer_->Process(events);
}

void DiscardLog() {
    // Static, because the log slots keep pointing at it after the return.
    static struct : Log::Target {
        bool Process(const std::vector<Log::Event>&) override { return true; }
    } nowhere;
    Cvar::SetValue(SUPPRESSION, "off");
    for (Log::Slot slot : {Log::Slot::CONSOLE, Log::Slot::TERMINAL, Log::Slot::FILE})
        Log::SetTarget(slot, &nowhere);
}

std::string RunCommands(std::string_view text) {
    const LogCapture capture;
    Cmd::BufferCommandText(text, true);
    // Runs the commands now, while `capture` still lives.
    Cmd::ExecuteCommandBuffer();
    return capture.Text();
}

std::vector<std::string> CompleteLine(std::string_view line) {
    const Cmd::Args args(line);
    std::vector<std::string> candidates;
    // The index of the argument to complete: "give al" has 2 arguments and completes number 1;
    // "give " has 1 and completes a new number 1.
    for (const Cmd::CompletionItem& item : Cmd::CompleteArgument(args, args.Argc() - !line.ends_with(' ')))
        candidates.push_back(item.first);
    return candidates;
}

} // namespace Testing
