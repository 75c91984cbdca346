// The dashboard's aggregates and quick notes over the SQL layer, for both databases. Sums
// are of integer centavos, cast back to BIGINT because PostgreSQL sums BIGINT as NUMERIC.
#include <map>

#include "store/sql_repositories.hpp"

namespace tarvo::store {
namespace {

// Within this namespace these hide the tarvo constants of the same name, so the parameter lists
// below get the std::string that SqlValue holds.
const std::string kCompleted(tarvo::kCompleted);
const std::string kCancelled(tarvo::kCancelled);

// Reads by position: id, content, alert_at, created_at. The SELECT in notes() and the RETURNING in
// add_note() must keep that order. A NULL alert_at leaves alertAt unset, where text() alone would
// give an empty string.
DashboardNote read_note(const Row& r) {
  DashboardNote n;
  n.id = r.integer(0);
  n.content = r.text(1);
  if (!r.is_null(2)) n.alertAt = r.text(2);
  n.createdAt = r.integer(3);
  return n;
}

class SqlDashboard final : public DashboardRepository {
 public:
  explicit SqlDashboard(SqlDatabase& db) : db_(db) {}

  // totalOS and pendingValue: orders of the month's reference month (cancelled ones are no
  // work and no money); completedOS and totalValue: orders completed within the month;
  // totalExpenses: expenses dated within the month.
  MonthFigures month_figures(UserId user, MonthIndex month) override {
    auto s = db_.session();
    // One statement, so the five figures come from the same state of the data. The date ranges are
    // half-open: $3 is the month's first day and $4 the next month's, so the last day counts
    // whatever the month's length. SUM over no rows is NULL, which COALESCE turns into 0.
    const auto rows = s->query(
        "SELECT "
        "(SELECT COUNT(*) FROM service_orders WHERE user_id = $1 AND reference_month = $2 AND status <> $6), "
        "(SELECT COUNT(*) FROM service_orders "
        "  WHERE user_id = $1 AND status = $5 AND finish_date >= $3 AND finish_date < $4), "
        "(SELECT CAST(COALESCE(SUM(total_value_cents), 0) AS BIGINT) FROM service_orders "
        "  WHERE user_id = $1 AND status = $5 AND finish_date >= $3 AND finish_date < $4), "
        "(SELECT CAST(COALESCE(SUM(total_value_cents), 0) AS BIGINT) FROM service_orders "
        "  WHERE user_id = $1 AND reference_month = $2 AND status <> $5 AND status <> $6), "
        "(SELECT CAST(COALESCE(SUM(amount_cents), 0) AS BIGINT) FROM expenses "
        "  WHERE user_id = $1 AND expense_date >= $3 AND expense_date < $4)",
        {user, month_text(month), first_day(month), first_day(month + 1), kCompleted, kCancelled});
    // A SELECT of subqueries without a FROM yields exactly one row, even for a user with no data.
    // Its columns fill MonthFigures by position.
    const auto& r = rows.at(0);
    return {r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.integer(4)};
  }

  std::vector<MonthSeries> series(UserId user, MonthIndex first, MonthIndex last) override {
    std::map<std::string, MonthSeries> by_month;
    // Each month gets its entry up front, last included, so a month without orders or expenses
    // still appears in the answer.
    for (auto m = first; m <= last; ++m) by_month[month_text(m)].month = m;
    // Declared before the transaction, so that on an exception the rollback runs before the
    // connection goes back to the pool.
    auto s = db_.session();
    // One snapshot for the three series (SQLite's read transaction is one already).
    Transaction tx(*s, false);
    // PostgreSQL's default level takes a new snapshot for each statement. The level can only be
    // changed before the transaction's first query, so this has to stay ahead of the SELECTs.
    if (db_.dialect() == Dialect::postgres) s->execute("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    // Orders count by their reference month, with both bounds inclusive. Here and below find() is
    // used instead of operator[], so that a text which sorts within the bounds but is none of the
    // months adds no entry.
    for (const auto& r :
         s->query("SELECT reference_month, COUNT(*) FROM service_orders "
                  "WHERE user_id = $1 AND reference_month >= $2 AND reference_month <= $3 AND status <> $4 "
                  "GROUP BY reference_month",
                  {user, month_text(first), month_text(last), kCancelled}))
      if (auto it = by_month.find(r.text(0)); it != by_month.end()) it->second.orders = r.integer(1);
    // Invoicing goes by the completion date instead: "2024-03-15" is cut to "2024-03", the form of
    // the map's keys. The upper bound is the first day after the last month and is itself
    // excluded.
    for (const auto& r :
         s->query("SELECT substr(finish_date, 1, 7), CAST(COALESCE(SUM(total_value_cents), 0) AS BIGINT) "
                  "FROM service_orders WHERE user_id = $1 AND status = $4 AND finish_date >= $2 AND finish_date < $3 "
                  "GROUP BY substr(finish_date, 1, 7)",
                  {user, first_day(first), first_day(last + 1), kCompleted}))
      if (auto it = by_month.find(r.text(0)); it != by_month.end()) it->second.invoicing = r.integer(1);
    // No COALESCE is needed: a group exists only where there are rows, and Row::integer() reads
    // NULL as 0 anyway.
    for (const auto& r : s->query("SELECT substr(expense_date, 1, 7), CAST(SUM(amount_cents) AS BIGINT) FROM expenses "
                                  "WHERE user_id = $1 AND expense_date >= $2 AND expense_date < $3 "
                                  "GROUP BY substr(expense_date, 1, 7)",
                                  {user, first_day(first), first_day(last + 1)}))
      if (auto it = by_month.find(r.text(0)); it != by_month.end()) it->second.expenses = r.integer(1);
    // Nothing was written; this just ends the snapshot. If a query throws before it, the guard
    // rolls back.
    tx.commit();
    std::vector<MonthSeries> out;
    out.reserve(by_month.size());
    for (auto& [text, m] : by_month) out.push_back(m);  // "YYYY-MM" sorts as months do
    return out;
  }

  std::vector<std::int64_t> deadline_candidates(UserId user, Date until) override {
    auto s = db_.session();
    std::vector<std::int64_t> ids;
    // Paused days push the deadline back: deadline day 100 with 5 paused days is listed once until
    // reaches 105. Orders without a deadline are left out.
    for (const auto& r : s->query("SELECT id FROM service_orders WHERE user_id = $1 AND status <> $2 AND status <> $3 "
                                  "AND deadline_day IS NOT NULL AND deadline_day + paused_days <= $4 ORDER BY id",
                                  {user, kCompleted, kCancelled, until}))
      ids.push_back(r.integer(0));
    return ids;
  }

  std::vector<DashboardNote> notes(UserId user) override {
    auto s = db_.session();
    std::vector<DashboardNote> out;
    // Ids stand in for age here, so the newest note comes first.
    for (const auto& r : s->query("SELECT id, content, alert_at, created_at FROM dashboard_notes WHERE user_id = $1 "
                                  "ORDER BY id DESC",
                                  {user}))
      out.push_back(read_note(r));
    return out;
  }

  DashboardNote add_note(UserId user, const DashboardNote& note, std::int64_t now) override {
    auto s = db_.session();
    // RETURNING hands back the row as stored, with its new id, which saves a second query.
    const auto rows = s->query(
        "INSERT INTO dashboard_notes (user_id, content, alert_at, created_at) VALUES ($1, $2, $3, $4) "
        "RETURNING id, content, alert_at, created_at",
        {user, note.content, note.alertAt ? SqlValue{*note.alertAt} : SqlValue{Null{}}, now});
    return read_note(rows.at(0));
  }

  bool remove_note(UserId user, std::int64_t id) override {
    auto s = db_.session();
    // The user is part of the condition, so another user's note id changes nothing and answers
    // false, just like an id that does not exist.
    return s->execute("DELETE FROM dashboard_notes WHERE user_id = $1 AND id = $2", {user, id}) > 0;
  }

 private:
  // Held by reference, so the database must outlive the repository.
  SqlDatabase& db_;
};

}  // namespace

std::unique_ptr<DashboardRepository> make_sql_dashboard(SqlDatabase& db) { return std::make_unique<SqlDashboard>(db); }

}  // namespace tarvo::store
