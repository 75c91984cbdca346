#pragma once
// Invoicing: which orders a month bills, what each order is worth, and when an order may carry
// the invoiced mark. Pure functions of their arguments.
#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/dashboard.hpp"
#include "domain/money.hpp"

namespace tarvo {

// The worth of an order: its fee plus its travel allowance when it has both, else its stored
// total, else its fee, else nothing. The invoicing page sums its rows by the same rule.
Cents order_total(std::optional<Cents> value, std::optional<Cents> offset_value, std::optional<Cents> total_value);

// "yyyy-MM" (months 01 to 12); nullopt for anything else.
std::optional<MonthIndex> parse_reference_month(std::string_view text);

// A month's figures: the orders completed in it ("Concluída" with a finish date in the month),
// how many of them are marked invoiced, their worth, and the expenses dated in the month.
struct InvoicingFigures {
  std::int64_t totalOS = 0, invoicedOS = 0;
  Cents totalValue = 0, totalExpenses = 0;
  Cents netValue() const { return totalValue - totalExpenses; }
};

// Marking needs a completed order. Clearing is allowed on a completed order and on any order
// that still carries a mark (one moved out of "Concluída" after it was billed), so a stale mark
// can always be removed. Both are idempotent. A conflict refusal otherwise.
void check_invoice_mark(std::string_view status, bool currently_invoiced, bool mark);

}  // namespace tarvo
