// The invoicing rules: an order's worth, the month text and who may carry the invoiced mark.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "domain/errors.hpp"
#include "domain/invoicing.hpp"
#include "source_files.hpp"

namespace tarvo {
namespace {

// An amount of the shared table as the server holds it: missing, null and "" are no amount.
std::optional<Cents> stored_amount(const nlohmann::json& c, const char* field) {
  if (!c.contains(field) || c.at(field).is_null()) return std::nullopt;
  const auto parsed = parse_money(c.at(field).get<std::string>());
  if (parsed.problem != MoneyProblem::none) ADD_FAILURE() << field << " is not a stored amount: " << c.at(field);
  return parsed.cents;
}

TEST(OrderTotal, FollowsTheInvoicingTable) {
  // The same table the UI's tests read; its page-only cases hold what the server never stores.
  const auto table = test::read_json("testdata/order-totals.json");
  int checked = 0;
  for (const auto& c : table.at("invoicing")) {
    if (c.value("pageOnly", false)) continue;
    SCOPED_TRACE(c.at("case").get<std::string>());
    const auto expected = parse_money(c.at("total").get<std::string>());
    ASSERT_TRUE(expected.cents);
    EXPECT_EQ(order_total(stored_amount(c, "value"), stored_amount(c, "offsetValue"), stored_amount(c, "totalValue")),
              *expected.cents);
    ++checked;
  }
  EXPECT_GE(checked, 8);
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
