// POST /invoicing/report, POST and DELETE /invoicing/{id}/mark: the signed-in user's invoicing.
#include "http/json_codec.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

struct ReportRequest {
  std::string referenceMonth;
  bool includeExpenses = false;
};

// Throws on a missing month before the invoicing service is called. Only presence is tested in
// this function; the month's text is passed on as it came from the field reader.
ReportRequest decode_report(const json& body) {
  const Fields f(body);
  ReportRequest r;
  // Two optionals, one inside the other: the outer is empty when the field is absent, the inner
  // when it is null. Both must be tested before the double dereference below, and both end in the
  // same refusal.
  const auto month = f.given_text("referenceMonth", "um texto no formato AAAA-MM");
  if (!month || !*month) {
    const std::string msg = "Informe o mês de referência (referenceMonth) no formato AAAA-MM";
    throw invalid(msg, {{"referenceMonth", msg}});
  }
  r.referenceMonth = **month;
  // Absent or null: the figures without expenses.
  r.includeExpenses = f.given_boolean("includeExpenses", "true ou false").value_or(std::nullopt).value_or(false);
  return r;
}

// The id comes from the caller, as nothing here reads one from the mark. An unset invoicedAt
// becomes JSON null, so the key is present in either state.
json mark_json(std::int64_t id, const store::InvoicingRepository::Mark& m) {
  return {{"id", id},
          {"isInvoiced", m.isInvoiced},
          {"invoicedAt", m.invoicedAt ? json(iso_time(*m.invoicedAt)) : json(nullptr)}};
}

}  // namespace

void register_invoicing_routes(RouteTable& srv, AccountsService& accounts, InvoicingService& invoicing) {
  srv.Post("/api/invoicing/report",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             // Decoding finishes before the report is asked for, so a refused body never reaches
             // the service.
             const auto in = decode_report(read_object(req));
             const auto f = invoicing.report(user, in.referenceMonth, in.includeExpenses);
             // Money leaves as text made by format_money, while the two order counts go out as
             // they are. The net value is asked of the result, not worked out here.
             send_data(res, {{"referenceMonth", in.referenceMonth},
                             {"totalOS", f.totalOS},
                             {"invoicedOS", f.invoicedOS},
                             {"totalValue", format_money(f.totalValue)},
                             {"totalExpenses", format_money(f.totalExpenses)},
                             {"netValue", format_money(f.netValue())}});
           }));

  // The UI sends an empty object; the body is not read.
  srv.Post(R"(/api/invoicing/(\d+)/mark)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             // The route pattern admits digits only, but of any length, so a number too big for 64
             // bits can still arrive at path_id.
             const auto id = path_id(req, "OS não encontrada");
             send_data(res, mark_json(id, invoicing.mark(user, id)), "OS marcada como faturada");
           }));

  srv.Delete(R"(/api/invoicing/(\d+)/mark)",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               const auto id = path_id(req, "OS não encontrada");
               // Answers in the same shape as marking, so a client can update its row from either
               // call.
               send_data(res, mark_json(id, invoicing.unmark(user, id)), "OS desmarcada do faturamento");
             }));
}

}  // namespace tarvo::http
