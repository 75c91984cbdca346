#pragma once
#include <functional>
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
// `before` runs first when a database of an older version is about to change (a backup).
void migrate(SqlDatabase& db, const std::function<void(int from, int to)>& before = {});

}  // namespace tarvo::store
