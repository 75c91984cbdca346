// Expenses and their categories over the SQL layer, for both databases.
#include "store/sql_repositories.hpp"

namespace tarvo::store {
namespace {

// The column order is the one read_expense() reads by position, so a change here needs the same
// change there. The trailing space lets callers append their WHERE directly.
constexpr const char* kSelectExpense =
    "SELECT e.id, e.user_id, e.service_order_id, e.route_id, e.category_id, c.name, e.name, e.description, "
    "e.expense_date, e.amount_cents, e.currency, e.created_at, e.updated_at "
    "FROM expenses e JOIN expense_categories c ON c.id = e.category_id ";

// Keeps NULL apart from 0, which Row::integer() alone would merge.
std::optional<std::int64_t> opt_int(const Row& r, std::size_t i) {
  return r.is_null(i) ? std::nullopt : std::optional<std::int64_t>(r.integer(i));
}
// The way back for opt_int(): an empty optional is stored as NULL. The overload below does the
// same for text.
SqlValue opt_value(const std::optional<std::int64_t>& v) { return v ? SqlValue{*v} : SqlValue{Null{}}; }
SqlValue opt_value(const std::optional<std::string>& v) { return v ? SqlValue{*v} : SqlValue{Null{}}; }

Expense read_expense(const Row& r) {
  Expense e;
  e.id = r.integer(0);
  e.userId = r.integer(1);
  e.serviceOrderId = opt_int(r, 2);
  e.routeId = opt_int(r, 3);
  e.fields.categoryId = r.integer(4);
  // Comes from the joined category table, not from the expense's own row, so it follows a category
  // that is renamed.
  e.categoryName = r.text(5);
  e.fields.name = r.text(6);
  if (!r.is_null(7)) e.fields.description = r.text(7);
  // Written by this server as YYYY-MM-DD; a row that is not would be a fault elsewhere.
  e.fields.expenseDate = parse_date(r.text(8)).value_or(0);
  e.fields.amount = r.integer(9);
  e.fields.currency = r.text(10);
  e.createdAt = r.integer(11);
  e.updatedAt = r.integer(12);
  return e;
}

// Each method leases one connection and hands it on to find_in(). Leasing a second one while
// holding the first could wait forever once the pool is at its limit, for instance with a pool of
// one.
class SqlExpenses final : public ExpenseRepository {
 public:
  explicit SqlExpenses(SqlDatabase& db) : db_(db) {}

  std::vector<ExpenseCategory> categories() override {
    auto s = db_.session();
    std::vector<ExpenseCategory> out;
    for (const auto& r : s->query("SELECT id, name FROM expense_categories ORDER BY position, id"))
      out.push_back({r.integer(0), r.text(1)});
    return out;
  }

  std::optional<Expense> add_to_order(UserId user, std::int64_t order_id, const ExpenseFields& f,
                                      std::optional<std::int64_t> route_id, std::int64_t now) override {
    auto s = db_.session();
    // One statement: the row exists only if the order is the user's at that moment. The casts
    // give PostgreSQL the parameters' types, which a SELECT list does not.
    auto rows = s->query(
        "INSERT INTO expenses (user_id, service_order_id, route_id, category_id, name, description, expense_date, "
        "amount_cents, currency, created_at, updated_at) "
        "SELECT o.user_id, o.id, CAST($3 AS BIGINT), CAST($4 AS BIGINT), CAST($5 AS TEXT), CAST($6 AS TEXT), "
        "CAST($7 AS TEXT), CAST($8 AS BIGINT), CAST($9 AS TEXT), CAST($10 AS BIGINT), CAST($10 AS BIGINT) "
        "FROM service_orders o WHERE o.user_id = $1 AND o.id = $2 RETURNING id",
        {user, order_id, opt_value(route_id), f.categoryId, f.name, opt_value(f.description),
         format_date(f.expenseDate), f.amount, f.currency, now});
    // No matching order means the SELECT gave no row and nothing was inserted. An order of another
    // user looks the same as a missing one.
    if (rows.empty()) return std::nullopt;
    // Read again because the result needs the category's name, which the INSERT cannot return.
    return find_in(*s, user, rows[0].integer(0), false);
  }

  std::optional<std::vector<Expense>> for_order(UserId user, std::int64_t order_id) override {
    auto s = db_.session();
    // Tells a missing order, which answers nullopt, from an order without expenses, which answers
    // an empty list.
    if (s->query("SELECT 1 FROM service_orders WHERE user_id = $1 AND id = $2", {user, order_id}).empty())
      return std::nullopt;
    std::vector<Expense> out;
    for (const auto& r : s->query(std::string(kSelectExpense) +
                                      "WHERE e.user_id = $1 AND e.service_order_id = $2 ORDER BY e.expense_date, e.id",
                                  {user, order_id}))
      out.push_back(read_expense(r));
    return out;
  }

  std::optional<Expense> modify(UserId user, std::int64_t id,
                                const std::function<ExpenseFields(const Expense&)>& change, std::int64_t now) override {
    auto s = db_.session();
    {
      Transaction tx(*s, true);
      // The row stays locked from this read to the commit, so change() works on values no other
      // writer can alter. Of two edits at the same moment, the second waits and then sees the
      // first one's result.
      auto current = find_in(*s, user, id, true);
      // Leaving here rolls the transaction back before the connection is released, as the guard is
      // the inner of the two.
      if (!current) return std::nullopt;
      // Runs with the row locked and the connection in use, so it should be quick and not ask for
      // a session itself. If it throws, nothing has been written and the exception goes on to the
      // caller.
      const auto f = change(*current);
      s->execute(
          "UPDATE expenses SET category_id = $3, name = $4, description = $5, expense_date = $6, amount_cents = $7, "
          "currency = $8, updated_at = $9 WHERE user_id = $1 AND id = $2",
          {user, id, f.categoryId, f.name, opt_value(f.description), format_date(f.expenseDate), f.amount, f.currency,
           now});
      tx.commit();
    }
    // A fresh read, after the commit, brings the name of the new category along. It answers
    // nullopt if the expense was deleted in between.
    return find_in(*s, user, id, false);
  }

  bool remove(UserId user, std::int64_t id) override {
    auto s = db_.session();
    // Answers false for an id that is missing or belongs to another user.
    return s->execute("DELETE FROM expenses WHERE user_id = $1 AND id = $2", {user, id}) > 0;
  }

  std::optional<Expense> add_to_route(UserId user, std::int64_t route_id, std::optional<std::int64_t> order_id,
                                      const ExpenseFields& f, const std::function<void(const Route&)>& check,
                                      std::int64_t now) override {
    auto s = db_.session();
    // FOR SHARE is not SQLite syntax, and there the write transaction already keeps other writers
    // out.
    const bool pg = db_.dialect() == Dialect::postgres;
    std::int64_t id = 0;
    {
      // The route's row first, then the order's, as route writes take them: a route change,
      // finalisation or deletion, and the order's removal, come wholly before or after.
      Transaction tx(*s, true);
      // A shared lock lets several expenses be added to the route at once, while a change or
      // deletion of the route's row waits for the commit.
      const auto found =
          s->query(std::string("SELECT status FROM routes WHERE user_id = $1 AND id = $2") + (pg ? " FOR SHARE" : ""),
                   {user, route_id});
      if (found.empty()) return std::nullopt;
      // Only the id, user, status and the stops' order ids are filled in, so check() must not rely
      // on other fields of the route.
      Route route;
      route.id = route_id;
      route.userId = user;
      route.status = found[0].text(0);
      // Stays false both when no order was named and when the named one is missing or another
      // user's.
      bool order_there = false;
      if (order_id)
        order_there = !s->query(std::string("SELECT id FROM service_orders WHERE user_id = $1 AND id = $2") +
                                    (pg ? " FOR SHARE" : ""),
                                {user, *order_id})
                           .empty();
      for (const auto& r : s->query("SELECT service_order_id FROM route_stops WHERE route_id = $1", {route_id})) {
        RouteStop stop;
        stop.serviceOrderId = r.integer(0);
        // A stop of the named order is left out when that order was not found: with stops 7 and 8
        // and a missing order 8, check() sees only 7. Without an order_id the comparison is always
        // unequal, so every stop is kept.
        if (stop.serviceOrderId != order_id || order_there) route.stops.push_back(stop);
      }
      // Returns nothing, so it can refuse only by throwing; that rolls back and releases the locks
      // before anything is inserted.
      check(route);
      // VALUES takes its parameter types from the target columns, so the casts of add_to_order()
      // are not needed. $10 fills both timestamps.
      id = s->query(
                "INSERT INTO expenses (user_id, service_order_id, route_id, category_id, name, description, "
                "expense_date, amount_cents, currency, created_at, updated_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $10) RETURNING id",
                {user, opt_value(order_id), route_id, f.categoryId, f.name, opt_value(f.description),
                 format_date(f.expenseDate), f.amount, f.currency, now})
               .at(0)
               .integer(0);
      tx.commit();
    }
    return find_in(*s, user, id, false);
  }

  std::optional<std::vector<Expense>> for_route(UserId user, std::int64_t route_id) override {
    auto s = db_.session();
    // As in for_order(), nullopt means no such route for this user, an empty list a route without
    // expenses.
    if (s->query("SELECT 1 FROM routes WHERE user_id = $1 AND id = $2", {user, route_id}).empty()) return std::nullopt;
    std::vector<Expense> out;
    for (const auto& r : s->query(
             std::string(kSelectExpense) + "WHERE e.user_id = $1 AND e.route_id = $2 ORDER BY e.expense_date, e.id",
             {user, route_id}))
      out.push_back(read_expense(r));
    return out;
  }

 private:
  // The lock lasts until the transaction ends, so passing true makes sense only inside one, as in
  // modify(). "OF e" limits it to the expense; otherwise the joined category row would be locked
  // too and edits of other expenses in that category would wait.
  std::optional<Expense> find_in(SqlSession& s, UserId user, std::int64_t id, bool lock) {
    // Row locks serialise writers on PostgreSQL; SQLite's write transactions are exclusive anyway.
    const std::string lock_clause = lock && db_.dialect() == Dialect::postgres ? " FOR UPDATE OF e" : "";
    auto rows = s.query(std::string(kSelectExpense) + "WHERE e.user_id = $1 AND e.id = $2" + lock_clause, {user, id});
    if (rows.empty()) return std::nullopt;
    return read_expense(rows[0]);
  }

  SqlDatabase& db_;
};

}  // namespace

// The repository keeps a reference to db, which must outlive it.
std::unique_ptr<ExpenseRepository> make_sql_expenses(SqlDatabase& db) { return std::make_unique<SqlExpenses>(db); }

}  // namespace tarvo::store
