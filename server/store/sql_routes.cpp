// Routes and their stops over the SQL layer, for both databases.
#include <map>
#include <nlohmann/json.hpp>

#include "domain/places.hpp"
#include "store/sql_repositories.hpp"

namespace tarvo::store {
namespace {

// read_route() reads these columns by position, 0 for id up to 26 for travel_model, so a new
// column goes at the end or every later index there moves with it.
constexpr const char* kSelectRoute =
    "SELECT id, user_id, status, route_date, start_time, end_time, visit_duration_minutes, vehicle_plate, "
    "route_description, use_user_address, optimized_order, has_start_address, start_street, start_number, "
    "start_neighborhood, start_city, start_state, start_zip_code, start_latitude, start_longitude, "
    "estimated_meters, route_geometry, google_maps_url, version, created_at, updated_at, travel_model FROM routes ";

// The FROM is left out on purpose: find_in() adds only the table, while list_stops() first appends
// the order's columns. The seven columns here stay at 0 to 6 in both, which is what lets
// read_stop() serve the two queries.
constexpr const char* kSelectStop =
    "SELECT st.id, st.route_id, st.service_order_id, st.sequence, st.confirmed, st.planned_visit_date, "
    "st.planned_visit_time ";

// Routes that still hold their orders: not finished, not cancelled.
constexpr const char* kActiveRoute = "r.status NOT IN ('Concluída', 'Executada', 'Cancelada')";

// Booleans are bound as integers 1 and 0, and the readers test them with "!= 0".
SqlValue flag(bool b) { return std::int64_t{b ? 1 : 0}; }
// A present but empty text is stored as an empty string, not as NULL, so read_route() can tell
// "given, but empty" from "not given".
SqlValue opt_text(const std::optional<std::string>& v) { return v ? SqlValue{*v} : SqlValue{Null{}}; }

// Writes the points as a JSON array of pairs, for example [[1.5,2.5],[3.0,4.0]]; no points give
// "[]". The library writes a number that is not finite as null, and read_geometry() then drops
// that point.
std::string geometry_text(const std::vector<std::array<double, 2>>& g) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : g) out.push_back({p[0], p[1]});
  return out.dump();
}

std::vector<std::array<double, 2>> read_geometry(const std::string& text) {
  std::vector<std::array<double, 2>> out;
  // With exceptions switched off, text that is not JSON gives a discarded value, which is no
  // array, so a bad or empty column reads as a route without geometry and does not fail the whole
  // list.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return out;
  // Malformed points are skipped one by one: "[[1,2],[3]]" gives the single point (1, 2).
  for (const auto& p : j)
    if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
      out.push_back({p[0].get<double>(), p[1].get<double>()});
  return out;
}

Route read_route(const Row& r) {
  Route out;
  out.id = r.integer(0);
  out.userId = r.integer(1);
  out.status = r.text(2);
  auto& f = out.fields;
  // A date that does not parse becomes 0 rather than an error, so one bad row cannot stop the
  // user's list from loading.
  f.routeDate = parse_date(r.text(3)).value_or(0);
  f.startTime = r.text(4);
  f.endTime = r.text(5);
  f.visitDurationMinutes = static_cast<int>(r.integer(6));
  if (!r.is_null(7)) f.vehiclePlate = r.text(7);
  if (!r.is_null(8)) f.routeDescription = r.text(8);
  f.useUserAddress = r.integer(9) != 0;
  f.optimizedOrder = r.integer(10) != 0;
  // The flag decides, not the texts: route_values() fills the address columns even for a route
  // without a start address.
  if (r.integer(11) != 0)
    f.startAddress =
        RouteAddress{r.text(12), r.text(13), r.text(14), r.text(15), r.text(16), r.text(17), r.text(18), r.text(19)};
  // Stored in whole metres, held in kilometres: 12346 reads as 12.346. NULL leaves the estimate
  // unset, which is not the same as 0 km.
  if (!r.is_null(20)) out.plan.estimatedKm = static_cast<double>(r.integer(20)) / 1000.0;
  out.plan.geometry = read_geometry(r.text(21));
  out.plan.googleMapsUrl = r.text(22);
  out.version = r.integer(23);
  out.createdAt = r.integer(24);
  out.updatedAt = r.integer(25);
  const auto model = r.text(26);
  // The counterpart of model_text(). Any text it does not list, the empty one included, reads as
  // unknown.
  out.plan.travelModel = model == "engine"          ? TravelModel::engine
                         : model == "straight_line" ? TravelModel::straightLine
                         : model == "fallback"      ? TravelModel::fallback
                                                    : TravelModel::unknown;
  return out;
}

// A new TravelModel needs its text both here and in read_route(); with only one of them it would
// come back as unknown after a save.
std::string model_text(TravelModel m) {
  switch (m) {
    case TravelModel::engine: return "engine";
    case TravelModel::straightLine: return "straight_line";
    case TravelModel::fallback: return "fallback";
    case TravelModel::unknown: break;
  }
  return "";
}

RouteStop read_stop(const Row& r) {
  RouteStop s;
  s.id = r.integer(0);
  // Column 1, the route's id, is passed over because RouteStop is read in the context of its
  // route; list_stops() takes it separately.
  s.serviceOrderId = r.integer(2);
  s.sequence = static_cast<int>(r.integer(3));
  s.confirmed = r.integer(4) != 0;
  // NULL and a date that does not parse both leave the stop without a planned date.
  if (!r.is_null(5)) s.plannedVisitDate = parse_date(r.text(5));
  s.plannedVisitTime = r.text(6);
  return s;
}

// Every route write raises the user's list version, as order writes do: the kept answers of the
// route list (which shows the orders' data too) and of the order list (routeId) then go stale.
void bump_list_version(SqlSession& s, UserId user) {
  s.execute("UPDATE users SET list_version = list_version + 1 WHERE id = $1", {user});
}

// The 22 values that create() and write() share, in the order of their column lists. Each caller
// puts its own keys in front and the time at the end, so the first value is $2 in the INSERT and
// $4 in the UPDATE. A value added here shifts the numbers in both statements.
Params route_values(const Route& route) {
  const auto& f = route.fields;
  const RouteAddress a = f.startAddress.value_or(RouteAddress{});
  // The estimate is rounded to the nearest metre: 12.3456 km gives 12345.6 + 0.5, cut to 12346.
  return {route.status,
          format_date(f.routeDate),
          f.startTime,
          f.endTime,
          std::int64_t{f.visitDurationMinutes},
          opt_text(f.vehiclePlate),
          opt_text(f.routeDescription),
          flag(f.useUserAddress),
          flag(f.optimizedOrder),
          flag(f.startAddress.has_value()),
          a.addressLine1,
          a.number,
          a.neighborhood,
          a.city,
          a.state,
          a.zipCode,
          a.latitude,
          a.longitude,
          route.plan.estimatedKm ? SqlValue{static_cast<std::int64_t>(*route.plan.estimatedKm * 1000.0 + 0.5)}
                                 : SqlValue{Null{}},
          geometry_text(route.plan.geometry),
          route.plan.googleMapsUrl,
          model_text(route.plan.travelModel)};
}

// Reads go through find_in() or the two list queries; create(), save(), change() and remove() each
// do their work in one transaction that also raises the list version. A stop lives in two places,
// its route_stops row and the order's route_id, and join(), write() and remove() keep the two in
// step. Any path that returns or throws before commit() leaves its changes uncommitted.
class SqlRoutes final : public RouteRepository {
 public:
  explicit SqlRoutes(SqlDatabase& db) : db_(db) {}

  // The routes come without their stops, so that a long list costs one query; list_stops() gives
  // the stops of all of them in a second one.
  std::vector<Route> list(UserId user) override {
    auto s = db_.session();
    std::vector<Route> out;
    for (const auto& r : s->query(
             std::string(kSelectRoute) + "WHERE user_id = $1 ORDER BY route_date DESC, start_time, id DESC", {user}))
      out.push_back(read_route(r));
    return out;
  }

  std::vector<RouteStopSummary> list_stops(UserId user) override {
    auto s = db_.session();
    std::vector<RouteStopSummary> out;
    // Sorted by route and then by sequence, so the stops of one route are adjacent and in visiting
    // order. The routes themselves are not in the order of list(), so the two results are matched
    // by routeId.
    const auto rows = s->query(std::string(kSelectStop) +
                                   ", o.identifier_number, o.number, o.customer, o.status, o.latitude, o.longitude, "
                                   "o.address_latitude, o.address_longitude, o.reference_month, o.search_text, "
                                   "o.typology_id FROM route_stops st JOIN routes r ON r.id = st.route_id "
                                   "JOIN service_orders o ON o.id = st.service_order_id "
                                   "WHERE r.user_id = $1 ORDER BY st.route_id, st.sequence, st.id",
                               {user});
    out.reserve(rows.size());
    for (const auto& r : rows) {
      RouteStopSummary x;
      x.routeId = r.integer(1);
      x.stop = read_stop(r);
      x.identifierNumber = r.text(7);
      x.number = r.text(8);
      x.customer = r.text(9);
      x.status = r.text(10);
      // order_place() chooses from the order's own position and that of its address. When it gives
      // none, the summary keeps its initial latitude and longitude.
      if (const auto place = order_place(r.text(11), r.text(12), r.text(13), r.text(14))) {
        x.latitude = place->latitude;
        x.longitude = place->longitude;
      }
      x.referenceMonth = r.text(15);
      x.searchText = r.text(16);
      if (!r.is_null(17)) x.typologyId = r.integer(17);
      out.push_back(std::move(x));
    }
    return out;
  }

  std::optional<Route> find(UserId user, std::int64_t id) override {
    auto s = db_.session();
    return find_in(*s, user, id);
  }

  Route create(UserId user, const Route& route, std::int64_t now) override {
    auto s = db_.session();
    // Declared outside the block because the route is read again once the transaction is over.
    std::int64_t id = 0;
    {
      Transaction tx(*s, true);
      auto values = route_values(route);
      // The user becomes $1, the shared values $2 to $23 and the time $24, which fills both
      // created_at and updated_at. The version starts at 0.
      values.insert(values.begin(), SqlValue{user});
      values.push_back(now);
      auto rows = s->query(
          "INSERT INTO routes (user_id, status, route_date, start_time, end_time, visit_duration_minutes, "
          "vehicle_plate, route_description, use_user_address, optimized_order, has_start_address, start_street, "
          "start_number, start_neighborhood, start_city, start_state, start_zip_code, start_latitude, "
          "start_longitude, estimated_meters, route_geometry, google_maps_url, travel_model, version, created_at, "
          "updated_at) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, "
          "$22, $23, 0, $24, $24) RETURNING id",
          values);
      id = rows.at(0).integer(0);
      // Needs the new route's id, so it follows the INSERT. A StopGone or StopConflict from any
      // stop gives up the whole route, not just that stop.
      for (const auto& stop : route.stops) join(*s, user, id, stop);
      bump_list_version(*s, user);
      tx.commit();
    }
    // Read back rather than copied from the argument, since the ids of the stops and the rounded
    // estimate exist only in the database.
    return *find_in(*s, user, id);
  }

  bool save(UserId user, const Route& route, std::int64_t now) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    // Here route.version is the one the caller last read, so a write made by someone else in
    // between gives false and changes nothing.
    if (!write(*s, user, route, now)) return false;
    tx.commit();
    return true;
  }

  std::optional<Route> change(UserId user, std::int64_t id, const std::function<void(Route&)>& change,
                              std::int64_t now) override {
    auto s = db_.session();
    {
      Transaction tx(*s, true);
      auto route = find_in(*s, user, id, true);
      if (!route) return std::nullopt;
      // The callback edits the route in place and can refuse by throwing, as nothing has been
      // written yet. It must leave id and version alone, because write() finds the row by them.
      change(*route);
      // The row was read under a lock in this same transaction, so a version mismatch is an error
      // here and not the ordinary "someone was first" of save().
      if (!write(*s, user, *route, now)) throw DatabaseError("route changed under its row lock");
      tx.commit();
    }
    return find_in(*s, user, id, false);
  }

  bool remove(UserId user, std::int64_t id, const std::function<void(const Route&, std::int64_t)>& check) override {
    auto s = db_.session();
    Transaction tx(*s, true);
    auto route = find_in(*s, user, id, true);
    if (!route) return false;
    // Expense writes hold the route's row too, so this count stays true until the commit.
    const auto expenses =
        s->query("SELECT COUNT(*) FROM expenses WHERE user_id = $1 AND route_id = $2", {user, id}).at(0).integer(0);
    // Runs before the first write, with the route and its expense count; throwing is its way to
    // forbid the removal.
    check(*route, expenses);
    s->execute("UPDATE service_orders SET route_id = NULL WHERE user_id = $1 AND route_id = $2", {user, id});
    // No user in this condition: find_in() has already shown that the route is the user's.
    s->execute("DELETE FROM route_stops WHERE route_id = $1", {id});
    s->execute("DELETE FROM routes WHERE user_id = $1 AND id = $2", {user, id});
    bump_list_version(*s, user);
    tx.commit();
    return true;
  }

 private:
  // Empty for SQLite, which has no FOR UPDATE.
  std::string lock_clause() const { return db_.dialect() == Dialect::postgres ? " FOR UPDATE" : ""; }

  static SqlValue opt_date(const std::optional<Date>& d) { return d ? SqlValue{format_date(*d)} : SqlValue{Null{}}; }

  // Writes the route if it is still at route.version, inside the caller's transaction; false
  // when another write came first.
  bool write(SqlSession& s, UserId user, const Route& route, std::int64_t now) {
    auto values = route_values(route);
    // The keys take $1 to $3, the shared values $4 to $25 and the time $26.
    values.insert(values.begin(), {SqlValue{user}, SqlValue{route.id}, SqlValue{route.version}});
    values.push_back(now);
    const auto changed = s.execute(
        "UPDATE routes SET status = $4, route_date = $5, start_time = $6, end_time = $7, "
        "visit_duration_minutes = $8, vehicle_plate = $9, route_description = $10, use_user_address = $11, "
        "optimized_order = $12, has_start_address = $13, start_street = $14, start_number = $15, "
        "start_neighborhood = $16, start_city = $17, start_state = $18, start_zip_code = $19, "
        "start_latitude = $20, start_longitude = $21, estimated_meters = $22, route_geometry = $23, "
        "google_maps_url = $24, travel_model = $25, version = version + 1, updated_at = $26 "
        "WHERE user_id = $1 AND id = $2 AND version = $3",
        values);
    // Checked before the stops are touched, so a stale route cannot rearrange them.
    if (changed == 0) return false;

    // What is left in the map after the loop is what the route no longer has. With orders 10 and
    // 11 stored and 11 and 12 given, 11 is updated and keeps its stop id, 12 joins, and 10 is
    // deleted.
    std::map<std::int64_t, std::int64_t> stored;  // order id → stop id
    for (const auto& r : s.query("SELECT service_order_id, id FROM route_stops WHERE route_id = $1", {route.id}))
      stored[r.integer(0)] = r.integer(1);
    for (const auto& stop : route.stops) {
      auto it = stored.find(stop.serviceOrderId);
      if (it == stored.end()) {
        join(s, user, route.id, stop);
        continue;
      }
      s.execute(
          "UPDATE route_stops SET sequence = $2, confirmed = $3, planned_visit_date = $4, planned_visit_time = $5 "
          "WHERE id = $1",
          {it->second, std::int64_t{stop.sequence}, flag(stop.confirmed), opt_date(stop.plannedVisitDate),
           stop.plannedVisitTime});
      stored.erase(it);
    }
    for (const auto& [order, stop_id] : stored) {
      s.execute("DELETE FROM route_stops WHERE id = $1", {stop_id});
      // The route_id condition matters once this route is finished: another route may have taken
      // the order since, and that newer link must stay.
      s.execute("UPDATE service_orders SET route_id = NULL WHERE user_id = $1 AND id = $2 AND route_id = $3",
                {user, order, route.id});
    }
    bump_list_version(s, user);
    return true;
  }

  // Puts the order on the route, unless another active route holds it or it was removed. The
  // order's row is locked first, so two routes taking it at once are served one after the
  // other, and a removal of the order either comes before (StopGone) or waits.
  void join(SqlSession& s, UserId user, std::int64_t route_id, const RouteStop& stop) {
    if (s.query("SELECT id FROM service_orders WHERE user_id = $1 AND id = $2" + lock_clause(),
                {user, stop.serviceOrderId})
            .empty())
      throw StopGone(stop.serviceOrderId);
    // The route itself is excluded, and finished or cancelled routes do not count, so an order can
    // be planned again after its visit. If several hold it, the one with the lowest id is
    // reported.
    const auto held =
        s.query(std::string("SELECT r.id, o.identifier_number FROM route_stops st JOIN routes r ON r.id = st.route_id "
                            "JOIN service_orders o ON o.id = st.service_order_id "
                            "WHERE r.user_id = $1 AND st.service_order_id = $2 AND r.id <> $3 AND ") +
                    kActiveRoute + " ORDER BY r.id LIMIT 1",
                {user, stop.serviceOrderId, route_id});
    if (!held.empty()) throw StopConflict(stop.serviceOrderId, held[0].text(1), held[0].integer(0));
    s.execute(
        "INSERT INTO route_stops (route_id, service_order_id, sequence, confirmed, planned_visit_date, "
        "planned_visit_time) VALUES ($1, $2, $3, $4, $5, $6)",
        {route_id, stop.serviceOrderId, std::int64_t{stop.sequence}, flag(stop.confirmed),
         opt_date(stop.plannedVisitDate), stop.plannedVisitTime});
    // Overwrites a link to an earlier route that no longer holds the order.
    s.execute("UPDATE service_orders SET route_id = $3 WHERE user_id = $1 AND id = $2",
              {user, stop.serviceOrderId, route_id});
  }

  // With lock set, the route's row stays locked until the caller's transaction ends, so it only
  // makes sense inside one. The stops are not locked themselves.
  std::optional<Route> find_in(SqlSession& s, UserId user, std::int64_t id, bool lock = false) {
    auto rows =
        s.query(std::string(kSelectRoute) + "WHERE user_id = $1 AND id = $2" + (lock ? lock_clause() : ""), {user, id});
    if (rows.empty()) return std::nullopt;
    auto route = read_route(rows[0]);
    for (const auto& r : s.query(
             std::string(kSelectStop) + "FROM route_stops st WHERE st.route_id = $1 ORDER BY st.sequence, st.id", {id}))
      route.stops.push_back(read_stop(r));
    return route;
  }

  SqlDatabase& db_;
};

}  // namespace

// The repository keeps a reference to db, which must outlive it.
std::unique_ptr<RouteRepository> make_sql_routes(SqlDatabase& db) { return std::make_unique<SqlRoutes>(db); }

}  // namespace tarvo::store
