#pragma once

#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

/// A sequenced channel to one peer: each message arrives whole, once and in order, or not at all. Sending again what
/// was lost is the business of the protocols above. Main thread only.
///
/// A packet is the sequence number, whose top bit marks a fragment; from a client its qport; in a fragment its start
/// and length; and then the message.
struct netchan_t {
    netsrc_t sock = NETSRC_CLIENT;
    netadr_t remoteAddress;
    /// Tells apart the clients behind one address, whose ports a router may change.
    int qport = 0;

    int incomingSequence = 0;
    int outgoingSequence = 1;
    /// The messages lost before the last one that arrived.
    int dropped = 0;

    /// The message that is being put together.
    int fragmentSequence = 0;
    int fragmentLength = 0;
    std::array<std::byte, MAX_MSGLEN> fragmentBuffer;

    /// While this is set, the owner calls Netchan_TransmitNextFragment.
    bool unsentFragments = false;
    int unsentFragmentStart = 0;
    int unsentLength = 0;
    std::array<std::byte, MAX_MSGLEN> unsentBuffer;
};

extern cvar_t* const showpackets;
extern Cvar::Cvar<int> net_qport;

/// Chooses this process's qport at start-up, unless one was given.
void Netchan_Init();

void Netchan_Setup(netchan_t& chan, netsrc_t side, const netadr_t& address, int qport);

/// Sends a message, or its first fragment. Drops when it is longer than MAX_MSGLEN.
void Netchan_Transmit(netchan_t& chan, ByteSpan message);

void Netchan_TransmitNextFragment(netchan_t& chan);

/// Takes a received packet. When it completes a new message, returns true with `msg` in raw mode at the start of that
/// message, which is preceded at least by its sequence number.
bool Netchan_Process(netchan_t& chan, msg_t& msg);
