#include "abi/cgame_syscalls.h"
#include "engine/client/buttons.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/cls.h"

namespace CGameCall {

void ServeInput(IPC::Dispatcher& call) {
    call.On<CG_REGISTER_BUTTON_COMMANDS>(CL_RegisterButtonCommands);
    call.On<CG_PREPARE_KEY_UP>(CL_PrepareKeyUp);
    call.On<CG_CLEAR_BUTTON_STATES>(CL_ClearCmdButtons);
    call.On<CG_KEY_GET_CATCHER>([] { return cls.keyCatchers; });
    call.On<CG_KEY_SET_CATCHER>([](int flags) { cls.keyCatchers = flags | (cls.keyCatchers & KEYCATCH_CONSOLE); });
}

} // namespace CGameCall
