#include "engine/vm/module_environment.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/delay.h"
#include "engine/core/frame_state.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

namespace VM {
namespace {

constexpr Trust::Maker KINDS[] = {Trust::Maker::SGAME, Trust::Maker::CGAME, Trust::Maker::MENU,
                                  Trust::Maker::SYSTEM_INFO};

/// How the warnings name the one who speaks in an environment of `kind`.
std::string Who(Trust::Maker kind) {
    if (kind == Trust::Maker::SYSTEM_INFO)
        return "A server's system info";
    return std::string(Trust::Name(kind)) + " VM";
}

/// Numbers the starts of every module over the run, from 1.
uint64_t lastStart = 0;

/// What a start may keep of one kind of record: how many, the bytes of each one and the bytes of all of them.
struct RecordBounds {
    std::string_view name;
    size_t count;
    size_t each;
    size_t all;
};

/// In the order of Cmd::Record.
constexpr RecordBounds BOUNDS[] = {
    {"aliases", ModuleEnvironment::MAX_RECORDS, ModuleEnvironment::MAX_RECORD_BYTES,
     ModuleEnvironment::MAX_START_RECORD_BYTES},
    {"key bindings", ModuleEnvironment::MAX_BINDINGS, ModuleEnvironment::MAX_BINDING_BYTES,
     ModuleEnvironment::MAX_BINDING_BYTES},
};

} // namespace

ModuleEnvironment& ModuleEnvironment::Of(Trust::Maker kind) {
    // Never destroyed, since what a module left behind may run until the process ends.
    static std::array<ModuleEnvironment*, std::size(KINDS)> all{};
    const size_t index = static_cast<size_t>(std::find(std::begin(KINDS), std::end(KINDS), kind) - std::begin(KINDS));
    if (!all.at(index)) {
        all[index] = new ModuleEnvironment(kind);
        Cmd::SetSpeakersEnvironment(kind, all[index]);
    }
    return *all[index];
}

void ModuleEnvironment::FlushAll() {
    for (const Trust::Maker kind : KINDS)
        Of(kind).Flush();
}

ModuleEnvironment::ModuleEnvironment(Trust::Maker kind) : kind_(kind), limiter_(Who(kind)) {}

ModuleEnvironment::~ModuleEnvironment() {
    Cmd::DiscardWaiting(this);
}

void ModuleEnvironment::Print(std::string_view text) {
    std::string line(text);
    if (Admits(line))
        DefaultEnvironment::Print(line);
}

uint64_t ModuleEnvironment::Begin() {
    End();
    start_ = ++lastStart;
    frameBytes_ = 0;
    std::fill(std::begin(records_), std::end(records_), 0);
    std::fill(std::begin(recordBytes_), std::end(recordBytes_), 0);
    std::fill(std::begin(toldOfRecords_), std::end(toldOfRecords_), false);
    return start_;
}

// Before the first start, what the module's saved values made here (start 0) ends at the first start's beginning, as
// what they queued does.
void ModuleEnvironment::End() {
    Cmd::DiscardWaiting(this);
    Cmd::ForgetRecords(this, start_);
    Flush(std::nullopt);
}

void ModuleEnvironment::Queue(std::string_view text, bool parseCvars, bool append) {
    Flush();
    if (append) {
        Cmd::BufferCommandTextInternal(text, parseCvars, this, true);
        return;
    }
    // A follow-up of a command that runs elsewhere answers there: a remote console's command, to its sender.
    Cmd::Environment* running = Cmd::storedEnvironment;
    if (running->Speaker() == kind_)
        running->ExecuteAfter(text, parseCvars);
    else
        Cmd::Relay(*this, *running).ExecuteAfter(text, parseCvars);
}

// Else `alias a "a; a"` would run until the buffer cuts it off, every frame.
void ModuleEnvironment::ExecuteAfter(std::string_view text, bool parseCvars) {
    if (AdmitsWaiting(text.size() + 1))
        DefaultEnvironment::ExecuteAfter(text, parseCvars);
}

bool ModuleEnvironment::AdmitsWaiting(size_t bytes) {
    if (frame_ != com_frameNumber) {
        frame_ = com_frameNumber;
        frameBytes_ = 0;
    }
    if (frameBytes_ + bytes > MAX_BYTES_PER_FRAME || WaitingBytes() + bytes > MAX_WAITING_BYTES) {
        leftOutTexts_++;
        leftOutBytes_ += bytes;
        lastLeftOut_ = Clock::now();
        return false;
    }
    frameBytes_ += bytes;
    return true;
}

bool ModuleEnvironment::KeepRecord(Cmd::Record kind, std::string_view name, size_t bytes) {
    static_assert(std::size(BOUNDS) == RECORD_KINDS);
    const auto index = static_cast<size_t>(kind);
    const RecordBounds& bounds = BOUNDS[index];
    if (records_[index] < bounds.count && bytes <= bounds.each && recordBytes_[index] + bytes <= bounds.all &&
        Trust::Keep(bytes)) {
        records_[index]++;
        recordBytes_[index] += bytes;
        return true;
    }
    if (!std::exchange(toldOfRecords_[index], true)) {
        Log::Warn(
            "%s may keep %d %s, of at most %d bytes each and %d MiB in all, while all modules keep at most %d "
            "MiB: refusing '%s', and every such one of this start",
            Who(kind_), bounds.count, bounds.name, bounds.each, bounds.all >> 20, Trust::MAX_KEPT_BYTES >> 20,
            name.substr(0, 64));
    }
    return false;
}

void ModuleEnvironment::GiveBackRecord(Cmd::Record kind, size_t bytes, uint64_t start) {
    Trust::GiveBack(bytes);
    const auto index = static_cast<size_t>(kind);
    if (start == start_ && records_[index] > 0) {
        records_[index]--;
        recordBytes_[index] -= std::min(bytes, recordBytes_[index]);
    }
}

// The commands left out come first, since what they would have logged comes after them.
void ModuleEnvironment::Flush(std::optional<Clock::time_point> now) {
    ReportLeftOut(now);
    limiter_.Flush(now.value_or(Clock::time_point::max()));
}

void ModuleEnvironment::ReportLeftOut(std::optional<Clock::time_point> now) {
    if (leftOutTexts_ == 0 || (now && *now - lastLeftOut_ < std::chrono::seconds(1)))
        return;
    Log::Warn(
        "%s queued too many commands: %d texts, %d bytes in all, were left out, over the limit of %d bytes a frame "
        "and %d bytes waiting",
        Who(kind_), leftOutTexts_, leftOutBytes_, MAX_BYTES_PER_FRAME, MAX_WAITING_BYTES);
    leftOutTexts_ = 0;
    leftOutBytes_ = 0;
}

} // namespace VM
