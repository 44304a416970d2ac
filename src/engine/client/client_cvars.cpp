/*
 * Defines client cvars as global objects, so they are registered during static initialization and
 * no function has to be called for them. The demo and rcon settings are typed cvars, while the
 * names in a small table go through the legacy Cvar_Get call.
 */
#include "engine/client/client_cvars.h"

#include "common/cvar_flags.h"
#include "engine/core/legacy_cvar.h"

Cvar::Cvar<bool> demo_status_isrecording("demo.status.isrecording",
                                         "(Read-only) Whether there is a demo currently being recorded",
                                         Cvar::READ_ONLY, false);
Cvar::Cvar<std::string> demo_status_filename("demo.status.filename",
                                             "(Read-only) Name of the demo currently being recorded", Cvar::READ_ONLY,
                                             "");

Cvar::Cvar<std::string> rcon_client_destination("rcon.client.destination",
                                                "Destination address for rcon commands, if empty the current server.",
                                                Cvar::NONE, "");
Cvar::Cvar<std::string> rcon_client_password("rcon.client.password", "Password used to protect the remote console",
                                             Cvar::NONE, "");
// The last three numbers are the default 0 and the bounds 0 and 2, which span the three levels in
// the description.
Cvar::Range<Cvar::Cvar<int>> rcon_client_secure("rcon.client.secure",
                                                "How secure the Rcon protocol should be: 0: Allow unencrypted rcon, "
                                                "1: Require encryption, 2: Require encryption and challenge check",
                                                Cvar::NONE, 0, 0, 2);

namespace {

struct LegacySetting {
    const char* name;
    const char* value;
    int flags;
};

/// Read by the console's command line and the window's shortcuts.
constexpr LegacySetting LEGACY_SETTINGS[] = {
    {"cl_consoleCommand", "say", Cvar::NONE},
    {"cl_altTab", "1", Cvar::NONE},
};

// The bool exists for its initializer: the lambda runs once during static initialization and
// registers each row, so a new row in LEGACY_SETTINGS needs no other change.
const bool legacySettingsRegistered = [] {
    for (const LegacySetting& setting : LEGACY_SETTINGS)
        Cvar_Get(setting.name, setting.value, setting.flags);
    return true;
}();

} // namespace
