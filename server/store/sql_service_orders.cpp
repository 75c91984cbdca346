// Typologies and service orders over the SQL layer, for both databases.
#include <algorithm>
#include <map>

#include "store/sql_repositories.hpp"

namespace tarvo::store {
namespace {

// An empty optional becomes NULL, never 0, so that "no value" and "zero centavos" stay apart in
// the database and in read_opt_int().
SqlValue opt_int(const std::optional<std::int64_t>& v) { return v ? SqlValue{*v} : SqlValue{Null{}}; }
SqlValue opt_date(const std::optional<Date>& d) { return d ? SqlValue{format_date(*d)} : SqlValue{Null{}}; }
SqlValue flag(bool b) { return std::int64_t{b ? 1 : 0}; }
// A template because it serves both row types: Row in read_typology() and RowView in read_order().
template <class R>
std::optional<std::int64_t> read_opt_int(const R& r, std::size_t i) {
  return r.is_null(i) ? std::nullopt : std::optional<std::int64_t>(r.integer(i));
}
// NULL and text that does not parse as a date both read as no date.
std::optional<Date> read_date(const RowView& r, std::size_t i) {
  return r.is_null(i) ? std::nullopt : parse_date(r.text(i));
}

// Every write of a user's orders or typologies raises the user's list version in its transaction
// (store.hpp: ServiceOrderRepository::list_version).
void bump_list_version(SqlSession& s, UserId user) {
  s.execute("UPDATE users SET list_version = list_version + 1 WHERE id = $1", {user});
}

// Inside an order's write transaction: its typology is still there, and stays until the
// transaction ends. On PostgreSQL the shared row lock makes a typology's removal wait (or,
// removed first, this finds it gone); SQLite's write transactions are exclusive anyway.
void check_typology(SqlDatabase& db, SqlSession& s, UserId user, const ServiceOrder& o) {
  // An order without a typology is valid and has nothing to lock.
  if (!o.fields.typologyId) return;
  // Accepts the shared typologies, which have no user, and the user's own; another user's typology
  // counts as gone.
  const std::string sql = std::string("SELECT id FROM typologies WHERE id = $1 AND (user_id IS NULL OR user_id = $2)") +
                          (db.dialect() == Dialect::postgres ? " FOR KEY SHARE" : "");
  if (s.query(sql, {*o.fields.typologyId, user}).empty()) throw MissingReference("typology removed");
}

// Row locks serialise writers on PostgreSQL; SQLite's write transactions are exclusive anyway.
std::string lock_clause(SqlDatabase& db, const char* table) {
  // The table is named because the order query has LEFT JOINs: PostgreSQL refuses to lock the
  // nullable side of an outer join, and a bare FOR UPDATE would ask for just that. Here only the
  // order's own row is locked.
  return db.dialect() == Dialect::postgres ? std::string(" FOR UPDATE OF ") + table : "";
}

// ---- Typologies -----------------------------------------------------------------------------

constexpr const char* kTypologyColumns = "id, user_id, default_id, code, name, description, deadline_days, color_hex";

// The positions follow kTypologyColumns. save_own() returns the same columns from its INSERT and
// UPDATE, so a row just written is read by this function too.
TypologyRow read_typology(const Row& r) {
  TypologyRow t;
  t.id = r.integer(0);
  t.userId = read_opt_int(r, 1);
  t.defaultId = read_opt_int(r, 2);
  t.fields = {r.text(3), r.text(4), r.text(5), r.integer(6), r.text(7)};
  return t;
}

// Two kinds of rows share the table: defaults, whose user_id is NULL, and a user's own, which may
// name in default_id the default they stand for. Reads return both kinds, while save_own() and
// delete_own() match on user_id and so can only touch the user's own. Both writes take a row lock
// first, decide, write, raise the list version and commit.
class SqlTypologies final : public TypologyRepository {
 public:
  explicit SqlTypologies(SqlDatabase& db) : db_(db) {}

  std::vector<TypologyRow> rows_for_user(UserId user) override {
    auto s = db_.session();
    return read_rows(*s, user);
  }

  // Updates the row w.ownId, or inserts a new one when it is empty. The check gets the rows as
  // they stand before the write and can stop it only by throwing. No result means that the user
  // has no typology with that id.
  std::optional<TypologyRow> save_own(UserId user, const Write& w,
                                      const std::function<void(const std::vector<TypologyRow>&)>& check,
                                      std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // The user's row is the lock that makes the check and the write one step.
    if (db_.dialect() == Dialect::postgres) s->query("SELECT id FROM users WHERE id = $1 FOR UPDATE", {user});
    // Must come after the lock: read earlier, the rows could miss a typology that another request
    // of the same user is just adding, and both would pass the check.
    check(read_rows(*s, user));
    const auto& f = w.fields;
    Rows rows;
    if (w.ownId) {
      // The user_id condition keeps defaults out of reach, since NULL equals no user. default_id
      // is not among the columns set, so a typology's link to its default is fixed when it is
      // inserted.
      rows = s->query(std::string("UPDATE typologies SET code = $3, name = $4, description = $5, deadline_days = $6, "
                                  "color_hex = $7, updated_at = $8 WHERE id = $1 AND user_id = $2 RETURNING ") +
                          kTypologyColumns,
                      {*w.ownId, user, f.code, f.name, f.description, f.deadlineDays, f.colorHex, now});
    } else {
      rows =
          s->query(std::string("INSERT INTO typologies (user_id, default_id, code, name, description, deadline_days, "
                               "color_hex, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) "
                               "RETURNING ") +
                       kTypologyColumns,
                   {user, opt_int(w.defaultId), f.code, f.name, f.description, f.deadlineDays, f.colorHex, now});
    }
    // Only the UPDATE can end here, when no row matched; the INSERT returns its row or fails.
    if (rows.empty()) return std::nullopt;
    bump_list_version(*s, user);
    tx.commit();
    return read_typology(rows[0]);
  }

  // Three outcomes: found is false when the typology is not the user's own; found with ordersUsing
  // above 0 means that it is in use and was kept; found with 0 means that it was deleted. The
  // first two return without a commit, having written nothing.
  Removal delete_own(UserId user, std::int64_t id) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    Removal r;
    // Locked first, so that an order being written with it is counted once committed.
    r.found = !s->query(std::string("SELECT id FROM typologies WHERE id = $1 AND user_id = $2") +
                            (db_.dialect() == Dialect::postgres ? " FOR UPDATE" : ""),
                        {id, user})
                   .empty();
    if (!r.found) return r;
    // The count comes after the lock. Taken before it, an order could pass check_typology()
    // between the count and the DELETE and end up with a typology that is gone.
    r.ordersUsing = s->query("SELECT COUNT(*) FROM service_orders WHERE user_id = $1 AND typology_id = $2", {user, id})
                        .at(0)
                        .integer(0);
    if (r.ordersUsing > 0) return r;
    s->execute("DELETE FROM typologies WHERE id = $1 AND user_id = $2", {id, user});
    bump_list_version(*s, user);
    tx.commit();
    return r;
  }

  // A plain read without a lock, so the number may be out of date when it is used. delete_own()
  // does not rely on it and counts again under its own lock.
  std::int64_t orders_using(UserId user, std::int64_t typology_id) override {
    auto s = db_.session();
    return s->query("SELECT COUNT(*) FROM service_orders WHERE user_id = $1 AND typology_id = $2", {user, typology_id})
        .at(0)
        .integer(0);
  }

 private:
  // Static and given the session, so that save_own() can call it inside its transaction and see
  // the rows under its lock. A default is returned even when the user has an own version of it.
  static std::vector<TypologyRow> read_rows(SqlSession& s, UserId user) {
    auto rows = s.query(std::string("SELECT ") + kTypologyColumns +
                            " FROM typologies WHERE user_id IS NULL OR user_id = $1 ORDER BY id",
                        {user});
    std::vector<TypologyRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(read_typology(r));
    return out;
  }

  SqlDatabase& db_;
};

// ---- Service orders -------------------------------------------------------------------------

// The columns a write sets, in the order of order_params().
constexpr const char* kWritten[] = {"identifier_number",
                                    "number",
                                    "reference_month",
                                    "status",
                                    "typology_id",
                                    "customer",
                                    "customer_document",
                                    "customer_phone",
                                    "customer_email",
                                    "property",
                                    "has_address",
                                    "address_line1",
                                    "address_number",
                                    "address_line2",
                                    "neighborhood",
                                    "city",
                                    "state",
                                    "zip_code",
                                    "address_latitude",
                                    "address_longitude",
                                    "has_contact",
                                    "contact_name",
                                    "contact_phone",
                                    "contact_whatsapp",
                                    "contact_email",
                                    "contact_relationship",
                                    "contact_preferred_time",
                                    "contact_notes",
                                    "contact_is_main",
                                    "receive_date",
                                    "deadline",
                                    "delivery_date",
                                    "inspection_date",
                                    "finish_date",
                                    "inspection_time",
                                    "inspection_status",
                                    "deadline_paused_at",
                                    "paused_days",
                                    "deadline_day",
                                    "value_cents",
                                    "offset_value_cents",
                                    "total_value_cents",
                                    "observation",
                                    "description",
                                    "latitude",
                                    "longitude",
                                    "folder_path",
                                    "route_id",
                                    "is_invoiced",
                                    "source_type",
                                    "search_text",
                                    "updated_at"};
// The constructor numbers the placeholders from this count, 52 columns from $3 to $54.
constexpr std::size_t kWrittenCount = std::size(kWritten);

// Gives one value for each column of kWritten, in the same order. Nothing checks the match when
// compiling: a value added in the wrong place would put its neighbours into the wrong columns, so
// the two lists change together. deadline_day and search_text are derived here on each write, for
// the sorting and searching in list(); a deadline written by another path would leave deadline_day
// stale.
Params order_params(const ServiceOrder& o, std::int64_t now) {
  const auto& f = o.fields;
  // A missing address or contact is written as the values of an empty one. What marks it as
  // missing is the flag in has_address or has_contact, which read_order() looks at first.
  const auto a = f.customerAddress.value_or(ServiceOrderAddress{});
  const auto c = f.contact.value_or(ServiceOrderContact{});
  Params p{f.identifierNumber,
           f.number,
           f.referenceMonth,
           o.status,
           opt_int(f.typologyId),
           f.customer,
           f.customerDocument,
           f.customerPhone,
           f.customerEmail,
           f.property,
           flag(f.customerAddress.has_value()),
           a.addressLine1,
           a.number,
           a.addressLine2,
           a.neighborhood,
           a.city,
           a.state,
           a.zipCode,
           a.latitude,
           a.longitude,
           flag(f.contact.has_value()),
           c.name,
           c.phone,
           c.whatsapp,
           c.email,
           c.relationship,
           c.preferredTime,
           c.notes,
           flag(c.isMainContact),
           opt_date(f.receiveDate),
           opt_date(f.deadline),
           opt_date(f.deliveryDate),
           opt_date(f.inspectionDate),
           opt_date(f.finishDate),
           f.inspectionTime,
           f.inspectionStatus,
           opt_int(o.deadlinePausedAt),
           o.pausedDays,
           opt_int(f.deadline),
           opt_int(f.value),
           opt_int(f.offsetValue),
           opt_int(f.totalValue),
           f.observation,
           f.description,
           f.latitude,
           f.longitude,
           o.folderPath,
           opt_int(o.routeId),
           flag(o.isInvoiced),
           o.sourceType,
           search_text(o),
           now};
  return p;
}

// read_order() walks these columns in order, so both change together. The second join finds the
// user's own version of a default typology. It counts on at most one version per user and default,
// as a second would return the order twice.
constexpr const char* kSelectOrder =
    "SELECT o.id, o.user_id, o.identifier_number, o.number, o.reference_month, o.status, o.typology_id, "
    "o.customer, o.customer_document, o.customer_phone, o.customer_email, o.property, "
    "o.has_address, o.address_line1, o.address_number, o.address_line2, o.neighborhood, o.city, o.state, "
    "o.zip_code, o.address_latitude, o.address_longitude, "
    "o.has_contact, o.contact_name, o.contact_phone, o.contact_whatsapp, o.contact_email, o.contact_relationship, "
    "o.contact_preferred_time, o.contact_notes, o.contact_is_main, "
    "o.receive_date, o.deadline, o.delivery_date, o.inspection_date, o.finish_date, o.inspection_time, "
    "o.inspection_status, o.deadline_paused_at, o.paused_days, o.value_cents, o.offset_value_cents, "
    "o.total_value_cents, o.observation, o.description, o.latitude, o.longitude, o.folder_path, o.route_id, "
    "o.is_invoiced, o.source_type, o.created_at, o.updated_at, "
    "t.id, t.user_id, t.code, t.name, t.color_hex, ut.id, ut.code, ut.name, ut.color_hex "
    "FROM service_orders o "
    "LEFT JOIN typologies t ON t.id = o.typology_id "
    "LEFT JOIN typologies ut ON ut.user_id = o.user_id AND ut.default_id = o.typology_id ";

// Reads a row into `o`, overwriting every member, so that one record serves a whole list
// and its strings keep their buffers from row to row.
void read_order(const RowView& r, ServiceOrder& o) {
  // The cursor over the columns of kSelectOrder. Each helper reads one column and moves on, so the
  // order of the statements below is the order of the columns, and a branch that reads nothing
  // must still step over its columns.
  std::size_t i = 0;
  auto text = [&](std::string& out) { out.assign(r.text(i++)); };
  auto integer = [&] { return r.integer(i++); };
  auto opt = [&] { return read_opt_int(r, i++); };
  auto date = [&] { return read_date(r, i++); };
  auto& f = o.fields;
  o.id = integer();
  o.userId = integer();
  text(f.identifierNumber);
  text(f.number);
  text(f.referenceMonth);
  text(o.status);
  f.typologyId = opt();
  text(f.customer);
  text(f.customerDocument);
  text(f.customerPhone);
  text(f.customerEmail);
  text(f.property);
  if (integer() != 0) {
    // An address left from the previous row is reused along with its strings; it is built anew
    // only where that row had none.
    auto& a = f.customerAddress ? *f.customerAddress : f.customerAddress.emplace();
    for (auto* s : {&a.addressLine1, &a.number, &a.addressLine2, &a.neighborhood, &a.city, &a.state, &a.zipCode,
                    &a.latitude, &a.longitude})
      text(*s);
  } else {
    f.customerAddress.reset();
    // Steps over the nine address columns: has_address is column 12, so i goes from 13 to 22,
    // which is has_contact.
    i += 9;
  }
  if (integer() != 0) {
    auto& c = f.contact ? *f.contact : f.contact.emplace();
    for (auto* s : {&c.name, &c.phone, &c.whatsapp, &c.email, &c.relationship, &c.preferredTime, &c.notes}) text(*s);
    c.isMainContact = integer() != 0;
  } else {
    f.contact.reset();
    // Seven texts and the main-contact flag: from 23 to 31, which is receive_date.
    i += 8;
  }
  f.receiveDate = date();
  f.deadline = date();
  f.deliveryDate = date();
  f.inspectionDate = date();
  f.finishDate = date();
  text(f.inspectionTime);
  text(f.inspectionStatus);
  o.deadlinePausedAt = opt();
  o.pausedDays = integer();
  f.value = opt();
  f.offsetValue = opt();
  f.totalValue = opt();
  text(f.observation);
  text(f.description);
  text(f.latitude);
  text(f.longitude);
  text(o.folderPath);
  o.routeId = opt();
  o.isInvoiced = integer() != 0;
  text(o.sourceType);
  o.createdAt = integer();
  o.updatedAt = integer();
  // The typology, and the user's own record of it: the typology itself when it is the
  // user's own, else the user's version of the default.
  auto embedded = [&](std::optional<EmbeddedTypology>& t) {
    auto& e = t ? *t : t.emplace();
    e.id = integer();
    text(e.code);
    text(e.name);
    text(e.colorHex);
  };
  // Cleared first because the record is reused: neither branch below need set it, and the previous
  // order's typology would otherwise show up on this one.
  o.userTypology.reset();
  // The joined id is NULL when the order has no typology or the join finds none.
  if (!r.is_null(i)) {
    // Looks one column ahead, at the typology's user_id: NULL marks a shared default, any other
    // value the user's own.
    const bool own = !r.is_null(i + 1);
    o.typology.emplace();
    o.typology->id = integer();
    ++i;  // user_id
    text(o.typology->code);
    text(o.typology->name);
    text(o.typology->colorHex);
    if (own) o.userTypology = o.typology;
  } else {
    o.typology.reset();
    // The five columns of the first join, so that i stands on the user's version in either case.
    i += 5;
  }
  // For an order with a default typology that the user has adapted. The four columns are the last
  // ones, so nothing needs to step over them when they are NULL.
  if (!r.is_null(i)) embedded(o.userTypology);
}

// "%" and "_" in a search term are plain characters.
std::string like_pattern(const std::string& term) {
  // The term is wrapped to match anywhere in the text: 5%_a becomes %5\%\_a%. The backslash is
  // escaped as well, being the escape character that list() names in its ESCAPE clause.
  std::string out = "%";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

// Each write runs in one transaction: lock or check what it depends on, write the whole record
// through order_params(), raise the list version, commit. create(), create_many() and modify()
// then read the order again through kSelectOrder, because the typology's name and colour come from
// the joins and not from the order's row. The helpers insert() and find_in() take the caller's
// session and so become part of its transaction.
class SqlServiceOrders final : public ServiceOrderRepository {
 public:
  explicit SqlServiceOrders(SqlDatabase& db) : db_(db) {
    std::string cols, marks, sets;
    for (std::size_t k = 0; k < kWrittenCount; ++k) {
      // $1 and $2 belong to the statement itself, user and created_at for the INSERT, user and id
      // for the UPDATE, so column k gets $(k + 3): identifier_number is $3 in both.
      const auto n = std::to_string(k + 3);
      cols.append(", ").append(kWritten[k]);
      marks.append(", $").append(n);
      sets.append(k ? ", " : "").append(kWritten[k]).append(" = $").append(n);
    }
    // A taken identifier gives no row instead of an error. On PostgreSQL an error would abort the
    // transaction, and neither the retry in insert() nor the rest of a batch could go on.
    insert_sql_ = "INSERT INTO service_orders (user_id, created_at" + cols + ") VALUES ($1, $2" + marks +
                  ") ON CONFLICT (user_id, identifier_number) DO NOTHING RETURNING id";
    update_sql_ = "UPDATE service_orders SET " + sets + " WHERE user_id = $1 AND id = $2";
  }

  // Builds one query from the filters that are set, all joined by AND, and hands over the orders
  // one at a time in the order of their effective deadline. The session stays open while the
  // callback runs.
  void list(UserId user, const ServiceOrderFilter& filter, const std::function<void(ServiceOrder&)>& each) override {
    std::string sql = std::string(kSelectOrder) + "WHERE o.user_id = $1";
    Params params{user};
    // Adds a value and returns its marker: the user is $1, so the first call gives "$2". Filter
    // values enter the statement only this way, never as text, and a marker that is kept can be
    // used more than once.
    auto next = [&](SqlValue v) {
      params.push_back(std::move(v));
      std::string mark = "$";
      mark += std::to_string(params.size());
      return mark;
    };
    if (!filter.statuses.empty()) {
      sql += " AND o.status IN (";
      for (std::size_t k = 0; k < filter.statuses.size(); ++k) sql += (k ? ", " : "") + next(filter.statuses[k]);
      sql += ")";
    }
    // byTypology with an empty typologyId asks for the orders that have no typology; without
    // byTypology the typology does not matter.
    if (filter.byTypology)
      sql += filter.typologyId ? " AND o.typology_id = " + next(*filter.typologyId) : " AND o.typology_id IS NULL";
    if (!filter.referenceMonth.empty()) sql += " AND o.reference_month = " + next(filter.referenceMonth);
    if (filter.finishedIn) {
      // From the first day of the month up to, but not including, the first day of the next, so
      // the month's length does not matter. Orders without a finish date match neither condition.
      sql += " AND o.finish_date >= " + next(first_day(*filter.finishedIn));
      sql += " AND o.finish_date < " + next(first_day(*filter.finishedIn + 1));
    }
    // Every term must occur in search_text, in any order and at any place.
    for (const auto& term : filter.searchTerms)
      sql += " AND o.search_text LIKE " + next(like_pattern(term)) + " ESCAPE '\\'";
    // Both ends are inclusive, and either may be missing. An order without a receive date drops
    // out as soon as one is set.
    if (filter.receivedFrom) sql += " AND o.receive_date >= " + next(format_date(*filter.receivedFrom));
    if (filter.receivedTo) sql += " AND o.receive_date <= " + next(format_date(*filter.receivedTo));
    // The effective deadline in day numbers: the running pause counts the days from the
    // pause's calendar day to today's.
    const auto today = next(filter.today);
    // The pause is stored in seconds: shifted by the offset to local time and divided by 86400, it
    // gives the local day number, comparable with filter.today.
    const auto paused_day = "(o.deadline_paused_at + " + next(std::int64_t{filter.utcOffsetMinutes} * 60) + ") / 86400";
    // With deadline_day 20005, 2 paused_days and a pause running since day 19997, an order sorts
    // on day 20000 as 20005 + 2 + 3 = 20010. A pause that began today or later adds 0 and never
    // takes days away. The first key puts orders without a deadline last on both databases, which
    // by default place NULL at opposite ends; the id makes the order of equal deadlines stable.
    sql +=
        " ORDER BY o.deadline_day IS NULL, o.deadline_day + o.paused_days + CASE WHEN o.deadline_paused_at IS NULL "
        "OR " +
        paused_day + " >= " + today + " THEN 0 ELSE " + today + " - " + paused_day + " END, o.id";
    auto s = db_.session();
    ServiceOrder o;
    s->query_each(sql, params, [&](const RowView& r) {
      read_order(r, o);
      // The callback gets the same object for each row, so it must copy or move out what it wants
      // to keep. Moving is fine, as the next read_order() sets every member again.
      each(o);
    });
  }

  std::optional<ServiceOrder> find(UserId user, std::int64_t id) override {
    auto s = db_.session();
    return find_in(*s, user, id, false);
  }

  ServiceOrder create(UserId user, const ServiceOrder& order, int manual_year, std::int64_t now) override {
    auto s = db_.session();
    // A copy, because insert() writes the generated identifier into the order it is given.
    ServiceOrder o = order;
    std::int64_t id = 0;
    {
      Transaction tx(*s, true);
      check_typology(db_, *s, user, o);
      id = insert(*s, user, o, manual_year, now);
      // Only for an identifier that the caller gave; a generated one is retried inside insert().
      // The exception leaves the transaction uncommitted.
      if (id == 0) throw UniqueViolation("identifier taken");
      bump_list_version(*s, user);
      tx.commit();
    }
    return find_in(*s, user, id, false).value();
  }

  // Result k belongs to orders[k]: either the stored order or the reason it was left out. One
  // order left out does not hold back the others, but an error in the database stops the whole
  // batch.
  std::vector<Created> create_many(UserId user, const std::vector<NewOrder>& orders, std::int64_t now) override {
    std::vector<Created> out(orders.size());
    if (orders.empty()) return out;
    auto s = db_.session();
    // Also remembers the typologies that are gone, so a batch of 500 orders with one typology asks
    // once and not 500 times.
    std::map<std::int64_t, bool> typology_there;  // each typology checked (and locked) once
    std::vector<std::int64_t> ids(orders.size(), 0);
    {
      Transaction tx(*s, true);
      // Taken identifiers come back as no row (ON CONFLICT DO NOTHING) and a gone typology is
      // found before its insert, so no statement fails and one transaction carries the batch.
      for (std::size_t k = 0; k < orders.size(); ++k) {
        ServiceOrder o = orders[k].order;
        if (const auto t = o.fields.typologyId) {
          auto it = typology_there.find(*t);
          if (it == typology_there.end()) {
            bool there = true;
            try {
              check_typology(db_, *s, user, o);
            } catch (const MissingReference&) {
              // The exception comes from an empty result, not from a failed statement, so the
              // transaction can still be used.
              there = false;
            }
            it = typology_there.emplace(*t, there).first;
          }
          if (!it->second) {
            out[k].leftOut = LeftOut::typologyGone;
            continue;
          }
        }
        ids[k] = insert(*s, user, o, orders[k].manualYear, now);
        if (ids[k] == 0) out[k].leftOut = LeftOut::identifierTaken;
      }
      bump_list_version(*s, user);
      tx.commit();
    }
    // The records as stored (with their typologies), in one read for the batch.
    std::int64_t low = 0, high = 0;
    // An id of 0 marks an order that was left out. With ids 0, 41 and 43, low is 41 and high is
    // 43.
    for (auto id : ids)
      if (id) {
        low = low ? std::min(low, id) : id;
        high = std::max(high, id);
      }
    // Everything was left out, so there is nothing to read back.
    if (high == 0) return out;
    std::map<std::int64_t, std::size_t> at;
    for (std::size_t k = 0; k < ids.size(); ++k)
      if (ids[k]) at[ids[k]] = k;
    // The range can hold orders that are not from this batch, such as one the same user created
    // meanwhile; the lookup in the map passes over them.
    s->query_each(std::string(kSelectOrder) + "WHERE o.user_id = $1 AND o.id BETWEEN $2 AND $3", {user, low, high},
                  [&](const RowView& r) {
                    const auto id = r.integer(0);
                    if (auto it = at.find(id); it != at.end()) read_order(r, out[it->second].order);
                  });
    return out;
  }

  // Reads the order under a lock, lets the callback edit it and writes all its columns back. The
  // lock is what makes this sound: without it, two changes at once would each write their full
  // copy and the later one would undo the earlier.
  std::optional<ServiceOrder> modify(UserId user, std::int64_t id, const std::function<bool(ServiceOrder&)>& change,
                                     std::int64_t now) override {
    auto s = db_.session();
    {
      Transaction tx(*s, true);
      auto current = find_in(*s, user, id, true);
      if (!current) return std::nullopt;
      // When the callback returns false, nothing is written and the list version stays, so lists
      // kept by callers remain valid; the stored order is returned all the same.
      if (change(*current)) {
        // Checked after the callback, which may have chosen another typology.
        check_typology(db_, *s, user, *current);
        Params p{user, id};
        for (auto& v : order_params(*current, now)) p.push_back(std::move(v));
        s->execute(update_sql_, p);
        bump_list_version(*s, user);
      }
      tx.commit();
    }
    return find_in(*s, user, id, false);
  }

  bool remove(UserId user, std::int64_t id) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // No row deleted means no such order for this user; the version is then left as it was.
    if (s->execute("DELETE FROM service_orders WHERE user_id = $1 AND id = $2", {user, id}) == 0) return false;
    bump_list_version(*s, user);
    tx.commit();
    return true;
  }

  // A kept list is current as long as this number is the same as when the list was read, so it has
  // to be read no later than the list. A user without a row gives 0.
  std::int64_t list_version(UserId user) override {
    auto s = db_.session();
    const auto rows = s->query("SELECT list_version FROM users WHERE id = $1", {user});
    return rows.empty() ? 0 : rows[0].integer(0);
  }

 private:
  // Inside a write transaction: the new order's id, or 0 when its identifier is taken. An empty
  // identifier gets the user's next manual one of `manual_year`, skipping taken numbers (an
  // identifier written by hand or imported).
  std::int64_t insert(SqlSession& s, UserId user, ServiceOrder& o, int manual_year, std::int64_t now) {
    // Decided once, before the loop fills the identifier in; tested later, a generated identifier
    // would look like one given by the caller.
    const bool generate = o.fields.identifierNumber.empty();
    for (int attempt = 0;; ++attempt) {
      if (generate) {
        // A bound on the retries, so that a long run of taken numbers ends in an error and not in
        // an endless transaction.
        if (attempt >= 10000) throw DatabaseError("no free manual identifier");
        // The first order of a year inserts 1, later ones add 1 and get the new number back. The
        // statement also locks the user's row for that year, so two orders created at once cannot
        // draw the same number. With last_number 4 and the identifiers for 5 and 6 taken by hand,
        // the loop draws 5, 6 and then 7.
        const auto n = s.query(
                            "INSERT INTO service_order_sequences (user_id, year, last_number) VALUES ($1, $2, 1) "
                            "ON CONFLICT (user_id, year) DO UPDATE SET "
                            "last_number = service_order_sequences.last_number + 1 RETURNING last_number",
                            {user, std::int64_t{manual_year}})
                           .at(0)
                           .integer(0);
        // Set before order_params() reads the order, so that the new identifier is what gets
        // inserted. It also changes the caller's object.
        o.fields.identifierNumber = manual_identifier(manual_year, n);
      }
      // Built anew for each attempt, since the identifier differs each time.
      Params p{user, now};
      for (auto& v : order_params(o, now)) p.push_back(std::move(v));
      auto rows = s.query(insert_sql_, p);
      if (!rows.empty()) return rows[0].integer(0);
      // A given identifier is not replaced by another one: the caller hears that it is taken.
      if (!generate) return 0;
    }
  }

  // The id and user match at most one order, and without a match the callback does not run and the
  // result stays empty. A lock needs the caller's transaction around it.
  std::optional<ServiceOrder> find_in(SqlSession& s, UserId user, std::int64_t id, bool lock) {
    std::optional<ServiceOrder> found;
    s.query_each(std::string(kSelectOrder) + "WHERE o.user_id = $1 AND o.id = $2" + (lock ? lock_clause(db_, "o") : ""),
                 {user, id}, [&](const RowView& r) { read_order(r, found.emplace()); });
    return found;
  }

  SqlDatabase& db_;
  // Built once in the constructor, as the columns never change; SqlServiceOrders does not alter
  // them afterwards.
  std::string insert_sql_, update_sql_;
};

}  // namespace

// Both repositories hold db by reference and open a session per call, so db must outlive them.
std::unique_ptr<TypologyRepository> make_sql_typologies(SqlDatabase& db) { return std::make_unique<SqlTypologies>(db); }
std::unique_ptr<ServiceOrderRepository> make_sql_service_orders(SqlDatabase& db) {
  return std::make_unique<SqlServiceOrders>(db);
}

}  // namespace tarvo::store
