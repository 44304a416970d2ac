#include "engine/client/cgame/cgame_vm.h"
#include "engine/client/console/console.h"
#include "engine/client/console/log_target.h"

void Con_RunConsole() {
    Con_Animate();
    for (std::string& line : Con_TakeBufferedLines()) {
        const ConsoleLineUse use = Con_PrepareLine(line);
        if (use == ConsoleLineUse::DROP)
            continue;
        if (use == ConsoleLineUse::CGAME_TOO)
            cgvm.CGameConsoleLine(line);
        Con_AddLine(line);
    }
}
