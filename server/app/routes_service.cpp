/*
 * Carries out the actions on a user's routes: listing, creating, editing stops, confirming,
 * finalizing and expenses. Changes that affect the plan hold the user's ordering turn, work on a
 * copy of the route, have replan order and time its stops, and save only if nobody changed the
 * route meanwhile. Changes of status alone, and expenses, are checked and written in a single
 * store operation. Writes go through guarded_write, which repeats those the database gave up and
 * turns store conflicts into refusals for the client. Route answers are built by view, which joins
 * stops with their orders.
 */
#include "app/routes_service.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "domain/errors.hpp"
#include "domain/places.hpp"
#include "domain/routing/plan.hpp"
#include "domain/search.hpp"

namespace tarvo {
namespace {

Refusal route_not_found() { return not_found("Rota não encontrada"); }
Refusal stop_not_found() { return not_found("Esta OS não está na rota"); }

// Empty when the order has no place or its coordinates do not parse; the planner then gets the
// stop without a position.
std::optional<routing::LatLng> order_position(const ServiceOrder& o) {
  const auto place = order_place(o.fields);
  return place ? routing::parse_position(place->latitude, place->longitude) : std::nullopt;
}

// A separator is written only between two parts that are present: "Rua A", "10", "Centro",
// "Recife", "PE" gives "Rua A, 10 - Centro, Recife - PE". With neither street nor city the result
// is empty, since a number or district alone locates nothing.
std::string address_text(const ServiceOrder& o) {
  if (!o.fields.customerAddress) return "";
  const auto& a = *o.fields.customerAddress;
  std::string out;
  auto add = [&](const std::string& part, const char* sep) {
    if (part.empty()) return;
    if (!out.empty()) out += sep;
    out += part;
  };
  add(a.addressLine1, ", ");
  add(a.number, ", ");
  add(a.neighborhood, " - ");
  add(a.city, ", ");
  add(a.state, " - ");
  add(a.zipCode, ", ");
  return a.addressLine1.empty() && a.city.empty() ? "" : out;
}

// "07:30" gives 7 * 60 + 30 = 450. Text shorter than five characters gives 480, a start at 08:00.
// Longer text must have digits in both places, as std::stoi throws otherwise.
int minutes_of(const std::string& hhmm) {
  return hhmm.size() >= 5 ? std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3, 2)) : 8 * 60;
}

}  // namespace

RoutesService::RoutesService(store::Store& store, ServiceOrdersService& orders, Clock clock, RoutesOptions options)
    : store_(store), orders_(orders), clock_(std::move(clock)), options_(std::move(options)), pool_(options_.ordering) {
  // With no URL engine_ stays null, and replan then uses straight-line distances.
  if (!options_.routingUrl.empty()) engine_ = make_osrm_source(options_.routingUrl, options_.routingTimeout);
}

// `write` may run several times, so it must not consume what it captured or leave effects outside
// the transaction. Exceptions other than the three store conflicts, such as refusals thrown by
// checks inside the write, pass through at once.
template <class F>
auto RoutesService::guarded_write(F&& write) -> decltype(write()) {
  // The database may give up a transaction that met another (PostgreSQL's serialization
  // failures and deadlocks): nothing of it was kept, so it is run again before anyone is told.
  for (int attempt = 0;; ++attempt) {
    try {
      return write();
    } catch (const store::WriteConflict&) {
      // attempt counts from 0, so there are kWriteAttempts runs in all, with no pause after the
      // last.
      if (attempt + 1 >= kWriteAttempts)
        throw tarvo::conflict("busy", "A rota foi alterada ao mesmo tempo por outra ação. Tente novamente.");
      pause_before_retry(attempt);
    } catch (const store::StopConflict& c) {
      throw tarvo::conflict("order_on_route",
                            "A OS " + c.identifierNumber + " já está na rota #" + std::to_string(c.routeId) +
                                ", ainda ativa. Remova-a daquela rota antes de incluí-la em outra.",
                            {{"serviceOrderIds", "OS já está em outra rota ativa"}});
    } catch (const store::StopGone& g) {
      throw tarvo::conflict("order_removed",
                            "A OS " + std::to_string(g.orderId) +
                                " foi excluída enquanto a rota era salva. Atualize a página e tente novamente.",
                            {{"serviceOrderIds", "OS excluída"}});
    }
  }
}

void RoutesService::pause_before_retry(int attempt) {
  // Spread the writers that met, so that they do not meet again at once: a few milliseconds,
  // growing, with a share drawn at random.
  thread_local std::minstd_rand rng(std::random_device{}());
  // The ceiling doubles with each attempt and stops at 64: attempt 0 gives 2 and a sleep of 1 to 2
  // ms, attempt 2 gives 8 and 1 to 8 ms, attempt 5 and later 1 to 64 ms. The limit on the shift
  // also keeps it from overflowing.
  const int cap = 2 << std::min(attempt, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(1 + static_cast<int>(rng() % static_cast<unsigned>(cap))));
}

// Checks the filters before it reads anything, then loads the user's routes and stops and filters
// them in memory. A route must pass all the filters given; an empty filter lets everything
// through.
std::vector<RouteListItem> RoutesService::list(UserId user, const ServiceOrderQuery& q) {
  for (const auto& s : q.statuses)
    if (!is_route_status(s)) throw invalid("Status de rota inválido: " + s, {{"status", "Status de rota inválido"}});
  auto day = [](const std::string& text, const char* field) -> std::optional<Date> {
    if (text.empty()) return std::nullopt;
    // The order list's rule for its date filters.
    const auto d = parse_client_date(text);
    if (d.problem == ClientDate::Problem::out_of_range)
      throw invalid(std::string("Filtro de data em ") + field + kYearRangeProblem, {{field, "Data inválida"}});
    if (!d.date)
      throw invalid(std::string("Filtro de data inválido em ") + field + ": use o formato AAAA-MM-DD",
                    {{field, "Data inválida"}});
    return d.date;
  };
  const auto from = day(q.dateFrom, "dateFrom"), to = day(q.dateTo, "dateTo");
  const auto terms = search_terms(q.search);
  std::optional<std::int64_t> typology;
  if (q.typologyId && !q.typologyId->empty()) {
    const auto& t = *q.typologyId;
    // 18 digits always fit a 64-bit integer, so std::stoll below cannot overflow, and a sign or
    // space is refused.
    if (t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
      throw invalid("Tipologia inválida", {{"typologyId", "Tipologia inválida"}});
    typology = std::stoll(t);
  }

  std::map<std::int64_t, std::vector<store::RouteStopSummary>> stops;
  // One read brings the stops of all the routes, grouped here by route, instead of one read per
  // route.
  for (auto& s : store_.routes().list_stops(user)) stops[s.routeId].push_back(std::move(s));
  std::vector<RouteListItem> out;
  for (auto& route : store_.routes().list(user)) {
    const auto& f = route.fields;
    if (!q.statuses.empty() && std::find(q.statuses.begin(), q.statuses.end(), route.status) == q.statuses.end())
      continue;
    // Both ends are inclusive: a route dated exactly dateFrom or dateTo stays.
    if ((from && f.routeDate < *from) || (to && f.routeDate > *to)) continue;
    // A route without stops gets an empty list from operator[], so it fails the stop filters but
    // can still match a search.
    auto mine = std::move(stops[route.id]);
    auto any_stop = [&](const std::function<bool(const store::RouteStopSummary&)>& p) {
      return std::any_of(mine.begin(), mine.end(), p);
    };
    // Typology and month are asked separately, so two different stops of the route may satisfy
    // them.
    if (typology && !any_stop([&](const auto& s) { return s.typologyId == typology; })) continue;
    if (!q.referenceMonth.empty() && !any_stop([&](const auto& s) { return s.referenceMonth == q.referenceMonth; }))
      continue;
    if (!terms.empty()) {
      // The description, plate, start and stops form one text, and each term must occur somewhere
      // in it: one term may match the plate and another a customer's stop.
      std::string text = fold_for_search(f.routeDescription.value_or("") + " " + f.vehiclePlate.value_or(""));
      if (f.startAddress) text += " " + fold_for_search(f.startAddress->addressLine1 + " " + f.startAddress->city);
      for (const auto& s : mine) text += " " + s.searchText;
      if (!std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return text.find(t) != std::string::npos; }))
        continue;
    }
    // f refers into route, so it must not be used after this move.
    out.push_back({std::move(route), std::move(mine)});
  }
  return out;
}

// Keeps two lists in step: v.orders[i] is the order of v.route.stops[i]. Both skip a stop whose
// order is gone, and the numbers in `sequence` are left as they were, so they may have a gap.
RouteView RoutesService::view(UserId user, Route route) {
  RouteView v;
  v.orders.reserve(route.stops.size());
  // An order removed after the route was written or read takes its stop with it: the stop is
  // left out here, so a route that was made is never answered as "OS não encontrada".
  std::vector<RouteStop> kept;
  kept.reserve(route.stops.size());
  for (auto& s : route.stops) {
    auto order = orders_.find(user, s.serviceOrderId);
    if (!order) continue;
    v.orders.push_back(std::move(*order));
    kept.push_back(std::move(s));
  }
  route.stops = std::move(kept);
  v.route = std::move(route);
  return v;
}

RouteView RoutesService::get(UserId user, std::int64_t id) {
  auto route = store_.routes().find(user, id);
  if (!route) throw route_not_found();
  return view(user, std::move(*route));
}

// Answers the orders in the sequence of `ids` and throws at the first one that is unknown or may
// not go on a route, so callers can also use it purely as a check.
std::vector<ServiceOrder> RoutesService::orders_for(UserId user, const std::vector<std::int64_t>& ids) {
  std::vector<ServiceOrder> out;
  for (auto id : ids) {
    auto o = store_.service_orders().find(user, id);
    // Another user's order reads as unknown: its existence is not told.
    if (!o) throw invalid("OS " + std::to_string(id) + " não encontrada", {{"serviceOrderIds", "OS não encontrada"}});
    check_order_routable(*o);
    out.push_back(std::move(*o));
  }
  return out;
}

void RoutesService::fill_user_address(UserId user, RouteFields& f) {
  // The profile's address, unless the client sent the start address it chose.
  if (f.useUserAddress && !f.startAddress) {
    auto profile = store_.settings().get_profile(user, clock_());
    // A profile with neither street nor city counts as having no address, and the start stays
    // unset.
    if (profile && !(profile->address.addressLine1.empty() && profile->address.city.empty())) {
      const auto& a = profile->address;
      f.startAddress = RouteAddress{a.addressLine1, a.number, a.neighborhood, a.city, a.state, a.zipCode, "", ""};
    }
  }
  // A start without coordinates (the profile's, or a typed one) is located, so the day is a
  // round trip from it and the first arrival counts the drive.
  if (!geocoder_ || !f.startAddress || (!f.startAddress->latitude.empty() && !f.startAddress->longitude.empty()))
    return;
  auto& a = *f.startAddress;
  const auto found = geocoder_->locate({a.addressLine1, a.number, a.neighborhood, a.city, a.state, a.zipCode});
  // A failed lookup is no error: the start keeps its text without coordinates and the route is
  // still planned.
  if (found.kind != GeoAnswer::Kind::found) return;
  char lat[32], lng[32];
  // Six decimals are about 0.1 m of latitude: -23.5505199 becomes "-23.550520".
  std::snprintf(lat, sizeof lat, "%.6f", found.place.latitude);
  std::snprintf(lng, sizeof lng, "%.6f", found.place.longitude);
  a.latitude = lat;
  a.longitude = lng;
}

// Works out order, dates, times, distance and drawn path for the stops in `route`, changing only
// this copy; saving is left to the caller. With `optimize` false the stops are timed in the order
// they stand. The routing engine may be slow, so this is not called inside a database write.
void RoutesService::replan(UserId user, Route& route, bool optimize) {
  routing::DayInput in;
  in.optimize = optimize;
  in.day = route.fields.routeDate;
  in.startMinutes = minutes_of(route.fields.startTime);
  in.visitMinutes = route.fields.visitDurationMinutes;
  if (route.fields.startAddress)
    in.start = routing::parse_position(route.fields.startAddress->latitude, route.fields.startAddress->longitude);
  for (const auto& s : route.stops) {
    auto o = store_.service_orders().find(user, s.serviceOrderId);
    // A missing order still adds an empty place: the plan refers to stops by index, so in.stops
    // must line up with route.stops.
    routing::StopPlace place;
    if (o) {
      place.position = order_position(*o);
      place.addressText = address_text(*o);
    }
    in.stops.push_back(std::move(place));
  }

  const auto points = routing::travel_points(in);
  std::optional<routing::TravelMatrix> travel;
  // With fewer than two points there is nothing to travel between, so the engine is not asked.
  if (engine_ && points.size() >= 2) travel = engine_->matrix(points);
  const bool from_engine = travel.has_value();
  if (!travel) travel = routing::straight_line_matrix(points);
  // Told to the user: times and distances of the straight-line model are estimates, and when an
  // engine is set up but failed, the route is worth planning again later.
  route.plan.travelModel = from_engine
                               ? TravelModel::engine
                               : (engine_ && points.size() >= 2 ? TravelModel::fallback : TravelModel::straightLine);

  // Ordering long routes is the costliest work the server does: it runs in the ordering pool,
  // one at a time per user.
  routing::DayPlan plan;
  // The captured locals are safe by reference because run returns only after the job has ended.
  // The caller already holds the user's turn on this thread, so no second one is taken.
  pool_.run(user, [&] { plan = routing::plan_day(in, *travel); });

  std::vector<RouteStop> ordered;
  for (const auto& p : plan.stops) {
    // Copying the old stop keeps its other values, such as `confirmed`; only its place in the day
    // is overwritten.
    RouteStop s = route.stops[p.input];
    s.sequence = p.sequence;
    s.plannedVisitDate = p.date;
    s.plannedVisitTime = p.time;
    ordered.push_back(std::move(s));
  }
  route.stops = std::move(ordered);
  // When no stop has a position the distance is unknown and stays empty, rather than reading as 0
  // km. Otherwise 12345 m becomes 12.345 km.
  const bool placed =
      std::any_of(in.stops.begin(), in.stops.end(), [](const auto& s) { return s.position.has_value(); });
  route.plan.estimatedKm = placed ? std::optional<double>(plan.meters / 1000.0) : std::nullopt;
  route.plan.geometry.clear();
  std::optional<std::vector<std::array<double, 2>>> road;
  // Only when the engine answered this request: a failed engine costs one timeout, not two.
  if (from_engine && plan.waypoints.size() >= 2) road = engine_->path(plan.waypoints);
  if (road) {
    route.plan.geometry = std::move(*road);
  } else if (plan.waypoints.size() >= 2) {
    // Longitude goes first in each pair, unlike the usual spoken order. Without a road path the
    // line simply joins the waypoints.
    for (const auto& p : plan.waypoints) route.plan.geometry.push_back({p.lng, p.lat});
  }
  route.plan.googleMapsUrl = routing::maps_url(options_.mapsBaseUrl, in, plan);
}

RouteView RoutesService::create(UserId user, const RouteInput& input) {
  auto fields = validate_route(input);
  // The user's ordering turn before any read: requests waiting for it hold no connection.
  const auto turn = pool_.take_turn(user);
  if (!input.serviceOrderIds)
    throw invalid("Selecione pelo menos uma OS para a rota", {{"serviceOrderIds", "Selecione pelo menos uma OS"}});
  check_stop_list(*input.serviceOrderIds);
  // Called for its checks alone; the orders it answers are not needed here.
  orders_for(user, *input.serviceOrderIds);
  fill_user_address(user, fields);
  Route route;
  route.userId = user;
  route.status = std::string(kRouteDraft);
  route.fields = fields;
  for (auto id : *input.serviceOrderIds) {
    RouteStop s;
    s.serviceOrderId = id;
    route.stops.push_back(s);
  }
  // The stops above carry only order ids; this gives them sequence, date and time before the route
  // is first stored.
  replan(user, route, fields.optimizedOrder);
  return view(user, guarded_write([&] { return store_.routes().create(user, route, clock_()); }));
}

// `change` edits the copy it is given, says how much to replan, and throws to refuse. It runs
// again on a freshly read route after each lost race, so it must decide from that route alone and
// not keep results from an earlier run.
RouteView RoutesService::modify(UserId user, std::int64_t id, const std::function<Replan(Route&)>& change) {
  // A plan may take a routing engine's time: it is worked out outside the write, which only
  // goes through when nobody changed the route meanwhile (the check made by `change` then
  // still holds); else it starts again from a fresh read. The user's ordering turn comes first,
  // before any read: requests waiting for it hold no connection.
  const auto turn = pool_.take_turn(user);
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    auto route = store_.routes().find(user, id);
    if (!route) throw route_not_found();
    const auto how = change(*route);
    // Even Replan::reorder leaves the stops in their given order when the route has optimizedOrder
    // off; only the times are then worked out anew.
    if (how != Replan::none) replan(user, *route, how == Replan::reorder && route->fields.optimizedOrder);
    // save answers false when the route was changed since it was read, and the whole round starts
    // over. On success the route is read back, so the answer shows what is stored.
    if (guarded_write([&] { return store_.routes().save(user, *route, clock_()); })) return get(user, id);
    pause_before_retry(attempt);
  }
  throw tarvo::conflict("busy", "A rota foi alterada ao mesmo tempo por outra ação. Tente novamente.");
}

// For changes that need no new plan: `change` runs inside the store's own operation, so its checks
// and the write see the same route, and no ordering turn is needed. guarded_write may run it more
// than once.
RouteView RoutesService::modify_in_place(UserId user, std::int64_t id, const std::function<void(Route&)>& change) {
  auto route = guarded_write([&] { return store_.routes().change(user, id, change, clock_()); });
  if (!route) throw route_not_found();
  return view(user, std::move(*route));
}

// Edits fields and, when a list of orders is sent, replaces the stops. An absent list leaves the
// stops alone, but dates and times are still recalculated, since the day, start time or visit
// length may have changed.
RouteView RoutesService::update(UserId user, std::int64_t id, const RouteInput& input) {
  if (input.serviceOrderIds) check_stop_list(*input.serviceOrderIds);
  std::vector<ServiceOrder> orders;
  if (input.serviceOrderIds) orders = orders_for(user, *input.serviceOrderIds);
  return modify(user, id, [&](Route& route) {
    check_route_editable(route);
    // The old fields are kept to tell later whether the start or the ordering choice changed.
    const auto before = route.fields;
    route.fields = validate_route(input, route.fields);
    if (input.startAddressGiven || input.useUserAddress) {
      // When the client switches the use of its own address without sending a start, the old start
      // no longer applies. Cleared, it is filled from the profile if switched on and stays empty
      // if switched off; left in place, it would keep fill_user_address from using the profile.
      if (!input.startAddressGiven && route.fields.useUserAddress != before.useUserAddress)
        route.fields.startAddress.reset();
      fill_user_address(user, route.fields);
    }
    bool reorder = route.fields.startAddress != before.startAddress;
    if (input.serviceOrderIds) {
      // Stops that stay keep what they had, such as their confirmation; orders new to the route
      // begin with a blank stop.
      std::map<std::int64_t, RouteStop> kept;
      for (const auto& s : route.stops) kept[s.serviceOrderId] = s;
      std::vector<RouteStop> next;
      for (auto oid : *input.serviceOrderIds) {
        auto it = kept.find(oid);
        RouteStop s = it == kept.end() ? RouteStop{} : it->second;
        s.serviceOrderId = oid;
        next.push_back(s);
      }
      // Sets compare membership and ignore order. From 1, 2, 3 to 3, 1, 2 the sets are equal, so
      // with optimizedOrder on and the same start the stops are only timed, in the order sent;
      // replacing 3 by 4 makes them differ and calls for a new ordering.
      std::set<std::int64_t> a, b;
      for (const auto& s : route.stops) a.insert(s.serviceOrderId);
      for (const auto& s : next) b.insert(s.serviceOrderId);
      // The same orders in another order is the user's choice when the server does not order.
      reorder = reorder || a != b || !route.fields.optimizedOrder;
      route.stops = std::move(next);
      // Must follow the replacement of the stops, as the status is worked out from the new list.
      route.status = status_after_stop_change(route);
    }
    // Turning the ordering on takes effect at once, even if no stop changed.
    if (route.fields.optimizedOrder && !before.optimizedOrder) reorder = true;
    return reorder ? Replan::reorder : Replan::times;
  });
}

void RoutesService::remove(UserId user, std::int64_t id) {
  const bool found = guarded_write([&] {
    // The check runs within the removal and gets the number of expenses there, so a refusal leaves
    // the route in place.
    return store_.routes().remove(user, id, [](const Route& route, std::int64_t expenses) {
      check_route_editable(route);
      if (expenses > 0) throw tarvo::conflict("route_has_expenses", "Remova as despesas da rota antes de excluí-la");
    });
  });
  if (!found) throw route_not_found();
}

RouteView RoutesService::confirm(UserId user, std::int64_t id) {
  // confirmed_status gets the route as the store holds it at the write, not an earlier copy.
  return modify_in_place(user, id, [&](Route& route) { route.status = confirmed_status(route); });
}

RouteView RoutesService::finalize(UserId user, std::int64_t id) {
  return modify_in_place(user, id, [&](Route& route) { route.status = finalized_status(route); });
}

RouteView RoutesService::set_stop_confirmed(UserId user, std::int64_t id, std::int64_t order_id, bool confirmed) {
  return modify_in_place(user, id, [&](Route& route) {
    check_route_editable(route);
    auto it = std::find_if(route.stops.begin(), route.stops.end(),
                           [&](const RouteStop& s) { return s.serviceOrderId == order_id; });
    if (it == route.stops.end()) throw stop_not_found();
    // Set before the status is worked out, which would otherwise miss this stop's new value.
    it->confirmed = confirmed;
    route.status = status_after_stop_change(route);
  });
}

// The order is checked before the turn is taken, but whether it is on the route already is checked
// inside the change, against the route as just read. A second attempt therefore notices the same
// order added meanwhile.
RouteView RoutesService::add_stop(UserId user, std::int64_t id, std::int64_t order_id) {
  orders_for(user, {order_id});
  return modify(user, id, [&](Route& route) {
    check_route_editable(route);
    if (std::any_of(route.stops.begin(), route.stops.end(),
                    [&](const RouteStop& s) { return s.serviceOrderId == order_id; }))
      throw tarvo::conflict("already_on_route", "Esta OS já está na rota");
    if (route.stops.size() >= kMaxRouteStops)
      throw invalid("Uma rota pode ter no máximo 200 OSs", {{"serviceOrderId", "Máximo de 200 OSs por rota"}});
    RouteStop s;
    s.serviceOrderId = order_id;
    // Provisional: on a route of 3 stops the new one gets 4, and replan then numbers all of them
    // again.
    s.sequence = static_cast<int>(route.stops.size()) + 1;
    route.stops.push_back(s);
    route.status = status_after_stop_change(route);
    return Replan::reorder;
  });
}

// The remaining stops are planned again, because the drive between the removed stop's neighbours
// changes the times after it and perhaps the best order.
RouteView RoutesService::remove_stop(UserId user, std::int64_t id, std::int64_t order_id) {
  return modify(user, id, [&](Route& route) {
    check_route_editable(route);
    auto it = std::find_if(route.stops.begin(), route.stops.end(),
                           [&](const RouteStop& s) { return s.serviceOrderId == order_id; });
    if (it == route.stops.end()) throw stop_not_found();
    route.stops.erase(it);
    route.status = status_after_stop_change(route);
    return Replan::reorder;
  });
}

// Applies the order the user chose. Replan::times keeps it even on a route with optimizedOrder on,
// whereas Replan::reorder could undo it at once.
RouteView RoutesService::reorder(UserId user, std::int64_t id, const std::vector<std::int64_t>& order_ids) {
  return modify(user, id, [&](Route& route) {
    check_route_editable(route);
    // Has to come before the lookups below: by_order[oid] would make a blank stop for an id that
    // is not on the route.
    check_reorder(route, order_ids);
    std::map<std::int64_t, RouteStop> by_order;
    // Copied before the list is cleared, so each stop moves with its confirmation and other
    // values.
    for (const auto& s : route.stops) by_order[s.serviceOrderId] = s;
    route.stops.clear();
    for (auto oid : order_ids) route.stops.push_back(by_order[oid]);
    return Replan::times;
  });
}

// The input and its category are checked first, without the route; the route's own conditions are
// checked in the callback. An expense may belong to one stop or, without order_id, to the route as
// a whole.
Expense RoutesService::add_expense(UserId user, std::int64_t id, const ExpenseInput& input,
                                   std::optional<std::int64_t> order_id) {
  const auto fields = validate_expense(input);
  const auto categories = store_.expenses().categories();
  if (std::none_of(categories.begin(), categories.end(),
                   [&](const ExpenseCategory& c) { return c.id == fields.categoryId; }))
    throw invalid("Categoria não encontrada", {{"categoryId", "Categoria não encontrada"}});
  // Checked where the expense is written, with the route held: a route finalised or deleted at
  // the same moment either comes first (and refuses this) or sees the expense.
  auto added = guarded_write([&] {
    return store_.expenses().add_to_route(
        user, id, order_id, fields,
        [&](const Route& route) {
          // Throwing here abandons the write, so no expense is left on a route that may not be
          // edited.
          check_route_editable(route);
          if (order_id && std::none_of(route.stops.begin(), route.stops.end(),
                                       [&](const RouteStop& s) { return s.serviceOrderId == *order_id; }))
            throw invalid("Esta OS não está na rota", {{"serviceOrderId", "Esta OS não está na rota"}});
        },
        clock_());
  });
  if (!added) throw route_not_found();
  return *added;
}

std::vector<Expense> RoutesService::expenses(UserId user, std::int64_t id) {
  auto list = store_.expenses().for_route(user, id);
  // No list means the user has no such route; a route without expenses gives an empty list and is
  // no error.
  if (!list) throw route_not_found();
  return std::move(*list);
}

}  // namespace tarvo
