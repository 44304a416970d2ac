#pragma once

#include <string>

#include "common/command_args.h"

// The RSA key pair by which servers know a player, whatever their name.

/// Reads the pair from the home path, or makes one and writes it there. Failure is fatal.
void CL_LoadRSAKeys();

/// Wipes the pair from memory; CL_LoadRSAKeys brings it back.
void CL_ClearRSAKeys();

/// The modulus, in hexadecimal.
std::string CL_PublicKeyText();

/// Serves the server command "pubkey_decrypt": queues "pubkey_identify" if the challenge was made for our key.
void CL_AnswerKeyChallenge(const Cmd::Args& args);
