#include "engine/client/identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <gmp.h>
#include <nettle/buffer.h>
#include <nettle/rsa.h>

#include "common/errors.h"
#include "common/random.h"
#include "engine/client/clc.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/filesystem/path.h"

namespace {

constexpr std::string_view KEY_FILE = "pubkey";
constexpr unsigned KEY_BITS = 2048;
constexpr unsigned long PUBLIC_EXPONENT = 65537;

/// The room for a decrypted challenge: what is left of a command of 1024 bytes after "pubkey_identify ".
constexpr size_t MAX_CHALLENGE_BYTES = 1008;

/// The pair lives as long as the process; it is loaded at start and wiped by the full shutdown.
struct KeyPair {
    KeyPair() {
        rsa_public_key_init(&pub);
        rsa_private_key_init(&priv);
    }
    ~KeyPair() {
        rsa_public_key_clear(&pub);
        rsa_private_key_clear(&priv);
    }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    rsa_public_key pub;
    rsa_private_key priv;
};

KeyPair& Keys() {
    static KeyPair keys;
    return keys;
}

struct Number {
    Number() { mpz_init(value); }
    ~Number() { mpz_clear(value); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;

    std::string Hex() const {
        std::string text(mpz_sizeinbase(value, 16) + 2, '\0');
        mpz_get_str(text.data(), 16, value);
        text.resize(std::char_traits<char>::length(text.data()));
        return text;
    }

    mpz_t value;
};

struct SexpBuffer {
    SexpBuffer() { nettle_buffer_init(&buffer); }
    ~SexpBuffer() {
        // It holds the private key.
        if (buffer.contents)
            std::fill_n(buffer.contents, buffer.alloc, 0);
        nettle_buffer_clear(&buffer);
    }
    SexpBuffer(const SexpBuffer&) = delete;
    SexpBuffer& operator=(const SexpBuffer&) = delete;

    nettle_buffer buffer;
};

/// Zeroes the limbs, which freeing alone would leave in the heap.
void Wipe(mpz_t number) {
    if (const mp_size_t size = mpz_size(number); size > 0)
        std::fill_n(mpz_limbs_modify(number, size), size, mp_limb_t{0});
    mpz_limbs_finish(number, 0);
}

[[noreturn]] void CannotWrite() {
    Sys::Error("Torvex could not open %s for writing the RSA keypair", KEY_FILE);
}

/// Writes the pair so that only its owner may read it, whatever mode an earlier file had.
void WriteKeyFile(std::string_view text) {
    const mode_t formerMask = umask(077);
    std::error_code err;
    FS::File file = FS::HomePath::OpenMode(KEY_FILE, FS::MODE_WRITE, err);
    umask(formerMask);
    if (err || chmod(FS::Path::Build(FS::homePath, KEY_FILE).c_str(), S_IRUSR | S_IWUSR) != 0)
        CannotWrite();
    file.Write(text, err);
    if (!err)
        file.Close(err);
    if (err)
        CannotWrite();
}

void CL_GenerateRSAKeys() {
    KeyPair& keys = Keys();
    mpz_set_ui(keys.pub.e, PUBLIC_EXPONENT);
    if (!rsa_generate_keypair(&keys.pub, &keys.priv, nullptr, gnettle_random, nullptr, nullptr, KEY_BITS, 0))
        Sys::Error("Error generating RSA keypair");

    SexpBuffer sexp;
    if (!rsa_keypair_to_sexp(&sexp.buffer, nullptr, &keys.pub, &keys.priv))
        Sys::Error("Error converting RSA keypair to sexp");

    Log::Notice("^5Regenerating RSA keypair; writing to %s", KEY_FILE);
    WriteKeyFile({reinterpret_cast<const char*>(sexp.buffer.contents), sexp.buffer.size});
    Log::Notice("Torvex RSA keys generated");
}

} // namespace

void CL_LoadRSAKeys() {
    KeyPair& keys = Keys();
    Log::Notice("Loading RSA keys from %s", KEY_FILE);

    // Only the home path: a key from a pak would be everyone's.
    std::error_code err;
    std::string text = FS::HomePath::ReadFile(KEY_FILE, err);
    if (err || text.empty()) {
        Log::Notice("^2%s", "Torvex RSA public-key file not found, regenerating");
        return CL_GenerateRSAKeys();
    }

    const bool valid =
        rsa_keypair_from_sexp(&keys.pub, &keys.priv, 0, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    std::fill(text.begin(), text.end(), '\0');
    if (valid) {
        Log::Notice("Torvex RSA public-key found.");
        return;
    }
    Log::Notice("^1%s", "Invalid RSA keypair in file, regenerating");
    CL_GenerateRSAKeys();
}

void CL_ClearRSAKeys() {
    KeyPair& keys = Keys();
    for (mpz_t* number : {&keys.priv.d, &keys.priv.p, &keys.priv.q, &keys.priv.a, &keys.priv.b, &keys.priv.c})
        Wipe(*number);
    rsa_private_key_clear(&keys.priv);
    rsa_public_key_clear(&keys.pub);
    rsa_private_key_init(&keys.priv);
    rsa_public_key_init(&keys.pub);
}

std::string CL_PublicKeyText() {
    Number modulus;
    mpz_set(modulus.value, Keys().pub.n);
    return modulus.Hex();
}

void CL_AnswerKeyChallenge(const Cmd::Args& args) {
    if (args.Argc() < 2) {
        Log::Notice("^3Server sent a pubkey_decrypt command, but sent nothing to decrypt!");
        return;
    }

    const KeyPair& keys = Keys();
    Number cipher;
    // The library wants a cipher text below the modulus; anything else cannot be ours.
    if (mpz_set_str(cipher.value, args.Argv(1).c_str(), 16) != 0 || mpz_sgn(cipher.value) < 0 ||
        mpz_cmp(cipher.value, keys.pub.n) >= 0)
        return;

    uint8_t message[MAX_CHALLENGE_BYTES];
    size_t length = sizeof(message);
    if (!rsa_decrypt(&keys.priv, &length, message, cipher.value))
        return;

    // The answer is a number, so leading zero bytes vanish.
    Number plain;
    mpz_import(plain.value, length, 1, 1, 0, 0, message);
    CL_QueueReliableCommand("pubkey_identify " + plain.Hex());
}
