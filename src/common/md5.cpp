/*
 * Hashes a whole span with nettle's MD5 and gives the digest as text or folded into 32 bits.
 */
#include "common/md5.h"

#include <array>

#include <nettle/md5.h>

#include "common/format.h"

namespace {

std::array<uint8_t, MD5_DIGEST_SIZE> Digest(ByteSpan data) {
    md5_ctx context;
    md5_init(&context);
    // An empty span may hold a null pointer, so it adds nothing to the hash.
    if (!data.empty())
        md5_update(&context, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    std::array<uint8_t, MD5_DIGEST_SIZE> digest;
    md5_digest(&context, digest.size(), digest.data());
    return digest;
}

} // namespace

std::string Com_MD5Buffer(ByteSpan data) {
    std::string text;
    for (uint8_t byte : Digest(data))
        text += Str::Format("%02X", byte);
    return text;
}

uint32_t Com_BlockChecksum(ByteSpan data) {
    // The words are read in the machine's own byte order.
    auto words = std::bit_cast<std::array<uint32_t, 4>>(Digest(data));
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}
