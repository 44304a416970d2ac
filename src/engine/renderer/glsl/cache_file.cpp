/*
 * Stores a linked program binary behind a fixed header that says what it was made from, and checks
 * that header before giving the binary back. ReadCacheFile tests what WriteCacheFile put into the
 * header and passes only the binary format on untested.
 */
#include "engine/renderer/glsl/cache_file.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t FORMAT_VERSION = 5;

struct Header {
    uint32_t version;
    uint32_t sourceChecksum;
    uint32_t driverChecksum;
    std::array<uint32_t, MAX_SHADER_MACROS> macros;
    uint32_t numMacros;
    uint32_t binaryFormat;
    uint32_t binaryLength;
};
static_assert(sizeof(Header) == 64 && offsetof(Header, numMacros) == 52);

} // namespace

Bytes WriteCacheFile(const CacheKey& key, uint32_t format, ByteSpan binary) {
    Header header = {
        .version = FORMAT_VERSION,
        .sourceChecksum = key.sourceChecksum,
        .driverChecksum = key.driverChecksum,
        .numMacros = static_cast<uint32_t>(key.macros.size()),
        .binaryFormat = format,
        .binaryLength = static_cast<uint32_t>(binary.size()),
    };
    // There is room for MAX_SHADER_MACROS at most, so the key must not have more. Slots beyond
    // numMacros stay zero.
    std::copy(key.macros.begin(), key.macros.end(), header.macros.begin());

    ByteWriter file;
    file.Write(header);
    file.Append(binary);
    return file.Finish();
}

CachedBinary ReadCacheFile(ByteSpan file, const CacheKey& key) {
    using Status = CachedBinary::Status;
    ByteReader reader(file);
    auto header = reader.Read<Header>();
    if (!reader.Ok())
        return {Status::STALE};
    if (header.version != FORMAT_VERSION || header.driverChecksum != key.driverChecksum)
        return {Status::FOREIGN};
    if (header.sourceChecksum != key.sourceChecksum || header.numMacros != key.macros.size() ||
        !std::equal(key.macros.begin(), key.macros.end(), header.macros.begin()))
        return {Status::STALE};
    // The length must match exactly, so a file cut short and one with bytes to spare are both
    // turned down.
    if (header.binaryLength != reader.Remaining())
        return {Status::WRONG_SIZE};
    return {Status::USABLE, header.binaryFormat, reader.Take(header.binaryLength)};
}
