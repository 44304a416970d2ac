#pragma once

#include "engine/core/cvar.h"
#include "engine/core/line_edit.h"

/// The command that gets a typed line which does not begin with a slash.
extern Cvar::Cvar<std::string> com_consoleCommand;

namespace Console {

/// Whether a typed line begins with the slash or backslash that marks a command.
bool HasCommandMark(std::string_view line);

/// A line that a person types commands into, with the shared history and completion. Main thread only.
class Field : public Util::LineEditData {
public:
    void HistoryPrev();
    /// Past the newest line, brings back what was being typed.
    void HistoryNext();

    /// Buffers the line, records it and clears the field. A line without a command mark becomes the one argument of
    /// `defaultCommand`, if there is one.
    void RunCommand(std::string_view defaultCommand);

    /// Extends the argument before the cursor as far as its candidates agree, and lists them if there are several.
    void AutoComplete();

private:
    /// The history line on show; past the newest one while the field is not browsing.
    size_t historyIndex_ = SIZE_MAX;
    std::string savedLine_;
};

} // namespace Console
