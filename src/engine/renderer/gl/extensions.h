#pragma once

#include <string_view>

/// Reads the driver's list of extensions into glConfig2.glExtensionsString.
void GLimp_ReadExtensionList();

/// Whether that list has the extension, which is named without its "GL_".
bool GLimp_HasExtension(std::string_view name);

/// Decides on every extension and reads the limits, into glConfig, glConfig2 and GL_fboShim.
/// A missing required extension is fatal.
void GLimp_InitExtensions();
