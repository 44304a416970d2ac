#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

// The hash, cipher and text encoding of the remote console. Pure; any thread.
namespace Crypto {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);

/// Each 16-byte block on its own under a 32-byte key, without chaining. `data` must be a whole number of blocks.
Bytes Aes256EncryptBlocks(const Sha256Digest& key, ByteSpan data);
Bytes Aes256DecryptBlocks(const Sha256Digest& key, ByteSpan data);

namespace Encoding {

/// Standard Base64 with "=" padding.
std::string Base64Encode(ByteSpan data);

/// Nothing for text that is not Base64.
std::optional<Bytes> Base64Decode(std::string_view text);

} // namespace Encoding

/// Whether both hold the same bytes, in a time that does not depend on where they differ.
bool SecureEquals(std::string_view a, std::string_view b);

} // namespace Crypto
