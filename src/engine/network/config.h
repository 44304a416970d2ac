#pragma once

// Opening and closing the UDP sockets. Main thread only. No failure is fatal: the game runs with whatever opened.

namespace Net {

/// What the network needs of the server. Set by the application.
struct ServerHooks {
    /// A server binds the configured ports, a client any.
    bool (*running)() = [] { return false; };
    /// Called when names that were looked up may now resolve differently.
    void (*networkChanged)() = [] {};
};

extern ServerHooks serverHooks;

} // namespace Net

/// Opens or closes the sockets. Reopens them if a network cvar has changed, or a server has started or stopped.
void NET_Config(bool enable);

/// The command "net_restart".
void NET_Restart_f();

/// Makes a server hear the IPv6 queries of the LAN, or no longer.
void NET_JoinMulticast6();
void NET_LeaveMulticast6();
