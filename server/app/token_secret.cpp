/*
 * Obtains the 32-byte token key from the database or from a file, held in both as 64 hexadecimal
 * digits. Both ways end in one strict decoder, so a damaged secret raises an exception instead of
 * giving a shorter key.
 */
#include "app/token_secret.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>

#include "app/private_file.hpp"

namespace tarvo {
namespace {

std::string new_secret_hex() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  sodium_memzero(raw, sizeof raw);
  return hex;
}

SecretKey from_hex(const std::string& hex, const std::string& where) {
  SecretKey key{};
  std::size_t len = 0;
  if (hex.size() != 64 || sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 ||
      len != 32)
    throw std::runtime_error("the token secret in " + where + " is not 64 hexadecimal digits");
  return key;
}

}  // namespace

SecretKey load_token_secret(const std::string& file, store::Store& store) {
  // The argument is evaluated first, so a fresh candidate is made on each call; the key comes from
  // what the store returns, not from that candidate.
  if (file.empty()) return from_hex(store.server_state().get_or_put("token_secret", new_secret_hex()), "the database");

  int fd = create_private_file(file);
  if (fd >= 0) {
    const auto hex = new_secret_hex() + "\n";
    const bool ok = write_file_descriptor(fd, hex);
    // Close comes first in the test so that the descriptor is released even after a failed write.
    if (!close_file_descriptor(fd) || !ok) throw std::runtime_error("cannot write the token secret file " + file);
  } else if (errno != EEXIST) {
    throw std::runtime_error("cannot create the token secret file " + file + ": " + std::strerror(errno));
  }
#ifndef _WIN32
  // Windows has no mode bits: who may read the file is its folder's ACL (private_file.hpp).
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("cannot read the token secret file " + file);
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    throw std::runtime_error("the token secret file " + file +
                             " can be read by other users; restrict it with: chmod 600 " + file);
#endif
  std::ifstream in(utf8_path(file));
  if (!in) throw std::runtime_error("cannot read the token secret file " + file);
  std::string hex;
  std::getline(in, hex);
  // getline has dropped the newline written above, leaving 64 characters; a carriage return or
  // trailing space would make 65 and be refused.
  return from_hex(hex, file);
}

}  // namespace tarvo
