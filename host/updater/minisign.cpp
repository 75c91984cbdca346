#include "minisign.hpp"

#include <cstring>
#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace tarvo::updater {
namespace {

constexpr std::size_t kMaxWrapped = 8192;

std::optional<std::string> from_base64(const std::string& text, const char* ignore = nullptr) {
  if (text.size() > kMaxWrapped) return std::nullopt;
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), ignore,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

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
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    throw std::runtime_error("the update public key is not an Ed25519 minisign key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::optional<std::string> verify(std::string_view data, const std::string& wrapped_signature, const PublicKey& key) {
  ensure_sodium();
  auto text = from_base64(wrapped_signature, " \r\n\t");
  if (!text) return "the signature is not base64";
  auto ls = lines(*text);
  if (ls.size() < 4 || !starts_with(ls[0], "untrusted comment:") || !starts_with(ls[2], "trusted comment: "))
    return "the signature is not a minisign signature";
  auto sig = from_base64(ls[1]);
  auto global = from_base64(ls[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return "the signature is not a minisign signature";
  const bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) return "unsupported signature algorithm";
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return "the signature was made with another key";
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  int bad;
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof hash);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    crypto_generichash_final(&state, hash, sizeof hash);
    bad = crypto_sign_verify_detached(signature, hash, sizeof hash, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                      key.key.data());
  }
  if (bad) return "the signature does not match the file";

  // The trusted comment is covered by the global signature over signature || comment.
  std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_comment += ls[2].substr(std::strlen("trusted comment: "));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return "the trusted comment of the signature was altered";
  return std::nullopt;
}

}  // namespace tarvo::updater
