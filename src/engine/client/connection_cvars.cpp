#include "common/cvar_flags.h"
#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"

// What the server is told of the player in the user info.
namespace {

cvar_t* const rate = Cvar_Get("rate", "25000", Cvar::ARCHIVE | Cvar::USER_INFO);
Cvar::Cvar<int> snaps("snaps", "snapshots per second that the client wants from the server", Cvar::USER_INFO, 40);
Cvar::Cvar<std::string> password("password", "client's password to get into the server", Cvar::USER_INFO | Cvar::SECRET,
                                 "");
Cvar::Cvar<std::string> name("name", "player display name", Cvar::ARCHIVE | Cvar::USER_INFO | Cvar::GAME,
                             "UnnamedPlayer");

} // namespace
