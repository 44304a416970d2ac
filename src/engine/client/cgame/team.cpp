/*
 * Records the team that cgame reports in p_team, switches the key bindings to it and queues the
 * team's script.
 */
#include "common/color.h"
#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/cls.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/sys/input/bindings.h"

namespace {

Cvar::Cvar<int> p_team("p_team", "team number of your team", Cvar::READ_ONLY, 0);

/// The bindings of a team that has none of its own are the spectators'.
int BindingTeam(int team) {
    // Relies on the enumerators from aliens to spectators being consecutive binding teams.
    return team >= Keyboard::BIND_TEAM_ALIENS && team <= Keyboard::BIND_TEAM_SPECTATORS
               ? team
               : Keyboard::BIND_TEAM_SPECTATORS;
}

} // namespace

void CL_OnTeamChanged(int team) {
    // The flag is needed because p_team outlives a connection and starts at 0: without it, a first
    // report of the same number would not run the script.
    if (cls.teamRecorded && team == p_team.Get())
        return;
    cls.teamRecorded = true;

    Cvar::SetValueForce(p_team.Name(), std::to_string(team));
    const int bindingTeam = BindingTeam(team);
    if (bindingTeam != Keyboard::bindTeam)
        Log::Debug("%sSetting binding team index to %d", Color::ToString(Color::Color32Bit{0, 255, 0, 255}),
                   bindingTeam);
    Keyboard::bindTeam = bindingTeam;
    // Queued last, so that the script's commands find the new team and bindings in place.
    Cmd::BufferCommandText("exec -f teamconfig.cfg", true);
}
