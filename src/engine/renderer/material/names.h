#pragma once

#include <iterator>
#include <string_view>

#include "common/text.h"

/// A name as the registry keeps it: at most 63 characters.
std::string_view CutName(std::string_view name);

/// CutName, then without its extension.
std::string_view PrepareName(std::string_view name);

/// Whether `name` and `suffix` together fit a material's name. If not, warns on behalf of `caller`.
bool CheckNameLength(std::string_view caller, std::string_view name, std::string_view suffix = "");

/// A word of the script language and what it stands for.
template <typename T>
struct Named {
    std::string_view name;
    T value;
};

/// The first row of a table whose `name` is this one, ignoring case; else null.
template <typename Table>
auto FindByName(const Table& table, std::string_view name) -> decltype(std::data(table)) {
    for (const auto& row : table) {
        if (Str::IsIEqual(row.name, name))
            return &row;
    }
    return nullptr;
}
