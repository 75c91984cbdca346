/*
 * Prices an order from its optional amounts, tests a month's format before splitting it, and
 * refuses invoice marks that the order's status rules out.
 */
#include "domain/invoicing.hpp"

#include "domain/calendar.hpp"
#include "domain/errors.hpp"
#include "domain/service_orders.hpp"

namespace tarvo {

Cents order_total(std::optional<Cents> value, std::optional<Cents> offset_value, std::optional<Cents> total_value) {
  // A fee without an allowance falls through to the stored total: fee 10000 with total 12500 gives
  // 12500.
  if (value && offset_value) return *value + *offset_value;
  if (total_value) return *total_value;
  return value.value_or(0);
}

std::optional<MonthIndex> parse_reference_month(std::string_view text) {
  // Has to come first: substr(5, 2) throws on a text shorter than five characters.
  if (!is_month(text)) return std::nullopt;
  return parse_year_month(text.substr(0, 4), text.substr(5, 2));
}

void check_invoice_mark(std::string_view status, bool currently_invoiced, bool mark) {
  if (status == kCompleted) return;
  if (mark) throw conflict("order_not_completed", "Somente OS concluídas podem ser marcadas como faturadas");
  if (!currently_invoiced)
    throw conflict("order_not_completed", "Somente OS concluídas podem ser desmarcadas do faturamento");
}

}  // namespace tarvo
