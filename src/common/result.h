#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/format.h"

/// Why a Result holds no value, in words for the log.
struct Failure {
    template <typename... Args>
    explicit Failure(std::string_view format, const Args&... args) : message(Str::Format(format, args...)) {}

    std::string message;
};

/// A value, or the reason why there is none.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(E error) : error_(std::move(error)) {}

    explicit operator bool() const { return value_.has_value(); }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    /// Only when there is no value.
    const E& Error() const { return *error_; }

private:
    std::optional<T> value_;
    std::optional<E> error_;
};

/// Success, or the reason for failing.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }

    /// Only after a failure.
    const E& Error() const { return *error_; }

private:
    std::optional<E> error_;
};
