#pragma once

#include <utility>

/// Runs a function when its scope is left, also by a drop.
template <typename Function>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Function function) : function_(std::move(function)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { function_(); }

private:
    Function function_;
};

/// Gives a variable another value until the scope is left.
template <typename T>
class [[nodiscard]] ScopedValue {
public:
    template <typename U>
    ScopedValue(T& variable, U&& value) : variable_(variable), old_(std::exchange(variable, std::forward<U>(value))) {}
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    ~ScopedValue() { variable_ = std::move(old_); }

private:
    T& variable_;
    T old_;
};
