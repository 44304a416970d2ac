#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Cmd {

/// A candidate and its description, which may be empty.
using CompletionItem = std::pair<std::string, std::string>;
using CompletionResult = std::vector<CompletionItem>;

/// Appends, in their order, the choices that begin with `prefix`, ignoring case.
void AddToCompletion(CompletionResult& list, std::string_view prefix, std::initializer_list<CompletionItem> choices);

/// Sorts the list and replaces the candidates that share their next '.' or '_' namespace by that namespace.
void NamespaceFold(CompletionResult& list);

} // namespace Cmd
