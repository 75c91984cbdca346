/*
 * Hashes and checks passwords with Argon2id while semaphores limit how many run at once. A new
 * hash first takes a place among the new hashes, then a general one; a check takes only a general
 * one. Both places are given back by destructors, so an exception cannot leak them.
 */
#include "security/passwords.hpp"

#include <algorithm>
#include <chrono>
#include <sodium.h>
#include <stdexcept>

#include "domain/errors.hpp"

namespace tarvo {
namespace {
struct Slot {
  std::counting_semaphore<64>& s;
  explicit Slot(std::counting_semaphore<64>& sem) : s(sem) { s.acquire(); }
  ~Slot() { s.release(); }
};
}  // namespace

// The clamp keeps each count within the semaphore's range: max_concurrent 5 gives 5 and 2 places,
// and 1 gives 1 and 1 rather than 0, which would refuse each new hash.
PasswordHasher::PasswordHasher(HashStrength strength, unsigned max_concurrent)
    : ops_(strength == HashStrength::interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN),
      mem_(strength == HashStrength::interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN),
      slots_(std::clamp(max_concurrent, 1u, 64u)),
      new_hash_slots_(std::clamp(max_concurrent / 2, 1u, 64u)) {
  // Made with the same limits as real hashes, so checking against it costs the same. It needs the
  // semaphores, which are ready by now.
  dummy_ = hash("tarvo-unused-password");
}

std::string PasswordHasher::hash(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (!new_hash_slots_.try_acquire_for(std::chrono::seconds(3)))
    throw Refusal(RefusalKind::unavailable, "busy", "Servidor ocupado no momento. Tente novamente em instantes.", {},
                  5);
  struct Release {
    std::counting_semaphore<64>& s;
    ~Release() { s.release(); }
  } release{new_hash_slots_};
  Slot slot(slots_);
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops_, mem_, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool PasswordHasher::verify(std::string_view stored_hash, std::string_view password) {
  std::string h(stored_hash);  // NUL-terminated
  Slot slot(slots_);
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verify_nothing(std::string_view password) { (void)verify(dummy_, password); }

}  // namespace tarvo
