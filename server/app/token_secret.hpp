#pragma once
#include <string>

#include "security/tokens.hpp"
#include "store/store.hpp"

namespace tarvo {

// The key that signs access tokens and hashes reset codes. From the file when one is named
// (created with mode 0600 when absent), else generated once and kept in the database, so
// that several servers on one PostgreSQL share it. Never printed.
SecretKey load_token_secret(const std::string& file, store::Store& store);

}  // namespace tarvo
