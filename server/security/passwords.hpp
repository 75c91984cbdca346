#pragma once
// Argon2id password hashes (libsodium). Hashing costs ~135 ms and 64 MiB, so only a few
// run at once, whatever the number of request threads. New hashes (registration, a new
// password) take at most half of those places and wait for one only briefly, so that a flood
// of registrations cannot hold sign-ins back.
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>

namespace tarvo {

enum class HashStrength {
  interactive,  // libsodium's INTERACTIVE limits: what the server uses
  minimal,      // the smallest allowed limits: only for test suites, which hash a lot
};

class PasswordHasher {
 public:
  PasswordHasher(HashStrength strength, unsigned max_concurrent);
  // An `unavailable` refusal when no place for a new hash frees up within a few seconds.
  std::string hash(std::string_view password);
  bool verify(std::string_view stored_hash, std::string_view password);
  // Spends the time of one verification, so that an unknown e-mail answers as slowly as a
  // wrong password.
  void verify_nothing(std::string_view password);

 private:
  unsigned long long ops_;
  std::size_t mem_;
  std::counting_semaphore<64> slots_;
  std::counting_semaphore<64> new_hash_slots_;
  std::string dummy_;
};

}  // namespace tarvo
