#pragma once

#include <string>
#include <vector>

// The servers of the LAN and of the master servers, as the menu lists them.
namespace CGame::Browser {

struct Server {
    /// One line for the menu.
    std::string description;
    /// The address with its port, for "connect".
    std::string address;
};

/// Forgets the servers, and asks the LAN and the masters again.
void Refresh();

/// Pings the listed servers and reads their answers. Call it every frame while the list shows.
void Update();

/// The servers that have answered, LAN first, at most as many as the menu has room for.
const std::vector<Server>& Servers();

} // namespace CGame::Browser
