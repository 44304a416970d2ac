/*
 * Wraps Nettle's SHA-256, AES-256, Base64 and constant-time comparison in the engine's own types.
 * Each call works on its own context and buffers, so calls share no state.
 */
#include "engine/network/crypto.h"

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>

namespace Crypto {

namespace {

const uint8_t* Data(ByteSpan data) {
    return reinterpret_cast<const uint8_t*>(data.data());
}

} // namespace

Sha256Digest Sha256(std::string_view data) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    Sha256Digest digest;
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

Bytes Aes256EncryptBlocks(const Sha256Digest& key, ByteSpan data) {
    aes256_ctx context;
    aes256_set_encrypt_key(&context, key.data());
    // Nothing is padded, so the result is as long as the input: 48 bytes are three blocks.
    Bytes result(data.size());
    aes256_encrypt(&context, data.size(), reinterpret_cast<uint8_t*>(result.data()), Data(data));
    return result;
}

Bytes Aes256DecryptBlocks(const Sha256Digest& key, ByteSpan data) {
    aes256_ctx context;
    // Decryption needs its own key schedule; the one for encrypting does not serve.
    aes256_set_decrypt_key(&context, key.data());
    Bytes result(data.size());
    aes256_decrypt(&context, data.size(), reinterpret_cast<uint8_t*>(result.data()), Data(data));
    return result;
}

namespace Encoding {

std::string Base64Encode(ByteSpan data) {
    // Four characters for every three bytes begun, so 4 bytes need 8. The raw encoder writes no
    // terminator.
    std::string text(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(text.data(), data.size(), Data(data));
    return text;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    base64_decode_ctx context;
    base64_decode_init(&context);
    Bytes result(BASE64_DECODE_LENGTH(text.size()));
    size_t length = result.size();
    // Sets `length` to the bytes really decoded, as the buffer is sized for the most there can be:
    // "TQ==" gets room for 3 and yields 1. The final call rejects text that stops early, such as
    // "TQ".
    if (!base64_decode_update(&context, &length, reinterpret_cast<uint8_t*>(result.data()), text.size(), text.data()) ||
        !base64_decode_final(&context))
        return std::nullopt;
    result.resize(length);
    return result;
}

} // namespace Encoding

bool SecureEquals(std::string_view a, std::string_view b) {
    // memeql_sec takes one size for both, so unequal sizes must be turned away first.
    return a.size() == b.size() &&
           memeql_sec(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()), a.size());
}

} // namespace Crypto
