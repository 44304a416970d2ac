#pragma once

/// The front end's state, which every renderer start resets.
struct trGlobals_t {
    bool registered = false; ///< From the end of RE_BeginRegistration until RE_Shutdown.
};

inline trGlobals_t tr;
