// The invoicing rules: an order's worth, the month text and who may carry the invoiced mark.
#include <gtest/gtest.h>

#include "domain/errors.hpp"
#include "domain/invoicing.hpp"

namespace tarvo {
namespace {

TEST(OrderTotal, FeePlusAllowanceElseStoredTotalElseFee) {
  const struct {
    std::optional<Cents> value, offset, total;
    Cents expected;
  } cases[] = {
      {30000, 5000, 99999, 35000},          // both amounts: their sum, whatever the stored total
      {30000, 0, 99999, 30000},             // an allowance of 0.00 is still an allowance
      {30000, std::nullopt, 32000, 32000},  // no allowance: the stored total
      {std::nullopt, 5000, 32000, 32000},   // no fee: the stored total
      {30000, std::nullopt, std::nullopt, 30000},
      {std::nullopt, 5000, std::nullopt, 0},  // an allowance alone is no worth
      {std::nullopt, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(order_total(c.value, c.offset, c.total), c.expected);
}

TEST(ReferenceMonth, AcceptsOnlyYearDashTwoDigitMonth) {
  EXPECT_EQ(parse_reference_month("2025-03"), month_index(2025, 3));
  EXPECT_EQ(parse_reference_month("0001-12"), month_index(1, 12));
  for (const char* bad :
       {"", "2025-3", "2025-13", "2025-00", "0000-05", "2025/03", "2025-03-01", " 2025-03", "abcd-ef"})
    EXPECT_FALSE(parse_reference_month(bad)) << bad;
}

TEST(InvoiceMark, OnlyCompletedOrdersAreMarkedAndAStandingMarkCanAlwaysBeCleared) {
  const struct {
    const char* status;
    bool current, mark, allowed;
  } cases[] = {
      {"Concluída", false, true, true},    {"Concluída", true, true, true},      {"Concluída", true, false, true},
      {"Concluída", false, false, true},   {"Em Andamento", false, true, false}, {"Em Andamento", true, true, false},
      {"Em Andamento", true, false, true}, {"Cancelada", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.current ? " marked" : " clear") + (c.mark ? " → mark" : " → clear"));
    if (c.allowed) {
      EXPECT_NO_THROW(check_invoice_mark(c.status, c.current, c.mark));
    } else {
      try {
        check_invoice_mark(c.status, c.current, c.mark);
        ADD_FAILURE() << "allowed";
      } catch (const Refusal& e) {
        EXPECT_EQ(e.kind, RefusalKind::conflict);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
