// GET /dashboard/stats, /dashboard/monthly and /dashboard/invoicing-expenses (year, month),
// GET /dashboard/warnings, GET/POST /dashboard/notes and DELETE /dashboard/notes/{id}: the
// signed-in user's dashboard.
#include "app/dashboard_service.hpp"
#include "http/json_codec.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"

namespace tarvo::http {
namespace {

// Handlers call this while building the arguments of the service call, so a bad month is refused
// before the dashboard service does any work.
MonthIndex requested_month(const httplib::Request& req) {
  const auto q = query_pairs(req);
  const auto month = parse_year_month(query_value(q, "year"), query_value(q, "month"));
  // One result stands for both values, so a failed parse cannot tell which was wrong and the
  // refusal marks year and month together.
  if (!month)
    throw invalid("Informe o ano e o mês: year com quatro dígitos e month de 1 a 12",
                  {{"year", "Ano inválido"}, {"month", "Mês inválido"}});
  return *month;
}

// The alertAt key is present even for a note without an alert, with null as its value, so the
// shape of a note does not vary.
json note_json(const DashboardNote& n) {
  return {{"id", n.id},
          {"content", n.content},
          {"alertAt", n.alertAt ? json(*n.alertAt) : json(nullptr)},
          {"createdAt", iso_time(n.createdAt)}};
}

// Braces evaluate left to right, so content is read before alertAt.
NoteInput decode_note(const json& body) {
  Fields f(body);
  return {f.optional_text("content"), f.optional_text("alertAt")};
}

}  // namespace

// The handlers capture both services by reference and run long after this function returns, so
// accounts and dashboard must outlive the route table.
void register_dashboard_routes(RouteTable& srv, AccountsService& accounts, DashboardService& dashboard) {
  srv.Get("/api/dashboard/stats",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            // Counts go out as they are, while the three amounts pass through format_money first.
            const auto f = dashboard.stats(user, requested_month(req));
            send_data(res, {{"totalOS", f.totalOS},
                            {"completedOS", f.completedOS},
                            {"totalValue", format_money(f.totalValue)},
                            {"pendingValue", format_money(f.pendingValue)},
                            {"totalExpenses", format_money(f.totalExpenses)}});
          }));

  srv.Get("/api/dashboard/monthly",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            // Starts as an explicit array because a default json value is null: an empty series
            // must give [] to the client.
            json out = json::array();
            for (const auto& m : dashboard.series(user, requested_month(req)))
              out.push_back({{"month", month_label(m.month)}, {"count", m.orders}});
            send_data(res, out);
          }));

  srv.Get("/api/dashboard/invoicing-expenses",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            json out = json::array();
            // Reads the same series as the monthly route, but writes the month with month_text
            // where that one uses month_label.
            for (const auto& m : dashboard.series(user, requested_month(req)))
              out.push_back({{"month", month_text(m.month)},
                             {"invoicing", format_money(m.invoicing)},
                             {"expenses", format_money(m.expenses)}});
            send_data(res, out);
          }));

  srv.Get("/api/dashboard/warnings",
          authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            const auto orders = dashboard.warnings(user);
            // Writes the array straight into the response text, without building a json value for
            // each order first.
            send_data_text(res, [&](std::string& out) {
              out += '[';
              for (std::size_t i = 0; i < orders.size(); ++i) {
                // The comma goes before each order but the first: two orders give [a,b], one gives
                // [a] and none gives [].
                if (i) out += ',';
                append_service_order(out, orders[i]);
              }
              out += ']';
            });
          }));

  srv.Get("/api/dashboard/notes",
          authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            json out = json::array();
            for (const auto& n : dashboard.notes(user)) out.push_back(note_json(n));
            send_data(res, out);
          }));

  srv.Post("/api/dashboard/notes",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto input = decode_note(read_object(req));
             // Answers 201 with the note that add_note returned, not with the input, so the client
             // learns its id and creation time.
             send_data(res, note_json(dashboard.add_note(user, input)), "Anotação salva", 201);
           }));

  // The pattern takes digits only, so a path such as /notes/abc does not reach this handler.
  srv.Delete(R"(/api/dashboard/notes/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               dashboard.remove_note(user, path_id(req, "Anotação não encontrada"));
               // Reached only when remove_note returns normally; an exception from it skips the
               // success message.
               send_data(res, nullptr, "Anotação removida");
             }));
}

}  // namespace tarvo::http
