#pragma once

#include <string>
#include <string_view>

/// A random number for a client to prove that it owns a public key: the game keeps `challengeHex`, and sends
/// `encryptedHex`, which only the owner of the private key can turn back into it.
struct RSAChallenge {
    /// 1 when the number was encrypted; otherwise `encryptedHex` is the number itself.
    int ok;
    std::string challengeHex;
    std::string encryptedHex;
};

/// `publicKeyHex` is the key's modulus in hexadecimal; its exponent is 65537.
RSAChallenge MakeRSAChallenge(std::string_view publicKeyHex);
