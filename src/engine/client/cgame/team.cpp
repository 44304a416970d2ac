#include "engine/client/cgame/cgame_vm.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"

namespace {

Cvar::Cvar<int> p_team("p_team", "team number of your team", Cvar::READ_ONLY, 0);

} // namespace

void CL_OnTeamChanged(int team) {
    static bool everCalled = false;
    if (everCalled && team == p_team.Get())
        return;
    everCalled = true;

    Cvar::SetValueForce(p_team.Name(), std::to_string(team));
    Cmd::BufferCommandText("exec -f teamconfig.cfg", true);
}
