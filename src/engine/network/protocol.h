#pragma once

#include <cstdint>

// The numbers on which the two ends of a connection agree.

inline constexpr int PROTOCOL_VERSION = 86;

inline constexpr uint16_t PORT_SERVER = 27960;
inline constexpr uint16_t PORT_MASTER = 27950;

/// The largest message, and one more than the largest datagram that is received.
inline constexpr int MAX_MSGLEN = 32768;

/// A message of this many bytes or more travels in fragments of this size.
inline constexpr int FRAGMENT_SIZE = 1300;

/// Room for the largest packet of a channel.
inline constexpr int MAX_PACKETLEN = 1400;

/// The top bit of a packet's sequence number marks a fragment.
inline constexpr int32_t FRAGMENT_BIT = INT32_MIN;

/// A delta-coded float that is a whole number in [-4096, 4096) travels in this many bits, raised by 4096.
inline constexpr int SMALL_FLOAT_BITS = 13;
inline constexpr int SMALL_FLOAT_BIAS = 1 << (SMALL_FLOAT_BITS - 1);

/// A string in a message is shorter than this; a big one than BIG_INFO_STRING.
inline constexpr int MAX_STRING_CHARS = 1024;

/// The bytes of a "connect" packet that are not compressed: the out-of-band marker and "connect ".
inline constexpr int CONNECT_PLAIN_BYTES = 12;

/// The hexadecimal digits of the public key that a client sends with its connect request: a 2048-bit modulus.
inline constexpr size_t PUBLIC_KEY_DIGITS = 512;

/// The commands that each direction remembers until they are acknowledged or run.
inline constexpr int MAX_RELIABLE_COMMANDS = 256;

/// The most user commands in one message.
inline constexpr int MAX_PACKET_USERCMDS = 32;

/// What a client's message holds.
enum clc_ops_e : uint8_t {
    clc_move = 2,
    /// As clc_move, but asking for a snapshot that is not delta-coded.
    clc_moveNoDelta = 3,
    clc_clientCommand = 4,
    clc_EOF = 5,
};

/// What a server's message holds.
enum svc_ops_e : uint8_t {
    svc_bad,
    svc_nop,
    svc_gamestate,
    /// This and the next only inside a game state.
    svc_configstring,
    svc_baseline,
    svc_serverCommand,
    svc_download,
    svc_snapshot,
    svc_EOF,
};
