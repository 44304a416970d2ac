#pragma once

#include <map>
#include <optional>
#include <string>

#include "common/text.h"
#include "engine/core/cvar_record.h"
#include "engine/core/trust.h"

namespace Testing {

/// Notes every cvar when it is made, and when it ends gives each the value, pending value and flags that it had then,
/// through the cvar's typed front as a set would, and its C-style mirror the current and pending text that it had
/// then, so that a latched change of the test takes no effect later. A cvar made meanwhile goes back to its
/// default, or goes altogether when only a user or a module that has gone made it. A fixture that changes cvars holds
/// one, so that the next test finds them as this one did.
class CvarGuard {
public:
    /// With `forgetCStyle`, a C-style cvar made meanwhile goes as well: only for a test that holds its every cvar_t
    /// itself, as engine code may keep one for good.
    explicit CvarGuard(bool forgetCStyle = false);
    ~CvarGuard();
    CvarGuard(const CvarGuard&) = delete;
    CvarGuard& operator=(const CvarGuard&) = delete;

private:
    struct Saved {
        std::string value;
        std::optional<std::string> latchedValue;
        int flags;
        /// The C-style mirror's current text and pending one, which a latch lets differ from the value.
        std::string mirrorText;
        std::optional<std::string> mirrorLatchedText;
        /// Who made it and set it, and what a stranger's value counted.
        Trust::Maker maker = Trust::Maker::ENGINE;
        Trust::Maker setter = Trust::Maker::ENGINE;
        size_t keptBytes = 0;
        Cvar::BudgetOwner keptBy;
    };

    std::map<std::string, Saved, Str::ILess> saved_;
    /// What each budget held, so that what the test made counts nowhere after it.
    Cvar::BudgetMap budgets_;
    int modifiedFlags_;
    bool forgetCStyle_;
};

} // namespace Testing
