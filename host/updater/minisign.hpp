// minisign signatures (Ed25519), checked with libsodium: the prehashed "ED" form (BLAKE2b-512 of
// the file) and the legacy "Ed" form (the file itself), plus the global signature that binds the
// trusted comment to the signature.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The build's key setting: base64 of the public key file's text (comment line and key line).
// Throws std::runtime_error when it is not such a key.
PublicKey parse_public_key(const std::string& wrapped);

// nullopt when `data` was signed by `key`; otherwise why not. `wrapped_signature` is base64 of
// the whole signature file (untrusted comment, signature, trusted comment, global signature).
std::optional<std::string> verify(std::string_view data, const std::string& wrapped_signature, const PublicKey& key);

// The same for the file at `path` (UTF-8), read in pieces: a prehashed signature never needs the
// file in memory. A legacy signature signs the file itself, which must then be read whole: it is
// refused for files larger than kMaxLegacySignedBytes.
inline constexpr std::size_t kMaxLegacySignedBytes = std::size_t{32} << 20;
std::optional<std::string> verify_file(const std::string& path, const std::string& wrapped_signature,
                                       const PublicKey& key);

}  // namespace tarvo::updater
