// Bytes from the terminal into the input field, with its history and completion, and back out as coloured text.

#include "common/text.h"
#include "engine/app/ansi_color.h"
#include "engine/app/terminal_keys.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/console_history.h"
#include "engine/core/log_target.h"
#include "fuzz/harness/fuzz.h"

namespace {

/// Separates the bursts in which the input arrives.
constexpr char PAUSE = '\xFF';

Cmd::CompletionResult CompletePick(int, const Cmd::Args&, std::string_view prefix) {
    Cmd::CompletionResult result;
    Cmd::AddToCompletion(result, prefix, {{"aé", "x"}, {"Aè", ""}, {"dir/", ""}, {"two words", ""}, {"\xE2", ""}});
    return result;
}

/// Leaves one harmless command, so that what was entered can run.
void SetUp() {
    Log::SetTarget(Log::Slot::TERMINAL, nullptr);
    Cmd::RemoveFlaggedCommands(~0);
    Cmd::RemoveCommand("injectFault");
    static const Cmd::FunctionCmd pick(
        "pick", Cmd::FLAG_NONE, "", [](const Cmd::Args&) {}, CompletePick);
    Console::History::Load("/pick é\n\n\xC3\n");
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    SetUp();
    Console::Field field;
    field.SetWidth(static_cast<int>(input.size() % 32));

    for (std::string_view burst : Str::Split(AsText(input), PAUSE)) {
        const auto readByte = [&]() -> std::optional<char> {
            if (burst.empty())
                return std::nullopt;
            return std::exchange(burst, burst.substr(1)).front();
        };
        while (!burst.empty()) {
            ApplyTerminalKey(ReadTerminalKey(readByte, '#'), field);
            Check(field.Cursor() == field.Text().size());
            Check(field.Cursor() - field.Scroll() <= field.Width());
        }
    }
    Cmd::ExecuteCommandBuffer();
    ColorCodesToAnsi(AsText(input));
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        ToBytes("pi\ta\t\n\033[A\xFF\033OA\xFF\033[B\xFF\x7F\xFF\033[D\025"),
        ToBytes("\\pick \"two\t; pick d\t#\xFF^1red^*^x0f0^#102030^^\n\xC3\xA9"),
    };
}
