#pragma once
// The storage interface: one repository per family of records, all scoped by user id.
// Later families (expenses, routes) add their own repository.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/dashboard.hpp"
#include "domain/expenses.hpp"
#include "domain/invoicing.hpp"
#include "domain/records.hpp"
#include "domain/routes.hpp"
#include "domain/service_orders.hpp"
#include "domain/typologies.hpp"
#include "store/sql.hpp"

namespace tarvo::store {

struct Credentials {
  User user;
  std::string passwordHash;
};

struct RefreshTokenRow {
  UserId userId = 0;
  std::int64_t expiresAt = 0;
  bool revoked = false;
};

class AccountRepository {
 public:
  virtual ~AccountRepository() = default;
  // Creates the user with its settings and profile records; nullopt when the e-mail is taken.
  virtual std::optional<User> create_user(const std::string& email, const std::string& password_hash,
                                          const AccountData& data, std::int64_t now) = 0;
  virtual std::optional<User> find_user(UserId id) = 0;
  virtual std::optional<Credentials> find_credentials(const std::string& email) = 0;

  // Starts a session: its first refresh token, the first of a new family. Answers the account's
  // session generation, read with the write: the access token handed out with it carries it.
  virtual std::int64_t add_refresh_token(UserId user, const std::string& token_hash, std::int64_t now,
                                         std::int64_t expires_at) = 0;
  // Exchanges a live token for `next_hash` of the same family, in one transaction. A token
  // already exchanged ends its whole family (`reused`).
  struct Rotation {
    std::optional<UserId> user;   // set when exchanged
    std::int64_t generation = 0;  // the account's session generation, when exchanged
    bool reused = false;
  };
  virtual Rotation rotate_refresh_token(const std::string& token_hash, const std::string& next_hash, std::int64_t now,
                                        std::int64_t next_expires_at) = 0;
  // Ends the token's family.
  virtual void revoke_refresh_token(const std::string& token_hash, std::int64_t now) = 0;
  // Ends every session of the user: refresh tokens revoked, and the session generation raised,
  // so that every access token handed out before is refused by the calls that check it.
  virtual void end_sessions(UserId user, std::int64_t now) = 0;
  // The generation an access token must carry to be good; nullopt: no such user.
  virtual std::optional<std::int64_t> session_generation(UserId user) = 0;

  // Where sign-in of an account stands for one client address.
  struct SignInState {
    std::int64_t addressLockedUntil = 0;  // this address is locked out of the account until then
    int addressFailures = 0;              // this address's failures in a row
    std::int64_t accountWaitUntil = 0;    // addresses never seen before wait until then
    int accountFailures = 0;              // failures in a row from any address
    bool knownAddress = false;            // the account signed in from this address before
  };
  virtual SignInState sign_in_state(UserId user, const std::string& address) = 0;
  // A failed sign-in from `address`: one more failure in a row for the pair and for the account,
  // with the waits the caller worked out from the counts (given the counts before this one).
  virtual void add_failed_login(UserId user, const std::string& address, std::int64_t address_locked_until,
                                std::int64_t account_wait_until) = 0;
  // A success from `address`: the failures end, and the address is known to the account.
  virtual void signed_in_from(UserId user, const std::string& address, std::int64_t now) = 0;

  // Replaces any pending reset of the user. False when code_hash is already pending for
  // another reset (the caller draws another code).
  virtual bool add_password_reset(UserId user, const std::string& code_hash, const std::string& token_hash,
                                  std::int64_t now, std::int64_t expires_at) = 0;
  // True when token_hash names a pending, unexpired reset.
  virtual bool reset_token_pending(const std::string& token_hash, std::int64_t now) = 0;
  // Consumes the pending reset named by its code hash (by_code) or its token hash, sets the
  // password and ends every session of the user (as end_sessions), all at once. nullopt when none
  // matched. When only_user is given, a reset of another user does not match.
  virtual std::optional<UserId> complete_password_reset(bool by_code, const std::string& hash,
                                                        std::optional<UserId> only_user,
                                                        const std::string& new_password_hash, std::int64_t now) = 0;
};

// Attempt counters in fixed windows that open with a key's first attempt, shared by every
// server on the database.
class AttemptRepository {
 public:
  virtual ~AttemptRepository() = default;
  // Attempts of `key` in its current window and the window's start (0, 0 when none).
  virtual std::pair<int, std::int64_t> attempts(const std::string& key, std::int64_t now, std::int64_t window) = 0;
  // Counts one attempt; answers the count in the window.
  virtual int hit(const std::string& key, std::int64_t now, std::int64_t window) = 0;
  virtual void clear(const std::string& key) = 0;
};

class SettingsRepository {
 public:
  virtual ~SettingsRepository() = default;
  // Each record is created with its defaults on first read. nullopt: no such user.
  virtual std::optional<Settings> get_settings(UserId user, std::int64_t now) = 0;
  virtual std::optional<Settings> put_settings(UserId user, const Settings& s, std::int64_t now) = 0;
  virtual std::optional<Profile> get_profile(UserId user, std::int64_t now) = 0;
  virtual std::optional<Profile> put_profile(UserId user, const ProfileUpdate& p, std::int64_t now) = 0;
};

// Values the server itself keeps in the database (the generated token secret).
class ServerStateRepository {
 public:
  virtual ~ServerStateRepository() = default;
  // Stores value under name unless one is there already; answers the stored value.
  virtual std::string get_or_put(const std::string& name, const std::string& value) = 0;
};

class TypologyRepository {
 public:
  virtual ~TypologyRepository() = default;
  // The defaults and the user's own rows (typologies and versions of defaults).
  virtual std::vector<TypologyRow> rows_for_user(UserId user) = 0;

  // Stores one of the user's own rows, inside a transaction that holds off the user's other
  // typology writes: `check` sees the user's rows as they are then and may throw to refuse.
  // With ownId, that row of the user is updated (nullopt when the user has none by that id);
  // without it a row is added, as the user's version of defaultId when given.
  struct Write {
    std::optional<std::int64_t> ownId;
    std::optional<std::int64_t> defaultId;
    TypologyFields fields;
  };
  virtual std::optional<TypologyRow> save_own(UserId user, const Write& w,
                                              const std::function<void(const std::vector<TypologyRow>&)>& check,
                                              std::int64_t now) = 0;
  // Removes one of the user's own rows unless orders of the user name it, in one transaction
  // that holds off the user's order writes, so no order can take the row meanwhile.
  struct Removal {
    bool found = false;            // the user has a row by that id
    std::int64_t ordersUsing = 0;  // when not 0, nothing was removed
  };
  virtual Removal delete_own(UserId user, std::int64_t id) = 0;
  // How many of the user's orders name this typology.
  virtual std::int64_t orders_using(UserId user, std::int64_t typology_id) = 0;
};

struct ServiceOrderFilter {
  std::vector<std::string> statuses;  // any of them; empty: all
  bool byTypology = false;
  std::optional<std::int64_t> typologyId;  // with byTypology: nullopt selects orders without one
  std::string referenceMonth;
  // With a month: the orders whose finish date falls in it, from its first day to the next
  // month's (the invoicing report's rule, answered by the same index).
  std::optional<std::int64_t> finishedIn;
  std::vector<std::string> searchTerms;  // folded; each must occur in the order's search text
  std::optional<Date> receivedFrom, receivedTo;
  // Lists come most urgent first: by effective deadline on `today` (the deadline pushed by
  // the ended pauses and the running one, counted in days at utcOffsetMinutes from UTC, as
  // effective_deadline() counts them), orders without a deadline last, then by id.
  Date today = 0;
  int utcOffsetMinutes = 0;
};

class ServiceOrderRepository {
 public:
  virtual ~ServiceOrderRepository() = default;
  // Hands each matching order to `each`, most urgent first. The order is valid only during
  // the call; `each` may take its contents.
  virtual void list(UserId user, const ServiceOrderFilter& filter, const std::function<void(ServiceOrder&)>& each) = 0;
  virtual std::optional<ServiceOrder> find(UserId user, std::int64_t id) = 0;
  // Adds the order. An empty identifierNumber is replaced by the user's next manual
  // identifier of manual_year. Throws UniqueViolation when the identifier is taken, and
  // MissingReference when its typology is not there (create and modify alike).
  virtual ServiceOrder create(UserId user, const ServiceOrder& order, int manual_year, std::int64_t now) = 0;
  // Adds many orders in one transaction (an import). An order whose identifier is taken or whose
  // typology is gone is left out and named in the answer; the others are added. Answers, in the
  // same order, each created record or why it was left out.
  struct NewOrder {
    ServiceOrder order;
    int manualYear = 0;
  };
  enum class LeftOut { none, identifierTaken, typologyGone };
  struct Created {
    LeftOut leftOut = LeftOut::none;
    ServiceOrder order;  // when added; the identifier as written (a generated one filled in)
  };
  virtual std::vector<Created> create_many(UserId user, const std::vector<NewOrder>& orders, std::int64_t now) = 0;
  // Reads the order, lets `change` alter it and writes it back, in one transaction that
  // holds off other writers of the order. `change` answers false to write nothing, or
  // throws to refuse. nullopt: the user has no such order. UniqueViolation as for create.
  virtual std::optional<ServiceOrder> modify(UserId user, std::int64_t id,
                                             const std::function<bool(ServiceOrder&)>& change, std::int64_t now) = 0;
  virtual bool remove(UserId user, std::int64_t id) = 0;
  // A number that changes with every write of the user's orders or typologies (each write raises
  // it in its own transaction), so an answer built from them stays valid while it stays. Read it
  // before reading what it guards. Any new write of those tables must raise it too.
  virtual std::int64_t list_version(UserId user) = 0;
};

class ExpenseRepository {
 public:
  virtual ~ExpenseRepository() = default;
  // The category list kept by the server, in its fixed order.
  virtual std::vector<ExpenseCategory> categories() = 0;
  // Adds an expense to one of the user's orders; with route_id, recorded on that route for
  // the order. nullopt: the user has no such order.
  virtual std::optional<Expense> add_to_order(UserId user, std::int64_t order_id, const ExpenseFields& fields,
                                              std::optional<std::int64_t> route_id, std::int64_t now) = 0;
  // The expenses of one of the user's orders, those recorded on a route included, by date and
  // then as added. nullopt: the user has no such order.
  virtual std::optional<std::vector<Expense>> for_order(UserId user, std::int64_t order_id) = 0;
  // Reads the user's expense, lets `change` give its new fields (it may throw to refuse) and
  // writes them, in one transaction that holds off other writers. nullopt: no such expense.
  virtual std::optional<Expense> modify(UserId user, std::int64_t id,
                                        const std::function<ExpenseFields(const Expense&)>& change,
                                        std::int64_t now) = 0;
  virtual bool remove(UserId user, std::int64_t id) = 0;
  // An expense recorded on one of the user's routes, for none of its orders or (order_id) for
  // one of them, in one transaction that holds off changes of the route and of that order:
  // `check` sees the route's status and stops as they are then and may throw to refuse (an
  // order removed meanwhile is no longer among the stops). nullopt: the user has no such route.
  virtual std::optional<Expense> add_to_route(UserId user, std::int64_t route_id, std::optional<std::int64_t> order_id,
                                              const ExpenseFields& fields,
                                              const std::function<void(const Route&)>& check, std::int64_t now) = 0;
  // Every expense recorded on the route, by date and then as added. nullopt: no such route.
  virtual std::optional<std::vector<Expense>> for_route(UserId user, std::int64_t route_id) = 0;
};

// An order that another active route holds: refused by RouteRepository writes.
struct StopConflict : std::runtime_error {
  StopConflict(std::int64_t order, std::string identifier, std::int64_t route)
      : std::runtime_error("order on another route"),
        orderId(order),
        identifierNumber(std::move(identifier)),
        routeId(route) {}
  std::int64_t orderId;
  std::string identifierNumber;
  std::int64_t routeId;
};

// An order removed while a route write was taking it: refused by RouteRepository writes.
struct StopGone : std::runtime_error {
  explicit StopGone(std::int64_t order) : std::runtime_error("order removed"), orderId(order) {}
  std::int64_t orderId;
};

// What a route listing shows of each stop's order.
struct RouteStopSummary {
  std::int64_t routeId = 0;
  RouteStop stop;
  std::string identifierNumber, number, customer, status, latitude, longitude, referenceMonth, searchText;
  std::optional<std::int64_t> typologyId;
};

class RouteRepository {
 public:
  virtual ~RouteRepository() = default;
  // The user's routes, newest day first, each with its stops (by sequence).
  virtual std::vector<Route> list(UserId user) = 0;
  // The stops of all the user's routes with their orders' data, by route and sequence.
  virtual std::vector<RouteStopSummary> list_stops(UserId user) = 0;
  virtual std::optional<Route> find(UserId user, std::int64_t id) = 0;
  // Adds the route with its stops; each order joins it (its routeId is set). Throws
  // StopConflict when another active route of the user holds one of the orders.
  virtual Route create(UserId user, const Route& route, std::int64_t now) = 0;
  // Writes the route as given (fields, status, plan, stops) if it is still at route.version;
  // orders that left it have their routeId cleared, orders that joined it set. False when
  // another write came first (read again and redo). StopConflict as for create; StopGone
  // when an order that joins it was removed meanwhile.
  virtual bool save(UserId user, const Route& route, std::int64_t now) = 0;
  // Reads the route, lets `change` alter it (it may throw to refuse) and writes it back, in one
  // transaction that holds the route's row: nothing comes between the check and the write.
  // For changes that need no new plan. nullopt: the user has no such route.
  virtual std::optional<Route> change(UserId user, std::int64_t id, const std::function<void(Route&)>& change,
                                      std::int64_t now) = 0;
  // Removes the route, its orders leaving it, in one transaction that holds the route's row:
  // `check` sees the route and the number of expenses recorded on it as they are then, and may
  // throw to refuse. False when the user has no such route.
  virtual bool remove(UserId user, std::int64_t id,
                      const std::function<void(const Route&, std::int64_t expenses)>& check) = 0;
};

// The dashboard's aggregates, worked out in SQL over the user's orders and expenses, and the
// user's quick notes. Which date puts a figure in a month: docs/dashboard.md.
class DashboardRepository {
 public:
  virtual ~DashboardRepository() = default;
  struct MonthFigures {
    std::int64_t totalOS = 0, completedOS = 0;
    Cents totalValue = 0, pendingValue = 0, totalExpenses = 0;
  };
  virtual MonthFigures month_figures(UserId user, MonthIndex month) = 0;
  // Per month from `first` to `last` (both included), in month order, every month present.
  struct MonthSeries {
    MonthIndex month = 0;
    std::int64_t orders = 0;
    Cents invoicing = 0, expenses = 0;
  };
  virtual std::vector<MonthSeries> series(UserId user, MonthIndex first, MonthIndex last) = 0;
  // The ids of the user's open orders whose deadline, pushed by the days of the pauses that
  // ended, falls on or before `until`: every order that can be near or past its effective
  // deadline is among them.
  virtual std::vector<std::int64_t> deadline_candidates(UserId user, Date until) = 0;

  // Newest first.
  virtual std::vector<DashboardNote> notes(UserId user) = 0;
  virtual DashboardNote add_note(UserId user, const DashboardNote& note, std::int64_t now) = 0;
  virtual bool remove_note(UserId user, std::int64_t id) = 0;
};

// The invoicing figures of a month and the invoiced mark of an order. Which orders and
// expenses a month holds: docs/invoicing.md.
class InvoicingRepository {
 public:
  virtual ~InvoicingRepository() = default;
  // One snapshot: the orders completed in the month and, with include_expenses, the expenses
  // dated in it (those of orders and of routes alike).
  virtual InvoicingFigures month_figures(UserId user, MonthIndex month, bool include_expenses) = 0;
  struct Mark {
    bool isInvoiced = false;
    std::optional<std::int64_t> invoicedAt;  // Unix seconds of the marking
  };
  // Sets or clears the mark of one of the user's orders, in one transaction that holds off
  // other writers of the order: `check` sees the order's status and current mark and may throw
  // to refuse. Setting an order already marked keeps its first moment. nullopt: no such order.
  virtual std::optional<Mark> set_invoiced(UserId user, std::int64_t id, bool invoiced,
                                           const std::function<void(std::string_view status, bool current)>& check,
                                           std::int64_t now) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  virtual AccountRepository& accounts() = 0;
  virtual AttemptRepository& attempts() = 0;
  virtual SettingsRepository& settings() = 0;
  virtual ServerStateRepository& server_state() = 0;
  virtual TypologyRepository& typologies() = 0;
  virtual ServiceOrderRepository& service_orders() = 0;
  virtual ExpenseRepository& expenses() = 0;
  virtual DashboardRepository& dashboard() = 0;
  virtual RouteRepository& routes() = 0;
  virtual InvoicingRepository& invoicing() = 0;
  virtual SqlDatabase& database() = 0;
};

// "sqlite:PATH" or "postgresql://…" (also "postgres://…"). Applies pending migrations, calling
// `before_migrating` first when there are some for a database that has data.
std::unique_ptr<Store> open_store(const std::string& url, std::size_t pool_size,
                                  const std::function<void(int from, int to)>& before_migrating = {});

// The schema version the migrations bring a database to.
int latest_schema_version();

}  // namespace tarvo::store
