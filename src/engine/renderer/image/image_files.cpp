/*
 * Turns an image name into decoded pixels. R_LoadImage takes the first token of the name, tries
 * the file that it names, and otherwise asks R_FindImageLoader which of the known formats has a
 * file for it; either way R_ReadImageFile does the decoding. Files come from the paks, or from the
 * home path where both the loader and the caller's bits ask for it. What a reader reports is
 * published before its result is judged, so messages about a refused file are out before null
 * comes back.
 */
#include "engine/renderer/image/image_files.h"

#include "common/errors.h"
#include "common/tokenizer.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/pak_path.h"
#include "engine/renderer/image/lookup.h"

namespace {

/// A pak may keep compressed copies of its images in a tree of their own.
constexpr std::string_view DDS_FOLDER = "dds/";

bool ReadsHomePath(const ImageLoader& loader, int bits) {
    return loader.readsHomePath && (bits & IMGFLAG_HOMEFOLDER);
}

std::string PathOf(const ImageFileChoice& choice, std::string_view baseName) {
    return Str::Format("%s%s.%s", choice.prefix, baseName, choice.extension);
}

} // namespace

void R_PublishReport(const ImageReport& report) {
    for (const auto& [severity, text] : report.messages) {
        if (severity == ImageReport::Severity::DROP)
            Sys::Drop(text);
        if (severity == ImageReport::Severity::WARNING)
            Log::Warn(text);
        else
            Log::Notice(text);
    }
}

const ImageLoader* R_LoaderForExtension(std::string_view extension) {
    for (const ImageLoader& loader : imageLoaders) {
        if (Str::IsIEqual(loader.extension, extension))
            return &loader;
    }
    return nullptr;
}

std::optional<Image> R_ReadImageFile(const ImageLoader& loader, std::string_view path, int bits, FS::HeldMemory* held) {
    std::error_code error;
    if (ReadsHomePath(loader, bits)) {
        const std::string content = FS::HomePath::ReadFile(path, error);
        if (error)
            return std::nullopt;
        ImageReport report;
        std::optional<Image> image = loader.read({path, AsBytes(content)}, report);
        R_PublishReport(report);
        return image;
    }

    // One owner stands for this whole read: the file is held in its name, and the decoder's limit
    // and the share for the pixels are then worked out for the same owner.
    const FS::Owner reader = FS::Reader();
    const FS::PakPath::HeldFile content = FS::PakPath::ReadHeldFile(path, reader, error);
    if (error)
        return std::nullopt;
    // The file is held while it is decoded, so the pixels get what is left beside it.
    ImageReport report;
    std::optional<Image> image =
        loader.read({.name = path, .bytes = AsBytes(content.data), .maxBytes = FS::LeftOf(reader)}, report);
    R_PublishReport(report);
    if (report.passesBound)
        FS::PakPath::WarnOfHoldingTooMuch(path, reader);
    if (!image)
        return std::nullopt;
    // The decoded pixels need a share of their own. When it is refused, the image is given up
    // although it was decoded.
    std::optional<FS::HeldMemory> pixels = FS::PakPath::HoldMadeOf(path, reader, image->TotalBytes());
    if (!pixels)
        return std::nullopt;
    if (held)
        *held = std::move(*pixels);
    return image;
}

// Only a dot after the last slash counts, and not one that opens the whole name: "a.b/c" and
// ".tga" stay as they are, while "a.b/c.tga" becomes "a.b/c".
std::string_view R_StripImageExtension(std::string_view name) {
    size_t last = name.find_last_of("./");
    return last != name.npos && last > 0 && name[last] == '.' ? name.substr(0, last) : name;
}

std::optional<ImageFileChoice> R_FindImageLoader(std::string_view baseName, int bits) {
    std::optional<ImageFileChoice> choice;
    const FS::LoadedPakInfo* earliestPak = nullptr;
    for (const ImageLoader& loader : imageLoaders) {
        ImageFileChoice plain = {"", loader.extension};
        std::string path = PathOf(plain, baseName);
        if (const FS::LoadedPakInfo* pak = FS::PakPath::LocateFile(path)) {
            // Among pak files, the pak order decides before the loader order does. Within one pak
            // the strict comparison keeps the format that stands first in imageLoaders.
            if (!earliestPak || pak < earliestPak) {
                earliestPak = pak;
                choice = plain;
            }
        } else if (ReadsHomePath(loader, bits) && FS::HomePath::FileExists(path)) {
            choice = plain;
        } else if (!earliestPak && loader.extension == "dds") {
            // earliestPak stays null for this choice, so a plain file that a later loader finds in
            // a pak still replaces it.
            ImageFileChoice inFolder = {DDS_FOLDER, loader.extension};
            if (FS::PakPath::FileExists(PathOf(inFolder, baseName)))
                choice = inFolder;
        }
    }
    return choice;
}

std::optional<Image> R_LoadImage(std::string_view name, int bits, FS::HeldMemory* held) {
    TextCursor cursor(name);
    const std::string token = COM_ParseExt(cursor, false).substr(0, MAX_IMAGE_NAME - 1);
    if (token.empty()) {
        Log::Warn("NULL parameter for R_LoadImage");
        return std::nullopt;
    }

    std::string_view stripped = R_StripImageExtension(token);
    bool hasExtension = stripped.size() < token.size();
    const ImageLoader* named = hasExtension ? R_LoaderForExtension(token.substr(stripped.size() + 1)) : nullptr;
    bool tryAsNamed = named && FS::PakPath::FileExists(token);
    if (tryAsNamed) {
        if (std::optional<Image> image = R_ReadImageFile(*named, token, bits, held))
            return image;
    }

    // A dot may belong to the name itself, so "a.b" is first looked up as "a.b.<extension>" and
    // only then as "a.<extension>".
    std::string_view baseName = token;
    std::optional<ImageFileChoice> choice = R_FindImageLoader(baseName, bits);
    if (!choice && hasExtension) {
        baseName = stripped;
        choice = R_FindImageLoader(baseName, bits);
    }
    if (!choice)
        return std::nullopt;
    std::string path = PathOf(*choice, baseName);
    // That file has just been refused, and said why.
    if (tryAsNamed && Str::IsIEqual(path, token))
        return std::nullopt;
    // The extension comes from imageLoaders, which R_LoaderForExtension searches too, so the
    // pointer is not null.
    return R_ReadImageFile(*R_LoaderForExtension(choice->extension), path, bits, held);
}
