#include <gmock/gmock.h>

#include "engine/client/cgame/cgame_vm.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "support/core/log_capture.h"

TEST(TeamChange, RecordsTheTeamAndRunsItsConfigOnEachChange) {
    Testing::LogCapture log;
    CL_OnTeamChanged(0);
    Cmd::ExecuteCommandBuffer();
    std::vector<std::string> runs;
    const Cmd::FunctionCmd exec("exec", Cmd::FLAG_SYSTEM, "",
                                [&](const Cmd::Args& args) { runs.push_back(args.EscapedArgs(1)); });
    const struct {
        int team;
        size_t runs;
    } calls[] = {{0, 0}, {5, 1}, {1, 2}, {1, 2}, {-2, 3}};
    for (const auto& [team, expectedRuns] : calls) {
        CL_OnTeamChanged(team);
        Cmd::ExecuteCommandBuffer();
        EXPECT_EQ(runs.size(), expectedRuns) << team;
        EXPECT_EQ(Cvar::GetValue("p_team"), std::to_string(team));
    }
    EXPECT_THAT(runs, testing::Each(testing::Eq("-f teamconfig.cfg")));

    Cvar::SetValue("p_team", "3");
    EXPECT_EQ(Cvar::GetValue("p_team"), "-2");
}
