#pragma once
// The SQL repositories of the later families, each in its own file, assembled by SqlStore.
#include <memory>

#include "store/store.hpp"

namespace tarvo::store {

std::unique_ptr<TypologyRepository> make_sql_typologies(SqlDatabase& db);
std::unique_ptr<ServiceOrderRepository> make_sql_service_orders(SqlDatabase& db);
std::unique_ptr<ExpenseRepository> make_sql_expenses(SqlDatabase& db);
std::unique_ptr<DashboardRepository> make_sql_dashboard(SqlDatabase& db);
std::unique_ptr<RouteRepository> make_sql_routes(SqlDatabase& db);

}  // namespace tarvo::store
