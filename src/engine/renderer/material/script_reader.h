#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/tokenizer.h"
#include "engine/core/log.h"

/// Reads the body of one material. Only Keyword and SkipLine ever leave the current line, so a missing argument is
/// never taken from the next one, and never costs it.
class ScriptReader {
public:
    /// Neither text is copied.
    ScriptReader(std::string_view text, std::string_view materialName) : cursor_(text), materialName_(materialName) {}

    /// The next token on any line; empty at the end of the text.
    std::string_view Keyword() { return COM_ParseExt2(cursor_, true); }

    /// The next token of this line; empty if there is none.
    std::string_view Argument();
    /// As Argument, but ended only by a blank.
    std::string Word();
    std::optional<float> Number();
    /// Fills the targets in turn. False at the first number that is missing.
    bool Numbers(std::initializer_list<float*> targets);

    void SkipLine() { cursor_.SkipRestOfLine(); }

    /// The unread text, for a reader with tokens of its own.
    std::string_view& Rest() { return cursor_.rest; }

    std::string_view MaterialName() const { return materialName_; }

    /// Logs a warning whose last argument is the material's name.
    template <typename... Args>
    void Warn(std::string_view format, const Args&... args) const {
        Log::Warn(format, args..., materialName_);
    }

    /// Warns, and gives the material up.
    template <typename... Args>
    void Fail(std::string_view format, const Args&... args) {
        Warn(format, args...);
        Fail();
    }
    void Fail() { failed_ = true; }
    bool Failed() const { return failed_; }

private:
    bool AtEndOfLine() const;

    TextCursor cursor_;
    std::string_view materialName_;
    bool failed_ = false;
};
