/*
 * Holds the client's shared records and the renderer's function table, resets cl and clc by
 * rebuilding them in place, and queues reliable commands by number until the server acknowledges
 * them.
 */
#include <memory>

#include "common/errors.h"
#include "common/text.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/re.h"

clientStatic_t cls;
clientConnection_t clc;
clientActive_t cl;
refexport_t re;

namespace {

/// These records are too large for a temporary on the stack.
template <typename Record>
void Renew(Record& record) {
    std::destroy_at(&record);
    std::construct_at(&record);
}

} // namespace

void CL_ClearState() {
    Renew(cl);
}

void CL_ClearConnection() {
    Renew(clc);
}

void CL_QueueReliableCommand(std::string_view text) {
    text = Str::UpToNul(text);
    // As signed values, bytes from 128 up also compare below a space and are removed at the front.
    while (!text.empty() && static_cast<signed char>(text.front()) <= ' ')
        text.remove_prefix(1);
    if (text.empty())
        return;

    // The difference is the number of commands not yet acknowledged.
    if (clc.reliableSequence - clc.reliableAcknowledge >= MAX_RELIABLE_COMMANDS)
        Sys::Drop("Client command overflow");
    clc.reliableCommands[++clc.reliableSequence] = text.substr(0, MAX_STRING_CHARS - 1);
}
