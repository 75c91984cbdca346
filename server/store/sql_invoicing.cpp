// The invoicing figures and the invoiced mark over the SQL layer, for both databases. Sums are of
// integer centavos, cast back to BIGINT because PostgreSQL sums BIGINT as NUMERIC.
#include "store/sql_repositories.hpp"

namespace tarvo::store {
namespace {

const std::string kCompleted(tarvo::kCompleted);

// order_total() in SQL: fee plus allowance when both are there, else the stored total, else the fee.
constexpr const char* kOrderTotal =
    "CASE WHEN value_cents IS NOT NULL AND offset_value_cents IS NOT NULL THEN value_cents + offset_value_cents "
    "WHEN total_value_cents IS NOT NULL THEN total_value_cents ELSE COALESCE(value_cents, 0) END";

class SqlInvoicing final : public InvoicingRepository {
 public:
  explicit SqlInvoicing(SqlDatabase& db) : db_(db) {
    // One statement, so both figures come from one snapshot on either database.
    report_sql_ = std::string(
                      "SELECT COUNT(*), COALESCE(SUM(CASE WHEN is_invoiced THEN 1 ELSE 0 END), 0), "
                      "CAST(COALESCE(SUM(") +
                  kOrderTotal +
                  "), 0) AS BIGINT), "
                  "CASE WHEN $5 = 1 THEN (SELECT CAST(COALESCE(SUM(amount_cents), 0) AS BIGINT) FROM expenses "
                  "  WHERE user_id = $1 AND expense_date >= $3 AND expense_date < $4) ELSE 0 END "
                  "FROM service_orders WHERE user_id = $1 AND status = $2 AND finish_date >= $3 AND finish_date < $4";
  }

  InvoicingFigures month_figures(UserId user, MonthIndex month, bool include_expenses) override {
    auto s = db_.session();
    const auto rows = s->query(report_sql_, {user, kCompleted, first_day(month), first_day(month + 1),
                                             std::int64_t{include_expenses ? 1 : 0}});
    const auto& r = rows.at(0);
    InvoicingFigures f;
    f.totalOS = r.integer(0);
    f.invoicedOS = r.integer(1);
    f.totalValue = r.integer(2);
    f.totalExpenses = r.integer(3);
    return f;
  }

  std::optional<Mark> set_invoiced(UserId user, std::int64_t id, bool invoiced,
                                   const std::function<void(std::string_view, bool)>& check,
                                   std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    const auto rows = s->query(std::string("SELECT status, is_invoiced, invoiced_at FROM service_orders "
                                           "WHERE user_id = $1 AND id = $2") +
                                   (db_.dialect() == Dialect::postgres ? " FOR UPDATE" : ""),
                               {user, id});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    const bool current = r.integer(1) != 0;
    check(r.text(0), current);
    Mark m{current, r.is_null(2) ? std::nullopt : std::optional<std::int64_t>(r.integer(2))};
    if (current != invoiced) {
      m = {invoiced, invoiced ? std::optional<std::int64_t>(now) : std::nullopt};
      s->execute(
          "UPDATE service_orders SET is_invoiced = $3, invoiced_at = $4, updated_at = $5 "
          "WHERE user_id = $1 AND id = $2",
          {user, id, std::int64_t{invoiced ? 1 : 0}, m.invoicedAt ? SqlValue{*m.invoicedAt} : SqlValue{Null{}}, now});
      // The kept service-order lists are built from this row (ServiceOrderRepository::list_version).
      s->execute("UPDATE users SET list_version = list_version + 1 WHERE id = $1", {user});
    }
    tx.commit();
    return m;
  }

 private:
  SqlDatabase& db_;
  std::string report_sql_;
};

}  // namespace

std::unique_ptr<InvoicingRepository> make_sql_invoicing(SqlDatabase& db) { return std::make_unique<SqlInvoicing>(db); }

}  // namespace tarvo::store
