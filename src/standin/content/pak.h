#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace Content {

/// The members of a pak that is being made. Adding a name again replaces its content. Names are not
/// checked, so that tests can make paks that the engine must refuse.
class Pak {
public:
    void Add(std::string_view name, std::string_view content);
    void Add(std::string_view name, ByteSpan content);

    /// Adds a symbolic link. `target` is relative to the link's folder.
    void AddLink(std::string_view name, std::string_view target);

    /// Adds a host file. Throws std::runtime_error if it cannot be read.
    void AddFile(std::string_view name, const std::string& path);
    /// Adds every file below a host folder, under its relative name.
    void AddFolder(const std::string& path);

    /// The zip archive. The same members always give the same bytes: they come in the order of their
    /// names and with one date. Throws std::runtime_error if it would need zip64.
    std::string Zip() const;

    /// Writes Zip() to a host path, creating its folders. Throws std::runtime_error on failure.
    void Save(const std::string& path) const;

private:
    struct Member {
        std::string content;
        bool isLink;
    };

    std::map<std::string, Member> members_;
};

} // namespace Content
