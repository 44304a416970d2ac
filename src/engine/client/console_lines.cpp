#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/console/console.h"
#include "engine/client/console/log_target.h"
#include "engine/core/legacy_command.h"

void Con_RunConsole() {
    Con_Animate();
    for (std::string& line : Con_TakeBufferedLines()) {
        const ConsoleLineUse use = Con_PrepareLine(line);
        if (use == ConsoleLineUse::DROP)
            continue;
        if (use == ConsoleLineUse::CGAME_TOO) {
            // Whatever runs while the module has the line leaves the running command its arguments.
            Cmd_SaveArgs();
            cgvm.CGameConsoleLine(line);
            Cmd_RestoreArgs();
        }
        Con_AddLine(line);
    }
}
