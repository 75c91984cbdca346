#pragma once
#include <vector>

#include "store/sql.hpp"

namespace tarvo::store {

struct Migration {
  int version;
  const char* name;
  const char* sql;
};

// Every migration compiled into the server, by version.
const std::vector<Migration>& migrations();

// The text of a migration for one database (see migrations/README.md).
std::string migration_sql(const Migration& m, Dialect d);

// Brings the database to the latest version; refuses one that is newer than this server.
void migrate(SqlDatabase& db);

}  // namespace tarvo::store
