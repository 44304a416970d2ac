/*
 * Drives the client's team change through a table of calls and checks three results after each:
 * how often the team's configuration ran, what p_team holds and which team's bindings are in
 * force. A local exec command stands in for the engine's and keeps its arguments. The rows run in
 * order on one client, so each builds on the team that the row before it recorded.
 */
#include <gmock/gmock.h>

#include "common/scope_exit.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/sys/input/bindings.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"

TEST(TeamChange, RecordsTheTeamAndRunsItsConfigOnEachChange) {
    const Testing::CvarGuard cvars;
    Testing::LogCapture log;
    const ScopedValue bindTeam(Keyboard::bindTeam, Keyboard::BIND_TEAM_HUMANS);
    std::vector<std::string> runs;
    const Cmd::FunctionCmd exec("exec", Cmd::FLAG_SYSTEM, "",
                                [&](const Cmd::Args& args) { runs.push_back(args.EscapedArgs(1)); });
    // A client records its first team, even the one that p_team holds, and only changes after that, across
    // connections. A team without bindings of its own takes the spectators'.
    const ScopedValue freshClient(cls.teamRecorded, false);
    const struct {
        bool newConnection;
        int team;
        size_t runs;
        int bindTeam;
    } calls[] = {{false, 0, 1, 3}, {false, 0, 1, 3},  {false, 5, 2, 3}, {false, 1, 3, 1}, {false, 1, 3, 1},
                 {false, 2, 4, 2}, {false, -2, 5, 3}, {true, -2, 5, 3}, {true, 0, 6, 3}};
    for (const auto& [newConnection, team, expectedRuns, bindTeam] : calls) {
        if (newConnection)
            CL_ClearConnection();
        CL_OnTeamChanged(team);
        // The count is read only after the command buffer has run, as the configuration goes
        // through it.
        Cmd::ExecuteCommandBuffer();
        EXPECT_EQ(runs.size(), expectedRuns) << team;
        EXPECT_EQ(Cvar::GetValue("p_team"), std::to_string(team));
        EXPECT_EQ(Keyboard::bindTeam, bindTeam) << team;
    }
    EXPECT_THAT(runs, testing::Each(testing::Eq("-f teamconfig.cfg")));

    // Writing p_team from here has no effect: it keeps 0, the last recorded team.
    Cvar::SetValue("p_team", "3");
    EXPECT_EQ(Cvar::GetValue("p_team"), "0");
    CL_ClearConnection();
}
