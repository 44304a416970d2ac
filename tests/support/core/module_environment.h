#pragma once

#include <string>
#include <string_view>

#include "engine/core/command.h"
#include "engine/core/command_buffer.h"

namespace Testing {

/// Where the commands of a module of that name would run, without the module.
struct StandInModuleEnvironment final : Cmd::DefaultEnvironment {
    explicit StandInModuleEnvironment(std::string name, Trust::Maker speaker = Trust::Maker::CGAME, uint64_t start = 0)
        : name(std::move(name)), speaker(speaker), start(start) {}
    std::string_view Module() const override { return name; }
    Trust::Maker Speaker() const override { return speaker; }
    uint64_t Start() const override { return start; }
    std::string name;
    Trust::Maker speaker;
    uint64_t start;
};

/// A command that prints, in brackets, the module of the environment that it runs in: nothing for the user's.
struct WhoCmd {
    explicit WhoCmd(std::string_view name)
        : command(name, Cmd::FLAG_BASE | Cmd::FLAG_GAME, "",
                  [](const Cmd::Args&) { Cmd::Print("[%s]", Cmd::storedEnvironment->Module()); }) {}
    Cmd::FunctionCmd command;
};

} // namespace Testing
