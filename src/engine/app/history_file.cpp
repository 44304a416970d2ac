/*
 * Loads the console history at start and installs a function that writes it back, to a file whose
 * name carries the instance's suffix.
 */
#include "engine/app/history_file.h"

#include "engine/app/application.h"
#include "engine/core/console_history.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"

namespace Console {
namespace {

std::string HistoryFileName() {
    return "conhistory" + Application::GetApp().instanceSuffix;
}

// Runs after each line, so a failure only warns. The close is inside the `try` because a buffered
// write may fail only then.
void SaveHistory(std::string_view text) {
    try {
        FS::File file = FS::HomePath::OpenMode(HistoryFileName(), FS::MODE_WRITE);
        file.Write(text);
        file.Close();
    } catch (const std::system_error& error) {
        Log::Warn("Couldn't write %s: %s", HistoryFileName(), error.what());
    }
}

} // namespace

void OpenHistoryFile() {
    std::error_code err;
    const std::string text = FS::HomePath::ReadFile(HistoryFileName(), err);
    if (!err)
        History::Load(text);
    else if (err != std::errc::no_such_file_or_directory)
        Log::Warn("Couldn't read %s: %s", HistoryFileName(), err.message());
    History::SetSaveHook(SaveHistory);
}

} // namespace Console
