/*
 * Gives the file system tests a temporary home directory, a log capture and short ways to load
 * paks and read errors.
 */
#pragma once

#include <gmock/gmock.h>

#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_search.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Names = std::vector<std::string>;
using FsError = FS::filesystem_error;

class FileSystemTest : public testing::Test {
protected:
    /// Loads the newest pak of a name with its dependencies.
    static std::error_code Load(std::string_view name, std::string_view prefix = "",
                                std::optional<uint32_t> checksum = {}) {
        // The result of FindPak is dereferenced unchecked, so the name must belong to a pak that
        // it finds.
        std::error_code err;
        FS::PakPath::InternalLoadPak(*FS::FindPak(name), checksum, prefix, true, err);
        return err;
    }

    static Names LoadedNames() {
        Names names;
        for (const FS::LoadedPakInfo& pak : FS::PakPath::loadedPaks)
            names.push_back(pak.name);
        return names;
    }

    /// What the function throws as a std::system_error says.
    static std::string ErrorText(auto&& function) {
        // Returns an empty text if nothing is thrown. Exceptions of other types pass through to
        // the test.
        try {
            function();
        } catch (const std::system_error& error) {
            return error.what();
        }
        return "";
    }

    // Comes before home, which refers into it, and before log, which therefore captures nothing
    // from its setup.
    Testing::TestFileSystem files;
    const Testing::TempDir& home = files.Home();
    Testing::LogCapture log;
};
