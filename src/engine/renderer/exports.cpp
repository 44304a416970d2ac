#include "engine/renderer/exports.h"

#include "engine/core/log.h"
#include "engine/renderer/life_cycle.h"

refexport_t GetRefAPI(const refimport_t& imports) {
    Log::Debug("GetRefAPI()");
    ri = imports;
    return {
        .Shutdown = RE_Shutdown,
        .BeginRegistration = RE_BeginRegistration,
        .EndRegistration = RE_EndRegistration,
    };
}
