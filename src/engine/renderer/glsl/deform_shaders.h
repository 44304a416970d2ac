#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/gl/object.h"

struct GLHeaders;

/// The vertex shaders that define DeformVertex, one for each distinct DEFORM_STEPS line.
class DeformShaders {
public:
    DeformShaders() = default;

    /// Loads the source and compiles shader 0, which deforms nothing. Throws ShaderException.
    explicit DeformShaders(const GLHeaders& headers);

    std::optional<int> Find(std::string_view line) const;

    /// Compiles one more, and returns its index. Throws ShaderException.
    int Add(std::string_view line, const GLHeaders& headers);

    int Count() const { return static_cast<int>(shaders_.size()); }
    const GL::Shader& operator[](int index) const { return shaders_[index]; }

    /// By index.
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& Source() const { return source_; }

private:
    std::string source_;
    std::vector<std::string> lines_;
    std::vector<GL::Shader> shaders_;
};
