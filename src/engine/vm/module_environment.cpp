#include "engine/vm/module_environment.h"

#include "engine/core/frame_state.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

namespace VM {

std::map<std::string, ModuleEnvironment, std::less<>>& ModuleEnvironment::All() {
    return Immortal<std::map<std::string, ModuleEnvironment, std::less<>>>();
}

ModuleEnvironment& ModuleEnvironment::Of(std::string_view vmName) {
    return All().try_emplace(std::string(vmName), std::string(vmName)).first->second;
}

void ModuleEnvironment::FlushAll() {
    for (auto& [name, environment] : All())
        environment.Flush();
}

void ModuleEnvironment::Print(std::string_view text) {
    std::string line(text);
    if (Admits(line))
        DefaultEnvironment::Print(line);
}

void ModuleEnvironment::Queue(std::string_view text, bool parseCvars, bool append) {
    Flush();
    if (frame_ != com_frameTime) {
        frame_ = com_frameTime;
        frameBytes_ = 0;
    }
    const size_t bytes = text.size() + 1;
    if (frameBytes_ + bytes > MAX_BYTES_PER_FRAME || WaitingBytes() + bytes > MAX_WAITING_BYTES) {
        leftOutTexts_++;
        leftOutBytes_ += bytes;
        lastLeftOut_ = Clock::now();
        return;
    }
    frameBytes_ += bytes;
    if (append)
        Cmd::BufferCommandTextInternal(text, parseCvars, this, true);
    else
        ExecuteAfter(text, parseCvars);
}

void ModuleEnvironment::Flush(std::optional<Clock::time_point> now) {
    limiter_.Flush(now.value_or(Clock::time_point::max()));
    if (leftOutTexts_ == 0 || (now && *now - lastLeftOut_ < std::chrono::seconds(1)))
        return;
    Log::Warn(
        "%s VM queued too many commands: %d texts, %d bytes in all, were left out, over the limit of %d bytes a frame "
        "and "
        "%d bytes waiting",
        vmName_, leftOutTexts_, leftOutBytes_, MAX_BYTES_PER_FRAME, MAX_WAITING_BYTES);
    leftOutTexts_ = 0;
    leftOutBytes_ = 0;
}

} // namespace VM
