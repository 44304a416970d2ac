#include "abi/client_state.h"
#include "common/utf8.h"
#include "engine/client/cls.h"
#include "engine/client/console/console.h"
#include "engine/client/console/cvars.h"
#include "engine/core/command.h"
#include "engine/sys/input/binding_arguments.h"

namespace {

/// Opens the console on a command that rebinds the key to what it has now, for the player to change.
void EditBind(const Cmd::Args& args) {
    const std::optional<std::string> line = Keyboard::EditBindLine(args);
    if (!line)
        return;
    if (!(cls.keyCatchers & KEYCATCH_CONSOLE)) {
        if (con_autoclear->intValue)
            g_consoleField.Clear();
        cls.keyCatchers |= KEYCATCH_CONSOLE;
    }
    g_consoleField.SetText(Str::UTF8To32(*line));
}

const Cmd::FunctionCmd editBindCmd("editbind", Cmd::FLAG_KEY_BINDING,
                                   "Puts a key binding in the text field for editing", EditBind,
                                   Keyboard::CompleteTeamAndKey);

} // namespace
