#pragma once

#include <filesystem>

#include "engine/filesystem/home_path.h"
#include "support/temp_dir.h"

/// The sample cgame's files in a folder that is the library path while this lives. The library is a copy of its own,
/// whose statics start afresh: one that an earlier test loaded may stay loaded, as a sanitized build leaves it.
struct CGameLibrary {
    CGameLibrary() {
        for (const char* file : {"cgame-amd64.nexe", "cgame-native-exe", "nacl_loader", "irt_core-amd64.nexe"})
            std::filesystem::create_symlink(Testing::BuildPath(file), lib.Path(file));
        std::filesystem::copy_file(Testing::BuildPath("cgame-native-dll.so"), lib.Path("cgame-native-dll.so"));
        FS::libPath = lib.Path();
    }
    ~CGameLibrary() { FS::libPath = was; }
    CGameLibrary(const CGameLibrary&) = delete;
    CGameLibrary& operator=(const CGameLibrary&) = delete;

    const std::string was = FS::libPath;
    Testing::TempDir lib;
};
