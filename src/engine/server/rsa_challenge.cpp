/*
 * Draws random bytes, keeps them as one hexadecimal number and encrypts the same bytes with the
 * client's RSA key. A key that fails at any step leaves `ok` at 0, and the plain number is
 * returned in both texts.
 */
#include "engine/server/rsa_challenge.h"

#include <gmp.h>
#include <nettle/rsa.h>
#include <cstring>

#include "common/random.h"

namespace {

// The padding of rsa_encrypt takes at least 11 bytes more, so a modulus below 256 bytes is too
// short.
constexpr size_t CHALLENGE_BYTES = 245;

// Leading zeros are lost: the bytes 00 0f give "f".
std::string Hex(const mpz_t number) {
    std::string text(mpz_sizeinbase(number, 16) + 2, '\0');
    mpz_get_str(text.data(), 16, number);
    text.resize(std::strlen(text.c_str()));
    return text;
}

/// Whether the text is a hexadecimal number, as the modulus must be.
bool IsHexNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

} // namespace

RSAChallenge MakeRSAChallenge(std::string_view publicKeyHex) {
    std::array<uint8_t, CHALLENGE_BYTES> bytes;
    RandomBytes(std::as_writable_bytes(std::span(bytes)));

    mpz_t message, encrypted;
    mpz_inits(message, encrypted, nullptr);
    mpz_import(message, bytes.size(), 1, 1, 1, 0, bytes.data());
    RSAChallenge result{0, Hex(message), ""};

    rsa_public_key key;
    rsa_public_key_init(&key);
    if (IsHexNumber(publicKeyHex) && mpz_set_str(key.n, std::string(publicKeyHex).c_str(), 16) == 0) {
        mpz_set_ui(key.e, 65537);
        if (rsa_public_key_prepare(&key))
            result.ok = rsa_encrypt(&key, nullptr, gnettle_random, bytes.size(), bytes.data(), encrypted);
    }
    result.encryptedHex = Hex(result.ok ? encrypted : message);
    rsa_public_key_clear(&key);
    mpz_clears(message, encrypted, nullptr);
    return result;
}
