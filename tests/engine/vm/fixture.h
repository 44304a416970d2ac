#pragma once

#include <gmock/gmock.h>

#include "abi/common_messages.h"
#include "engine/core/cvar_registry.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"
#include "support/vm/scripted_host.h"

using Testing::DropMessage;
using testing::HasSubstr;
using testing::StartsWith;

struct VmFixture : testing::Test {
    Testing::CvarGuard cvars;
    Testing::LogCapture log;
    Testing::ScriptedHost host;

    /// The drop that ends the game when the module makes this syscall.
    template <typename Msg, typename... Values>
    std::string Refusal(const Values&... values) {
        return DropMessage([&] { host.Call<Msg>(values...); });
    }
};

/// With the module running in the sandbox.
struct RunningVmFixture : VmFixture {
    void SetUp() override { host.Start(); }
};
