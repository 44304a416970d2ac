#pragma once

#include <type_traits>
#include <utility>

namespace Testing {

/// Puts `replacement` in the place of one of the driver's functions, as GLEW holds it in `slot`, for as long as the
/// hook lives. The replacement, a plain function, reaches the driver's own through `driver`. One hook a slot at a time.
template <auto& slot>
class DriverHook {
public:
    using Function = std::remove_reference_t<decltype(slot)>;

    explicit DriverHook(Function replacement) { driver = std::exchange(slot, replacement); }
    ~DriverHook() { slot = driver; }
    DriverHook(const DriverHook&) = delete;
    DriverHook& operator=(const DriverHook&) = delete;

    static inline Function driver = nullptr;
};

} // namespace Testing
