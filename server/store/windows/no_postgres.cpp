// The Windows build is the desktop's local server: SQLite only (docs/windows.md). A PostgreSQL
// address is refused with a message instead of failing to link a client library it does not have.
#include <stdexcept>

#include "store/sql.hpp"

namespace tarvo::store {

std::unique_ptr<SqlDatabase> open_postgres(const std::string&, std::size_t) {
  throw std::invalid_argument(
      "PostgreSQL is not available in the Windows build of tarvo-server: use --database sqlite:PATH");
}

}  // namespace tarvo::store
