#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "common/tokenizer.h"
#include "engine/renderer/material/expression.h"

inline constexpr size_t MAX_SHADER_TABLES = 1024;

/// Whether a script file is a row of names, each with a braced body.
bool IsWellFormedScript(std::string_view text);

/// A script file as the index takes it in: its text up to a zero, with backslashes made slashes and comments removed,
/// and its definitions and tables in the order that they stand.
class ScriptFile {
public:
    /// Reads a file, or gives nothing where IsWellFormedScript is false of it.
    static std::optional<ScriptFile> Read(std::string text);

    /// How ReadPlain judged a file.
    enum class Judgement : uint8_t { WELL_FORMED, MALFORMED, CANNOT_TELL };
    /// Reads most files as Read does, in one pass; it cannot tell of others, such as a file with a zero anywhere, a
    /// quote outside its comments, a backslash outside its line comments, a table, a comment within a word or a name
    /// that the parser splits. Into `file` where the file is well formed.
    static Judgement ReadPlain(std::string_view text, std::optional<ScriptFile>& file);
    /// Reads any file as Read does, removing comments before it looks for names.
    static std::optional<ScriptFile> ReadAny(std::string text);

    /// How many definitions and tables it holds.
    size_t Entries() const { return entries_.size(); }

private:
    friend class ScriptIndex;

    /// What follows a table's name, read whole, and whether it held more values than a table keeps.
    struct Table {
        shaderTable_t table;
        bool cut;
    };
    struct Entry {
        enum class Kind : uint8_t { WORD, QUOTED, TABLE } kind;
        /// Where the search for its name starts, as FindBody looks for it again.
        size_t position;
        /// A word's place in the text; for a quoted name or a table, its place in their list.
        size_t start;
        size_t length;
    };
    enum class Syntax : uint8_t;
    class PlainReading;

    ScriptFile() = default;
    /// Reads a table's name and body. Surplus values are passed over, so that they are not taken for materials.
    static Table ReadTable(TextCursor& cursor);
    /// Finds the entries of the text, and says how far it can tell what IsWellFormedScript says of the text.
    Syntax Index();

    std::string text_;
    std::vector<Entry> entries_;
    std::vector<std::string> quotedNames_;
    std::vector<Table> tables_;
};

/// The texts of the material scripts, indexed by material name, and the tables that they define. Names ignore case.
class ScriptIndex {
public:
    // Moved but not copied: its names are views into its own files.
    ScriptIndex() = default;
    ScriptIndex(ScriptIndex&&) = default;
    ScriptIndex& operator=(ScriptIndex&&) = default;

    /// Takes in one file. Of two definitions of a name, the one that was added first holds.
    void Add(ScriptFile file);
    /// Makes room for as many more definitions, so that the table need not grow while they are added.
    void Reserve(size_t definitions) { bodies_.reserve(bodies_.size() + definitions); }

    /// What follows a material's name, up to the end of its file. Valid until the next Add.
    std::optional<std::string_view> FindBody(std::string_view name) const;

    /// How many names have a body.
    size_t Definitions() const { return bodies_.size(); }

    /// A table's position in Tables.
    std::optional<size_t> FindTable(std::string_view name) const;

    std::span<const shaderTable_t> Tables() const { return tables_; }

    /// A name, which ignores case, with its hash, which the table then need not work out again as it grows.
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

private:
    struct Position {
        size_t file;
        size_t offset;
    };

    void GeneratePermanentShaderTable(shaderTable_t table);

    // Names are views into the files, which a deque keeps in place; a quoted name is kept apart, as it was read.
    std::deque<std::string> files_;
    std::deque<std::string> quotedNames_;
    std::unordered_map<Name, Position, NameHash, NameEqual> bodies_;
    std::vector<shaderTable_t> tables_;
    std::unordered_map<std::string, size_t, Str::IHash, Str::IEqual> tableIndexes_;
};
