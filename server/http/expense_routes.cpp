// GET /expenses/categories, POST and GET /os/{id}/expenses, PUT and DELETE /expenses/{id}:
// the signed-in user's expenses.
#include "http/expense_codec.hpp"
#include "http/json_codec.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

[[noreturn]] void wrong_type(const std::string& name, const char* what) {
  const auto msg = "O campo " + name + " deve ser " + what + ".";
  throw invalid(msg, {{name, msg}});
}

Given<std::string> text(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) wrong_type(key, "um texto");
  return it->get<std::string>();
}

// Decimal text, or a JSON number taken as it was written (45 or 45.5).
Given<std::string> amount(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  wrong_type(key, "um número decimal em texto, como \"45.00\"");
}

// A whole number, or its digits as text (the value of a form's drop-down).
Given<std::int64_t> id_member(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::int64_t>();
  if (it->is_number_integer() &&
      !(it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
    return it->get<std::int64_t>();
  if (it->is_string()) {
    const auto s = it->get<std::string>();
    if (s.empty()) return std::optional<std::int64_t>();
    if (s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos) return std::stoll(s);
  }
  wrong_type(key, "um número inteiro");
}

}  // namespace

ExpenseInput decode_expense(const json& body) {
  ExpenseInput in;
  in.name = text(body, "name");
  in.description = text(body, "description");
  in.categoryId = id_member(body, "categoryId");
  in.expenseDate = text(body, "expenseDate");
  in.amountSpent = amount(body, "amountSpent");
  in.currency = text(body, "currency");
  return in;
}

namespace {
json opt_int(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }
}  // namespace

json expense_json(const Expense& e) {
  const auto& f = e.fields;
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

void register_expense_routes(httplib::Server& srv, AccountsService& accounts, ExpensesService& expenses) {
  srv.Get("/api/expenses/categories", guarded([&](const httplib::Request& req, httplib::Response& res) {
            accounts.authenticate(bearer_token(req));
            json out = json::array();
            for (const auto& c : expenses.categories()) out.push_back({{"id", c.id}, {"name", c.name}});
            send_data(res, out);
          }));

  srv.Post(R"(/api/os/(\d+)/expenses)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             const auto id = path_id(req, "OS não encontrada");
             const auto input = decode_expense(read_object(req));
             send_data(res, expense_json(expenses.add_to_order(user, id, input)), "Despesa adicionada com sucesso",
                       201);
           }));

  srv.Get(R"(/api/os/(\d+)/expenses)", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            json out = json::array();
            for (const auto& e : expenses.for_order(user, path_id(req, "OS não encontrada")))
              out.push_back(expense_json(e));
            send_data(res, out);
          }));

  srv.Put(R"(/api/expenses/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            const auto id = path_id(req, "Despesa não encontrada");
            const auto input = decode_expense(read_object(req));
            send_data(res, expense_json(expenses.update(user, id, input)), "Despesa atualizada com sucesso");
          }));

  srv.Delete(R"(/api/expenses/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
               const auto user = accounts.authenticate(bearer_token(req));
               expenses.remove(user, path_id(req, "Despesa não encontrada"));
               send_data(res, nullptr, "Despesa removida com sucesso");
             }));
}

}  // namespace tarvo::http
