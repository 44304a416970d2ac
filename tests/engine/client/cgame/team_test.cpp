#include <gmock/gmock.h>

#include "engine/client/cgame/cgame_vm.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/sys/input/bindings.h"
#include "support/core/log_capture.h"

TEST(TeamChange, RecordsTheTeamAndRunsItsConfigOnEachChange) {
    Testing::LogCapture log;
    CL_OnTeamChanged(0);
    Cmd::ExecuteCommandBuffer();
    std::vector<std::string> runs;
    const Cmd::FunctionCmd exec("exec", Cmd::FLAG_SYSTEM, "",
                                [&](const Cmd::Args& args) { runs.push_back(args.EscapedArgs(1)); });
    // A team without bindings of its own takes the spectators'.
    const struct {
        int team;
        size_t runs;
        int bindTeam;
    } calls[] = {{0, 0, 3}, {5, 1, 3}, {1, 2, 1}, {1, 2, 1}, {2, 3, 2}, {-2, 4, 3}};
    for (const auto& [team, expectedRuns, bindTeam] : calls) {
        CL_OnTeamChanged(team);
        Cmd::ExecuteCommandBuffer();
        EXPECT_EQ(runs.size(), expectedRuns) << team;
        EXPECT_EQ(Cvar::GetValue("p_team"), std::to_string(team));
        EXPECT_EQ(Keyboard::bindTeam, bindTeam) << team;
    }
    EXPECT_THAT(runs, testing::Each(testing::Eq("-f teamconfig.cfg")));

    Cvar::SetValue("p_team", "3");
    EXPECT_EQ(Cvar::GetValue("p_team"), "-2");
}
