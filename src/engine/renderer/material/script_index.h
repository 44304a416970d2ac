#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "engine/renderer/material/expression.h"

inline constexpr size_t MAX_SHADER_TABLES = 1024;

/// Whether a script file is a row of names, each with a braced body.
bool IsWellFormedScript(std::string_view text);

/// The texts of the material scripts, indexed by material name, and the tables that they define. Names ignore case.
class ScriptIndex {
public:
    // Moved but not copied: its names are views into its own files.
    ScriptIndex() = default;
    ScriptIndex(ScriptIndex&&) = default;
    ScriptIndex& operator=(ScriptIndex&&) = default;

    /// Takes in one file. Of two definitions of a name, the one that was added first holds.
    void Add(std::string text);

    /// What follows a material's name, up to the end of its file. Valid until the next Add.
    std::optional<std::string_view> FindBody(std::string_view name) const;

    /// How many names have a body.
    size_t Definitions() const { return bodies_.size(); }

    /// A table's position in Tables.
    std::optional<size_t> FindTable(std::string_view name) const;

    std::span<const shaderTable_t> Tables() const { return tables_; }

private:
    struct Position {
        size_t file;
        size_t offset;
    };

    void GeneratePermanentShaderTable(shaderTable_t table);

    /// A name with its hash, which the table then need not work out again as it grows.
    struct Name {
        explicit Name(std::string_view text) : text(text), hash(Str::IHash()(text)) {}
        std::string_view text;
        size_t hash;
    };
    struct NameHash {
        size_t operator()(const Name& name) const noexcept { return name.hash; }
    };
    struct NameEqual {
        bool operator()(const Name& a, const Name& b) const {
            return a.hash == b.hash && Str::IsIEqual(a.text, b.text);
        }
    };

    // Names are views into the files, which a deque keeps in place; a quoted name is kept apart, as it was read.
    std::deque<std::string> files_;
    std::deque<std::string> quotedNames_;
    std::unordered_map<Name, Position, NameHash, NameEqual> bodies_;
    std::vector<shaderTable_t> tables_;
    std::unordered_map<std::string, size_t, Str::IHash, Str::IEqual> tableIndexes_;
};
