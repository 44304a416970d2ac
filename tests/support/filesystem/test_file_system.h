#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "support/temp_dir.h"

namespace Testing {

/// A file of a test pak: {"scripts/a.shader", "text"} or {"a.png", bytes}.
struct PakFile {
    PakFile(std::string name, std::string_view text);
    PakFile(std::string name, ByteSpan bytes);

    std::string name;
    std::string content;
};

/// Gives the engine an empty temporary home path, whose "pkg" folder is the only pak search path, and
/// whose "pkg/downloads" holds the downloaded paks. When
/// it goes, every pak is unloaded, every handle closed and the former paths are restored.
///
///     Testing::TestFileSystem files;
///     files.Mount({{"scripts/wall.shader", text}, {"textures/wall.png", png}});
class TestFileSystem {
public:
    TestFileSystem();
    /// Also mounts `files`.
    explicit TestFileSystem(const std::vector<PakFile>& files);
    TestFileSystem(const TestFileSystem&) = delete;
    TestFileSystem& operator=(const TestFileSystem&) = delete;
    ~TestFileSystem();

    /// Loads a new zip pak of these files. Of two paks with one file, the one mounted first wins.
    void Mount(const std::vector<PakFile>& files);

    /// Loads a pak that the build made, such as "graventhorpe" or "map-yard", with its dependencies. The
    /// test program must say DEPENDS paks.
    void MountBuilt(std::string_view name);

    /// Makes a pak available without loading it, and returns its host path. A `fileName` that ends in
    /// '/', such as "a_1.tvxdir/", gives a folder.
    std::string AddPak(std::string_view fileName, const std::vector<PakFile>& files);

    /// The home path, with Path, Write, Read and Exists.
    const TempDir& Home() const { return home_; }

private:
    TempDir home_;
    std::string formerHomePath_;
    std::vector<std::string> formerPakPaths_;
    std::string formerDownloadedPakPath_;
    int mounted_ = 0;
};

} // namespace Testing
