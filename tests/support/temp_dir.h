#pragma once

#include <string>
#include <string_view>

#include "common/bytes.h"

namespace Testing {

/// A fresh folder that is removed with all that it holds.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& Path() const { return path_; }
    std::string Path(std::string_view name) const { return path_ + '/' + std::string(name); }

    /// Writes a file, making its folders, and returns its path.
    std::string Write(std::string_view name, std::string_view content) const;
    std::string Write(std::string_view name, ByteSpan content) const { return Write(name, AsText(content)); }

    /// Throws when the file cannot be read.
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;

private:
    std::string path_;
};

/// Throws when the file cannot be read.
std::string ReadFile(const std::string& path);

/// A path in the build folder, where the engine, its modules and its paks are.
std::string BuildPath(std::string_view name = "");

/// A path in the source tree.
std::string SourcePath(std::string_view name);

/// Runs a shell command and returns its standard output. Throws unless it succeeds.
std::string Shell(const std::string& command);

} // namespace Testing
