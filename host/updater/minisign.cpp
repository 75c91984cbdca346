/*
 * Decodes minisign public keys and signatures and checks data or a file against them with
 * libsodium. Key and signature arrive doubly wrapped: the outer base64 gives a short text, and its
 * key or signature lines are base64 again. verify and verify_file take the same path:
 * parse_signature screens the signature, the data is hashed unless the signature has the legacy
 * form, and check makes two Ed25519 tests. A refusal comes back as text and nullopt means a match,
 * while an unusable key or a library that cannot start throws.
 */
#include "minisign.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sodium.h>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tarvo::updater {
namespace {

constexpr std::size_t kMaxWrapped = 8192;

// The buffer is as long as the input, which is enough because four characters give at most three
// bytes: 56 characters make the 42 bytes of a key line. Without `ignore`, a stray space makes the
// result nullopt.
std::optional<std::string> from_base64(const std::string& text, const char* ignore = nullptr) {
  if (text.size() > kMaxWrapped) return std::nullopt;
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // With an end pointer given, the decoder can stop at a foreign character and still answer 0, so
  // `end` must also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), ignore,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// A final newline adds no empty entry and a carriage return at a line's end is dropped, but empty
// lines in between are kept, because the parsers find their parts by line position.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Has to run before the other libsodium calls. Calling it again is harmless: sodium_init answers 1
// when it is already set up, and only a negative value is a failure.
void ensure_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("the signature library cannot start");
}

}  // namespace

PublicKey parse_public_key(const std::string& wrapped) {
  ensure_sodium();
  auto text = from_base64(wrapped, " \r\n\t");
  if (!text) throw std::runtime_error("the update public key is not base64");
  auto ls = lines(*text);
  if (ls.size() < 2 || !starts_with(ls[0], "untrusted comment:"))
    throw std::runtime_error("the update public key is not a minisign public key");
  auto raw = from_base64(ls[1]);
  // The 42 bytes are "Ed" (2), the key id (8) and the Ed25519 key (32), so the copies below start
  // at offsets 2 and 10.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    throw std::runtime_error("the update public key is not an Ed25519 minisign key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

namespace {

struct ParsedSignature {
  bool prehashed = false;
  std::string sig;     // algorithm, key id, signature
  std::string global;  // global signature
  std::string trusted_comment;
};

// The signature file's parts, or why it is not one made with `key`.
std::variant<ParsedSignature, std::string> parse_signature(const std::string& wrapped_signature, const PublicKey& key) {
  ensure_sodium();
  auto text = from_base64(wrapped_signature, " \r\n\t");
  if (!text) return std::string("the signature is not base64");
  auto ls = lines(*text);
  if (ls.size() < 4 || !starts_with(ls[0], "untrusted comment:") || !starts_with(ls[2], "trusted comment: "))
    return std::string("the signature is not a minisign signature");
  auto sig = from_base64(ls[1]);
  auto global = from_base64(ls[3]);
  // These sizes let the later code read at fixed offsets without more tests: the algorithm at 0,
  // the key id at 2 and the 64 signature bytes from 10, which makes 74.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return std::string("the signature is not a minisign signature");
  ParsedSignature p;
  p.prehashed = sig->compare(0, 2, "ED") == 0;
  if (!p.prehashed && sig->compare(0, 2, "Ed") != 0) return std::string("unsupported signature algorithm");
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return std::string("the signature was made with another key");
  p.sig = std::move(*sig);
  p.global = std::move(*global);
  // The text after the prefix is kept as it stands, since its bytes are part of what the global
  // signature covers.
  p.trusted_comment = ls[2].substr(std::strlen("trusted comment: "));
  return p;
}

// `message` is the file's BLAKE2b-512 hash for a prehashed signature, the file itself otherwise.
std::optional<std::string> check(const ParsedSignature& p, std::string_view message, const PublicKey& key) {
  const auto* signature = reinterpret_cast<const unsigned char*>(p.sig.data() + 10);
  // updater.cpp searches this reason for "does not match" to tell an altered file from a bad
  // signature, so other wording here changes what the user is told.
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  key.key.data()) != 0)
    return "the signature does not match the file";
  // The trusted comment is covered by the global signature over signature || comment.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_comment += p.trusted_comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(p.global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return "the trusted comment of the signature was altered";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> verify(std::string_view data, const std::string& wrapped_signature, const PublicKey& key) {
  auto parsed = parse_signature(wrapped_signature, key);
  if (auto* why = std::get_if<std::string>(&parsed)) return *why;
  const auto& p = std::get<ParsedSignature>(parsed);
  if (!p.prehashed) return check(p, data, key);
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_state state;
  // No key and the full 64-byte length give plain BLAKE2b-512. The length is an input of BLAKE2b,
  // so a shorter one would give a different hash, not a cut one.
  crypto_generichash_init(&state, nullptr, 0, sizeof hash);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  crypto_generichash_final(&state, hash, sizeof hash);
  return check(p, std::string_view(reinterpret_cast<const char*>(hash), sizeof hash), key);
}

std::optional<std::string> verify_file(const std::string& path, const std::string& wrapped_signature,
                                       const PublicKey& key) {
  // Parsed before the file is opened, so a malformed signature or one of another key is refused
  // without reading a large download.
  auto parsed = parse_signature(wrapped_signature, key);
  if (auto* why = std::get_if<std::string>(&parsed)) return *why;
  const auto& p = std::get<ParsedSignature>(parsed);
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) return "the downloaded file cannot be read";
  std::vector<char> buffer(1 << 16);
  if (!p.prehashed) {
    // The legacy form signs the file itself: it has to be whole in memory, so it is taken only
    // for files of a bounded size.
    std::string data;
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      data.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
      // Tested after each 64 KiB piece, so `data` holds at most the limit of 33554432 bytes plus
      // one piece before the refusal.
      if (data.size() > kMaxLegacySignedBytes)
        return "a legacy signature is accepted only for files up to " + std::to_string(kMaxLegacySignedBytes) +
               " bytes";
    }
    // A short last read sets failbit at the normal end of the file, and gcount has already counted
    // its bytes; bad() alone tells a real read error.
    if (in.bad()) return "the downloaded file cannot be read";
    return check(p, data, key);
  }
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof hash);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return "the downloaded file cannot be read";
  crypto_generichash_final(&state, hash, sizeof hash);
  return check(p, std::string_view(reinterpret_cast<const char*>(hash), sizeof hash), key);
}

}  // namespace tarvo::updater
