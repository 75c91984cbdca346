#pragma once
// The SQL repositories of the later families, each in its own file, assembled by SqlStore.
#include <memory>

#include "store/store.hpp"

namespace tarvo::store {

std::unique_ptr<TypologyRepository> make_sql_typologies(SqlDatabase& db);
std::unique_ptr<ServiceOrderRepository> make_sql_service_orders(SqlDatabase& db);

}  // namespace tarvo::store
