/*
 * Gives the engine's global path variables a temporary home and fills it with paks made from files
 * in memory. AddPak writes a pak under "pkg" and has the engine list the paks anew; Mount builds
 * on it and then loads the result, while MountBuilt loads one from the build folder by name. The
 * constructor swaps the globals out and the destructor puts them back, so two of these objects
 * have to end in the reverse order of their creation.
 */
#include "support/filesystem/test_file_system.h"

#include <stdexcept>
#include <utility>

#include "engine/filesystem/handles.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/filesystem/raw_path.h"
#include "standin/content/pak.h"

namespace Testing {

PakFile::PakFile(std::string name, std::string_view text) : name(std::move(name)), content(text) {}

PakFile::PakFile(std::string name, ByteSpan bytes) : PakFile(std::move(name), AsText(bytes)) {}

// home_ is declared ahead of the former paths, so it already exists when their initializers ask it
// for folders.
TestFileSystem::TestFileSystem()
    : formerHomePath_(std::exchange(FS::homePath, home_.Path())),
      formerPakPaths_(std::exchange(FS::pakPaths, std::vector{home_.Path("pkg")})),
      formerDownloadedPakPath_(std::exchange(FS::downloadedPakPath, home_.Path(FS::DOWNLOADED_PAKS_FOLDER))) {
    FS::PakPath::ClearPaks();
}

TestFileSystem::TestFileSystem(const std::vector<PakFile>& files) : TestFileSystem() {
    Mount(files);
}

TestFileSystem::~TestFileSystem() {
    // Handles are closed while the folder still exists: home_ is destroyed only after this body.
    for (FS::Owner owner : {FS::Owner::ENGINE, FS::Owner::CGAME, FS::Owner::SGAME})
        FS_CloseAllForOwner(owner);
    FS::homePath = formerHomePath_;
    FS::pakPaths = formerPakPaths_;
    FS::downloadedPakPath = formerDownloadedPakPath_;
    FS::PakPath::ClearPaks();
}

void TestFileSystem::Mount(const std::vector<PakFile>& files) {
    // An archive without members cannot be loaded.
    if (files.empty())
        return;
    // The counter gives each call its own name, "test1", then "test2", so FindPak cannot meet an
    // earlier pak.
    std::string name = "test" + std::to_string(++mounted_);
    AddPak(FS::MakePakName(name, "1"), files);
    FS::PakPath::InternalLoadPak(*FS::FindPak(name), std::nullopt, "", true);
}

void TestFileSystem::MountBuilt(std::string_view name) {
    // One path means that only the home's "pkg" is listed; a second call finds two and adds
    // nothing.
    if (FS::pakPaths.size() == 1)
        FS::pakPaths.insert(FS::pakPaths.begin(), BuildPath("pkg"));
    FS::RefreshPaks();
    if (!FS_LoadPak(name))
        throw std::runtime_error("cannot load the pak " + std::string(name));
}

std::string TestFileSystem::AddPak(std::string_view fileName, const std::vector<PakFile>& files) {
    std::string name = "pkg/" + std::string(fileName);
    // The name keeps its slash and serves as a prefix: "pkg/a_1.tvxdir/" and "scripts/a.shader"
    // make one path.
    if (name.ends_with('/')) {
        FS::RawPath::CreatePathTo(home_.Path(name));
        for (const PakFile& file : files)
            home_.Write(name + file.name, file.content);
    } else {
        Content::Pak pak;
        for (const PakFile& file : files)
            pak.Add(file.name, file.content);
        pak.Save(home_.Path(name));
    }
    FS::RefreshPaks();
    return home_.Path(name);
}

} // namespace Testing
