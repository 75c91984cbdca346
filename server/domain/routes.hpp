#pragma once
// Routes: a planned field day with its stops (service orders in visiting order), what a
// client may write into one, and the status rules. Pure functions of their arguments.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/calendar.hpp"
#include "domain/expenses.hpp"
#include "domain/records.hpp"
#include "domain/service_orders.hpp"

namespace tarvo {

// In the routes page's tab order.
inline constexpr std::array<std::string_view, 7> kRouteStatuses = {
    "Planejada", "Confirmada", "Em Andamento", "Concluída", "Executada", "Cancelada", "Rascunho"};
inline constexpr std::string_view kRouteDraft = "Rascunho";
inline constexpr std::string_view kRoutePlanned = "Planejada";
inline constexpr std::string_view kRouteConfirmed = "Confirmada";
inline constexpr std::string_view kRouteCompleted = "Concluída";

bool is_route_status(std::string_view s);
// "Concluída" and "Executada": the day is over; the route no longer changes.
bool is_route_finished(std::string_view status);
// Not finished and not "Cancelada": its orders belong to it, and to no other route.
bool is_route_active(std::string_view status);

// The most stops one route takes.
constexpr std::size_t kMaxRouteStops = 200;

struct RouteAddress {
  std::string addressLine1, number, neighborhood, city, state, zipCode;
  std::string latitude, longitude;  // decimal text or ""
  bool operator==(const RouteAddress&) const = default;
};

struct RouteFields {
  Date routeDate = 0;
  std::string startTime = "08:00", endTime = "18:00";  // HH:MM
  int visitDurationMinutes = 30;
  std::optional<std::string> vehiclePlate;      // upper case; nullopt: none
  std::optional<std::string> routeDescription;  // nullopt: none
  std::optional<RouteAddress> startAddress;
  bool useUserAddress = false;
  bool optimizedOrder = true;
  bool operator==(const RouteFields&) const = default;
};

struct RouteStop {
  std::int64_t id = 0;
  std::int64_t serviceOrderId = 0;
  int sequence = 0;  // from 1
  bool confirmed = false;
  std::optional<Date> plannedVisitDate;
  std::string plannedVisitTime;  // HH:MM or ""
};

// Where a plan's travel figures came from.
enum class TravelModel {
  unknown,       // a plan made before this was recorded
  engine,        // the routing engine
  straightLine,  // no engine set up: the straight-line model
  fallback,      // the engine failed for this plan: the straight-line model stood in
};

// What the server worked out for the route's order of stops.
struct RoutePlan {
  TravelModel travelModel = TravelModel::unknown;
  std::optional<double> estimatedKm;
  std::vector<std::array<double, 2>> geometry;  // [longitude, latitude] pairs
  std::string googleMapsUrl;
};

struct Route {
  std::int64_t id = 0;
  UserId userId = 0;
  std::string status{kRouteDraft};
  RouteFields fields;
  RoutePlan plan;
  std::vector<RouteStop> stops;  // by sequence
  std::int64_t version = 0;      // raised by every write
  std::int64_t createdAt = 0, updatedAt = 0;
};

// ---- What a client sends -------------------------------------------------------------------

struct RouteAddressInput {
  Given<std::string> addressLine1, number, neighborhood, city, state, zipCode, latitude, longitude;
};

struct RouteInput {
  Given<std::string> startDate, startTime, endTime, vehiclePlate, routeDescription;
  Given<std::int64_t> visitDurationMinutes;
  bool startAddressGiven = false;
  std::optional<RouteAddressInput> startAddress;  // given as null: none
  std::optional<bool> useUserAddress, optimizedOrder;
  std::optional<std::vector<std::int64_t>> serviceOrderIds;
};

// The fields of a new route (base nullopt) or of a stored one changed by `in` (members absent
// from `in` keep their value). An `invalid` refusal naming every faulty field.
RouteFields validate_route(const RouteInput& in, const std::optional<RouteFields>& base = std::nullopt);
// A list of order ids for a route: not empty, no repeats, at most kMaxRouteStops. An `invalid`
// refusal otherwise.
void check_stop_list(const std::vector<std::int64_t>& ids);
// A reorder must name exactly the route's orders. An `invalid` refusal otherwise.
void check_reorder(const Route& route, const std::vector<std::int64_t>& ids);

// ---- Status rules --------------------------------------------------------------------------

// A conflict refusal when the route may no longer change.
void check_route_editable(const Route& route);
// "Rascunho" moves to "Confirmada" when every stop is confirmed (or there is none), else to
// "Planejada"; "Planejada" moves to "Confirmada" only when every stop is confirmed. A
// conflict refusal otherwise.
std::string confirmed_status(const Route& route);
// "Confirmada" gives "Concluída"; anything else is a conflict refusal.
std::string finalized_status(const Route& route);
// After the stops changed: a "Confirmada" route with an unconfirmed stop is "Planejada" again.
std::string status_after_stop_change(const Route& route);

// An order that may join a route: not cancelled. A conflict refusal otherwise.
void check_order_routable(const ServiceOrder& order);

}  // namespace tarvo
