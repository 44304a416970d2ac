/*
 * Allocates one zeroed block for all levels and faces of an image and divides it into views,
 * ordered by level and then by face.
 */
#include "engine/renderer/formats/image.h"

#include "common/errors.h"

uint64_t Image::BytesFor(PixelFormat pixelFormat, int imageWidth, int imageHeight, int levels, int faces) {
    uint64_t total = 0;
    for (int level = 0; level < levels; level++)
        total += LevelBytes(pixelFormat, imageWidth, imageHeight, level) * static_cast<uint64_t>(faces);
    return total;
}

Image::Image(PixelFormat pixelFormat, int imageWidth, int imageHeight, int levels, int faces)
    : format(pixelFormat),
      width(imageWidth),
      height(imageHeight),
      numLayers(faces > 1 ? faces : 0),
      numMips(levels),
      total_(BytesFor(pixelFormat, imageWidth, imageHeight, levels, faces)) {
    // Unlike a vector, calloc does not touch the fresh pages of a large block before the decoder does.
    block_.reset(static_cast<std::byte*>(std::calloc(total_, 1)));
    if (!block_)
        Sys::Error("Z_Malloc: Out of memory");

    const std::byte* next = block_.get();
    for (int i = 0; i < levels * faces; i++) {
        // With 6 faces, entry 8 is face 2 of level 1, as 8 / 6 = 1.
        levels_.emplace_back(next, LevelBytes(format, width, height, i / faces));
        next += levels_.back().size();
    }
}

std::span<std::byte> Image::Data(size_t index) {
    // The stored views are read-only, so the writable span is rebuilt from the block's own pointer
    // and the view's offset. The index is not checked.
    ByteSpan level = levels_[index];
    return {block_.get() + (level.data() - block_.get()), level.size()};
}
