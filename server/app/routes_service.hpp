#pragma once
// The user's routes: listing, the record's life, its stops, the status rules, and the plan the
// server works out for the stops (order, distance, times, road path, map link).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/geocoding.hpp"
#include "app/ordering_pool.hpp"
#include "app/routing_engine.hpp"
#include "app/service_orders_service.hpp"
#include "domain/clock.hpp"
#include "domain/routes.hpp"
#include "store/store.hpp"

namespace tarvo {

struct RoutesOptions {
  // Base of the directions link; origin, destination and waypoints are appended.
  std::string mapsBaseUrl = "https://www.google.com/maps/dir/?api=1";
  std::string routingUrl;  // an OSRM-compatible engine; empty: the straight-line model
  std::chrono::milliseconds routingTimeout{4000};
  OrderingPoolOptions ordering;  // where the stops are ordered
};

// A route as the list shows it: its stops with a summary of their orders.
struct RouteListItem {
  Route route;
  std::vector<store::RouteStopSummary> stops;
};

// A route with its stops' orders, in stop order.
struct RouteView {
  Route route;
  std::vector<ServiceOrderView> orders;
};

class RoutesService {
 public:
  RoutesService(store::Store& store, ServiceOrdersService& orders, Clock clock, RoutesOptions options);

  // The filters of the order list: route statuses, the day between dateFrom and dateTo, and
  // routes with an order of the typology or reference month or matching the search.
  std::vector<RouteListItem> list(UserId user, const ServiceOrderQuery& query);
  // Changes with every write of the user's routes, orders or typologies; read it before listing.
  // Two listings of one user with one query and one version give the same answer.
  std::int64_t list_version(UserId user) { return store_.service_orders().list_version(user); }
  RouteView get(UserId user, std::int64_t id);
  RouteView create(UserId user, const RouteInput& input);
  RouteView update(UserId user, std::int64_t id, const RouteInput& input);
  void remove(UserId user, std::int64_t id);
  RouteView confirm(UserId user, std::int64_t id);
  RouteView finalize(UserId user, std::int64_t id);
  RouteView set_stop_confirmed(UserId user, std::int64_t id, std::int64_t order_id, bool confirmed);
  RouteView add_stop(UserId user, std::int64_t id, std::int64_t order_id);
  RouteView remove_stop(UserId user, std::int64_t id, std::int64_t order_id);
  RouteView reorder(UserId user, std::int64_t id, const std::vector<std::int64_t>& order_ids);
  // With order_id, the expense is recorded on the route for that stop's order.
  Expense add_expense(UserId user, std::int64_t id, const ExpenseInput& input, std::optional<std::int64_t> order_id);
  std::vector<Expense> expenses(UserId user, std::int64_t id);
  // Locates start addresses that come without coordinates (none: they stay without).
  void set_geocoder(GeocodingService* g) { geocoder_ = g; }

 private:
  enum class Replan { none, times, reorder };
  // Reads the route, lets `change` alter it, works out the plan as asked and writes it back,
  // again from a fresh read when another write came in between.
  RouteView modify(UserId user, std::int64_t id, const std::function<Replan(Route&)>& change);
  // For changes that need no new plan: the check and the write in one transaction that holds
  // the route's row.
  RouteView modify_in_place(UserId user, std::int64_t id, const std::function<void(Route&)>& change);
  // Runs a store write, again when the database gave it up for meeting another, and turns the
  // store's refusals into the client's.
  template <class F>
  auto guarded_write(F&& write) -> decltype(write());
  static void pause_before_retry(int attempt);
  static constexpr int kWriteAttempts = 8;
  // The user's orders by id, checked: each exists and may join a route.
  std::vector<ServiceOrder> orders_for(UserId user, const std::vector<std::int64_t>& ids);
  void fill_user_address(UserId user, RouteFields& fields);
  void replan(UserId user, Route& route, bool optimize);
  RouteView view(UserId user, Route route);

  store::Store& store_;
  ServiceOrdersService& orders_;
  Clock clock_;
  RoutesOptions options_;
  std::unique_ptr<TravelSource> engine_;
  OrderingPool pool_;
  GeocodingService* geocoder_ = nullptr;
};

}  // namespace tarvo
