#pragma once

#include <string_view>

#include "engine/filesystem/held_memory.h"
#include "engine/renderer/formats/image_reader.h"

/// The loader for an extension without its dot, in any letter case, or null.
const ImageLoader* R_LoaderForExtension(std::string_view extension);

/// Reads one file and logs what its reader says, which may be a drop. A missing file gives no message. A file of a pak
/// is decoded within what is left of its reader's share of fs_maxHeldSize, and `held`, if given, gets the share that
/// its pixels take, for as long as what is made of them is kept.
std::optional<Image> R_ReadImageFile(const ImageLoader& loader, std::string_view path, int bits,
                                     FS::HeldMemory* held = nullptr);

/// The name without the extension of its last component.
std::string_view R_StripImageExtension(std::string_view name);

/// Logs what a reader has said, and drops if it has asked for that.
void R_PublishReport(const ImageReport& report);
