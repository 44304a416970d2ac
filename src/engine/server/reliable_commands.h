#pragma once

#include <string>
#include <string_view>

#include "common/command_args.h"
#include "engine/server/client.h"

// Reliable commands to clients, and the translated lines that the game prints.

/// Queues a reliable command for one client, or for all that have the game state. A text of 1023 characters or more is
/// refused with a warning.
void SV_SendServerCommand(client_t* client, std::string_view text);

/// Fills in the argument markers ($1$, $2t$, ...) of a "print_tr" line, or with `plural` a "print_tr_p" line, from
/// its further arguments. The result has at most 1023 characters.
std::string SV_TranslateText(const Cmd::Args& args, bool plural);

/// Writes a "print_tr" or "print_tr_p" line to the server's log with its markers filled in.
void SV_PrintTranslatedText(std::string_view text, bool broadcast, bool plural);

/// Sends `command`, and "disconnect" with `disconnect`, to every connected remote client, forcing messages out.
void SV_FinalCommand(std::string_view command, bool disconnect);
