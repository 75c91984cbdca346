#pragma once
// A route's day worked out from its stops: the visiting order, the distance, the planned
// arrival times, the road path and the map link. Pure: the travel figures come in as
// arguments (from the default model below or from a routing engine).
#include <optional>
#include <string>
#include <vector>

#include "domain/calendar.hpp"
#include "domain/routing/ordering.hpp"

namespace tarvo::routing {

struct LatLng {
  double lat = 0, lng = 0;
};

// Decimal degrees as text, read by the coordinate rule of every family (parse_coordinate:
// "-23.5505", blanks around allowed). nullopt when either is empty, not such a number or out of
// range, or both are zero (a form's unset value).
std::optional<LatLng> parse_position(const std::string& lat, const std::string& lng);

// Travel between points, both directions: seconds and metres, row `from`, column `to`.
struct TravelMatrix {
  std::size_t points = 0;
  std::vector<double> seconds, meters;
  double sec(std::size_t a, std::size_t b) const { return seconds[a * points + b]; }
  double m(std::size_t a, std::size_t b) const { return meters[a * points + b]; }
};

// The model that works offline: the great-circle distance times kRoadFactor (roads are not
// straight), driven at kAverageSpeedKmh (town and highway mixed).
constexpr double kRoadFactor = 1.3;
constexpr double kAverageSpeedKmh = 40.0;
double great_circle_meters(LatLng a, LatLng b);
TravelMatrix straight_line_matrix(const std::vector<LatLng>& points);

// One stop as the route holds it: its position (nullopt: the order has none) and, for the
// map link of a stop without one, its address as text.
struct StopPlace {
  std::optional<LatLng> position;
  std::string addressText;
};

struct DayInput {
  std::vector<StopPlace> stops;  // in the user's order
  std::optional<LatLng> start;   // a closed tour from and back to it; none: an open path
  bool optimize = true;          // false keeps the user's order
  Date day = 0;
  int startMinutes = 8 * 60;  // minutes after midnight
  int visitMinutes = 30;
};

// The points the travel figures are asked for: the placed stops in the user's order, then the
// start when there is one.
std::vector<LatLng> travel_points(const DayInput& in);

struct PlannedStop {
  std::size_t input = 0;  // index into DayInput::stops
  int sequence = 0;       // from 1
  Date date = 0;          // the day, or a later one when the visits run past midnight
  std::string time;       // HH:MM of arrival
};

struct DayPlan {
  std::vector<PlannedStop> stops;  // in visiting order
  double meters = 0;               // with the leg back to the start
  // The points driven through in order (start, placed stops, start): the road path's
  // waypoints, and the path itself when no road geometry is at hand.
  std::vector<LatLng> waypoints;
};

// `travel` covers travel_points(in). Placed stops first, in the best order (exact up to
// kExactLimit stops, else the bounded heuristic) or the user's, then the stops without a
// position in the user's order. Each arrival is the previous departure plus the drive (none
// is known to or from a stop without a position); each visit lasts visitMinutes.
DayPlan plan_day(const DayInput& in, const TravelMatrix& travel, const HeuristicOptions& options = {});

// A directions link through the points in visiting order: `base` (e.g.
// "https://www.google.com/maps/dir/?api=1") with origin, destination and waypoints. Stops
// without a position go by their address text; those with neither are left out. "" when
// fewer than one point is known.
std::string maps_url(const std::string& base, const DayInput& in, const DayPlan& plan);

}  // namespace tarvo::routing
