// GET /expenses/categories, POST and GET /os/{id}/expenses, PUT and DELETE /expenses/{id}:
// the signed-in user's expenses.
#include "http/expense_codec.hpp"
#include "http/json_codec.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {}  // namespace

// POST and PUT below share this decoder, so a change in what it reads alters creating and updating
// alike.
ExpenseInput decode_expense(const json& body) {
  const Fields f(body);
  ExpenseInput in;
  in.name = f.given_text("name");
  in.description = f.given_text("description");
  in.categoryId = f.given_id("categoryId");
  in.expenseDate = f.given_text("expenseDate");
  in.amountSpent = f.given_decimal("amountSpent", "45.00");
  in.currency = f.given_text("currency");
  return in;
}

namespace {
// Tests whether a value is present, not whether it is nonzero: a stored 0 stays 0 and only an
// empty optional becomes null.
json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }
}  // namespace

// The category id appears twice, alone and inside category, both from the same field so they
// cannot disagree; the name comes from the Expense itself, outside its fields.
json expense_json(const Expense& e) {
  const auto& f = e.fields;
  // nlohmann reads this list as an object because every element is a pair that starts with a
  // string. One element of another shape would turn the whole result into an array.
  return {{"id", e.id},
          {"name", f.name},
          {"description", f.description ? json(*f.description) : json(nullptr)},
          {"categoryId", f.categoryId},
          {"category", {{"id", f.categoryId}, {"name", e.categoryName}}},
          {"expenseDate", format_date(f.expenseDate)},
          {"amountSpent", format_money(f.amount)},
          {"currency", f.currency},
          {"routeId", opt_int(e.routeId)},
          {"serviceOrderId", opt_int(e.serviceOrderId)},
          {"createdAt", iso_time(e.createdAt)},
          {"updatedAt", iso_time(e.updatedAt)}};
}

// Handlers keep references to both services, which must therefore live as long as the routes.
void register_expense_routes(RouteTable& srv, AccountsService& accounts, ExpensesService& expenses) {
  // Requires a signed-in user although the list does not depend on which user asks.
  srv.Get("/api/expenses/categories",
          authenticated(accounts, [&](UserId, const httplib::Request&, httplib::Response& res) {
            json out = json::array();
            for (const auto& c : expenses.categories()) out.push_back({{"id", c.id}, {"name", c.name}});
            send_data(res, out);
          }));

  srv.Post(R"(/api/os/(\d+)/expenses)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             // The id is read in its own statement, ahead of the body. As arguments of a single
             // call the two could run in either order, and so could their refusals.
             const auto id = path_id(req, "OS não encontrada");
             const auto input = decode_expense(read_object(req));
             // Sends back the expense returned by the service, including its id and category name,
             // which the input lacks.
             send_data(res, expense_json(expenses.add_to_order(user, id, input)), "Despesa adicionada com sucesso",
                       201);
           }));

  srv.Get(R"(/api/os/(\d+)/expenses)",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            json out = json::array();
            // The user goes along with the order id, so the service can tell whose order is asked
            // for.
            for (const auto& e : expenses.for_order(user, path_id(req, "OS não encontrada")))
              out.push_back(expense_json(e));
            send_data(res, out);
          }));

  srv.Put(R"(/api/expenses/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            const auto id = path_id(req, "Despesa não encontrada");
            const auto input = decode_expense(read_object(req));
            // The id comes from the path alone; decode_expense reads none from the body.
            send_data(res, expense_json(expenses.update(user, id, input)), "Despesa atualizada com sucesso");
          }));

  srv.Delete(R"(/api/expenses/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               expenses.remove(user, path_id(req, "Despesa não encontrada"));
               // Sent only after remove returns without throwing; the data member is null as
               // nothing is left to show.
               send_data(res, nullptr, "Despesa removida com sucesso");
             }));
}

}  // namespace tarvo::http
