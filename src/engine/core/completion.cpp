/*
 * Gathers completion candidates by prefix, then folds a list into namespaces so that it can be
 * offered one level at a time.
 */
#include "engine/core/completion.h"

#include <algorithm>

#include "common/text.h"

namespace Cmd {

void AddToCompletion(CompletionResult& list, std::string_view prefix, std::initializer_list<CompletionItem> choices) {
    for (const CompletionItem& choice : choices) {
        if (Str::IsIPrefix(prefix, choice.first))
            list.push_back(choice);
    }
}

void NamespaceFold(CompletionResult& list) {
    if (list.empty())
        return;
    std::sort(list.begin(), list.end());

    // In sorted order the start that the first and last candidates share is shared by all.
    const std::string& first = list.front().first;
    const std::string& last = list.back().first;
    const auto commonLength =
        static_cast<size_t>(std::mismatch(first.begin(), first.end(), last.begin(), last.end()).first - first.begin());

    CompletionResult folded;
    for (auto item = list.begin(); item != list.end();) {
        auto next = item + 1;
        std::string space;
        // With g_a, g_b and server.x nothing is shared, so g_a and g_b fold into g_, while
        // server.x, alone in its namespace, keeps its full name and description.
        if (const size_t separator = item->first.find_first_of("_.", commonLength); separator != std::string::npos) {
            space = item->first.substr(0, separator + 1);
            while (next != list.end() && next->first.starts_with(space))
                ++next;
        }
        folded.push_back(next - item > 1 ? CompletionItem(std::move(space), "") : std::move(*item));
        item = next;
    }
    list = std::move(folded);
}

} // namespace Cmd
