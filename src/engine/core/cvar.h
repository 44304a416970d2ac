#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/cvar_flags.h"
#include "engine/core/trust.h"

// Typed cvars: declare one as a static object beside the code that reads it.
//
//     Cvar::Range<Cvar::Cvar<int>> maxPlayers("server.maxPlayers", "player slots", Cvar::NONE, 20, 1, 64);
//
// Like the registry, they belong to the main thread.
namespace Cvar {

struct ChangeResult {
    bool success;
    std::string description; ///< The cvar's description, or why the text was refused
};

struct ValidateResult {
    bool success;
    std::string message;
};

/// Selects the constructor that leaves registering to the wrapper around it.
struct NoRegisterTag {};

/// Gives meaning to the text that the registry holds for a name. When a proxy is destroyed its cvar
/// stays, as a user-created one.
class CvarProxy {
public:
    CvarProxy(std::string_view name, int flags, std::string defaultValue);
    CvarProxy(const CvarProxy&) = delete;
    CvarProxy& operator=(const CvarProxy&) = delete;
    virtual ~CvarProxy();

    const std::string& Name() const { return name_; }

    /// The registry offers a new text.
    virtual ChangeResult OnValueChanged(std::string_view text) = 0;

protected:
    /// Call it last in the most derived constructor: it may call OnValueChanged. `who` registers it (Cvar::Register).
    bool Register(std::string_view description, Trust::Maker who = Trust::Maker::ENGINE);
    void SetText(std::string_view text);

    static std::string TypeMessage(std::string_view text, std::string_view typeWord);

private:
    std::string name_;
    int flags_;
    std::string defaultValue_;
};

/// Applies the cvar's pending value, if it has one, and makes later changes wait for the next call.
void Latch(CvarProxy& proxy);

/// How values of a type are named, read and written. Specialise it to make cvars of another type.
template <typename T>
struct ValueType;

template <>
struct ValueType<bool> {
    static constexpr std::string_view WORD = "bool";
    static std::optional<bool> Parse(std::string_view text);
    static std::string Format(bool value);
};

template <>
struct ValueType<int> {
    static constexpr std::string_view WORD = "int";
    static std::optional<int> Parse(std::string_view text);
    static std::string Format(int value);
};

template <>
struct ValueType<unsigned long> {
    static constexpr std::string_view WORD = "uint";
    static std::optional<unsigned long> Parse(std::string_view text);
    static std::string Format(unsigned long value);
};

template <>
struct ValueType<float> {
    static constexpr std::string_view WORD = "float";
    static std::optional<float> Parse(std::string_view text);
    static std::string Format(float value);
};

template <>
struct ValueType<std::string> {
    static constexpr std::string_view WORD = "text";
    static std::optional<std::string> Parse(std::string_view text) { return std::string(text); }
    static std::string Format(const std::string& value) { return value; }
};

/// The number that `text` begins with, if a float can hold it. Infinities and NaN count.
std::optional<float> ReadLeadingFloat(const std::string& text);

/// Reads `text` as a cvar of type T would. Leaves `out` alone on failure.
template <typename T>
bool ParseCvarValue(std::string_view text, T& out) {
    std::optional<T> parsed = ValueType<T>::Parse(text);
    if (parsed)
        out = std::move(*parsed);
    return parsed.has_value();
}

template <typename T>
std::string FormatCvarValue(const T& value) {
    return ValueType<T>::Format(value);
}

template <typename T>
class Cvar : public CvarProxy {
public:
    using Value = T;

    Cvar(std::string_view name, std::string_view description, int flags, T defaultValue)
        : Cvar(NoRegisterTag{}, name, description, flags, std::move(defaultValue)) {
        Register(GetDescription());
    }

    Cvar(NoRegisterTag, std::string_view name, std::string_view description, int flags, T defaultValue)
        : CvarProxy(name, flags, FormatCvarValue(defaultValue)),
          value_(std::move(defaultValue)),
          description_(description) {}

    const T& Get() const { return value_; }

    /// Sets it as the user would, protections and latching included. An invalid value is ignored.
    void Set(const T& value);

    ChangeResult OnValueChanged(std::string_view text) override;

protected:
    std::string GetDescription() const;

    virtual ValidateResult Validate(const T&) const { return {true, {}}; }
    virtual std::string GetAdditionalDescription() const { return {}; }

private:
    T value_;
    std::string description_;
};

template <typename T>
void Cvar<T>::Set(const T& value) {
    if (Validate(value).success)
        SetText(FormatCvarValue(value));
}

template <typename T>
ChangeResult Cvar<T>::OnValueChanged(std::string_view text) {
    std::optional<T> parsed = ValueType<T>::Parse(text);
    if (!parsed)
        return {false, TypeMessage(text, ValueType<T>::WORD)};
    if (ValidateResult result = Validate(*parsed); !result.success)
        return {false, std::move(result.message)};
    value_ = std::move(*parsed);
    return {true, GetDescription()};
}

template <typename T>
std::string Cvar<T>::GetDescription() const {
    return std::string(ValueType<T>::WORD) + " - " + description_ + GetAdditionalDescription();
}

/// Refuses values outside [min, max]. It never clamps.
template <typename Base>
class Range : public Base {
public:
    using Value = typename Base::Value;

    Range(std::string_view name, std::string_view description, int flags, Value defaultValue, Value min, Value max)
        : Range(NoRegisterTag{}, name, description, flags, defaultValue, min, max) {
        this->Register(this->GetDescription());
    }

    Range(NoRegisterTag tag, std::string_view name, std::string_view description, int flags, Value defaultValue,
          Value min, Value max)
        : Base(tag, name, description, flags, defaultValue), min_(min), max_(max) {}

protected:
    ValidateResult Validate(const Value& value) const override;
    std::string GetAdditionalDescription() const override;

private:
    Value min_;
    Value max_;
};

template <typename Base>
ValidateResult Range<Base>::Validate(const Value& value) const {
    if (value >= min_ && value <= max_)
        return Base::Validate(value);
    return {false,
            FormatCvarValue(value) + " is not between " + FormatCvarValue(min_) + " and " + FormatCvarValue(max_)};
}

template <typename Base>
std::string Range<Base>::GetAdditionalDescription() const {
    return " - between " + FormatCvarValue(min_) + " and " + FormatCvarValue(max_);
}

/// Remembers that it was set, even to the value it had. Takes the constructor arguments of `Base`.
template <typename Base>
class Modified : public Base {
public:
    using Value = typename Base::Value;

    template <typename... BaseArgs>
    Modified(std::string_view name, std::string_view description, int flags, Value defaultValue, BaseArgs... rest)
        : Base(NoRegisterTag{}, name, description, flags, std::move(defaultValue), rest...) {
        this->Register(this->GetDescription());
    }

    /// The value, if it was set since the last call or if this is the first.
    std::optional<Value> TakeModifiedValue() {
        if (!modified_)
            return std::nullopt;
        modified_ = false;
        return this->Get();
    }

    ChangeResult OnValueChanged(std::string_view text) override {
        ChangeResult result = Base::OnValueChanged(text);
        modified_ |= result.success;
        return result;
    }

private:
    bool modified_ = true;
};

/// Calls a function with each value that it accepts, but not with its default. Any further constructor
/// arguments of `Base` follow the function.
template <typename Base>
class Callback : public Base {
public:
    using Value = typename Base::Value;
    using Function = void (*)(Value);

    template <typename... BaseArgs>
    Callback(std::string_view name, std::string_view description, int flags, Value defaultValue, Function callback,
             BaseArgs... rest)
        : Base(NoRegisterTag{}, name, description, flags, std::move(defaultValue), rest...), callback_(callback) {
        this->Register(this->GetDescription());
    }

    ChangeResult OnValueChanged(std::string_view text) override {
        ChangeResult result = Base::OnValueChanged(text);
        if (result.success)
            callback_(this->Get());
        return result;
    }

private:
    Function callback_;
};

extern template class Cvar<bool>;
extern template class Cvar<int>;
extern template class Cvar<float>;
extern template class Cvar<std::string>;
extern template class Range<Cvar<int>>;
extern template class Cvar<unsigned long>;
extern template class Range<Cvar<unsigned long>>;
extern template class Range<Cvar<float>>;

} // namespace Cvar
