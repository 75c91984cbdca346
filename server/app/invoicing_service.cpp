/*
 * Turns invoicing requests into store calls: the month text is parsed before the figures are read,
 * and marking and unmarking share one setter that differs only in the flag passed.
 */
#include "app/invoicing_service.hpp"

#include "domain/errors.hpp"

namespace tarvo {

InvoicingFigures InvoicingService::report(UserId user, const std::string& reference_month, bool include_expenses) {
  const auto month = parse_reference_month(reference_month);
  if (!month) {
    const std::string msg = "Mês de referência inválido: use o formato AAAA-MM";
    throw invalid(msg, {{"referenceMonth", msg}});
  }
  return store_.invoicing().month_figures(user, *month, include_expenses);
}

store::InvoicingRepository::Mark InvoicingService::mark(UserId user, std::int64_t id) { return set(user, id, true); }

store::InvoicingRepository::Mark InvoicingService::unmark(UserId user, std::int64_t id) { return set(user, id, false); }

store::InvoicingRepository::Mark InvoicingService::set(UserId user, std::int64_t id, bool invoiced) {
  // The lambda returns nothing, so check_invoice_mark can refuse only by throwing; it is given the
  // order's status and present mark by the repository, plus the wanted one.
  auto m = store_.invoicing().set_invoiced(
      user, id, invoiced, [&](std::string_view status, bool current) { check_invoice_mark(status, current, invoiced); },
      clock_());
  // An empty result becomes the not-found error, kept apart from a refusal by the rule.
  if (!m) throw not_found("OS não encontrada");
  return *m;
}

}  // namespace tarvo
