/*
 * Turns a day's stops into a timed, measured plan and a directions link. Positions become points,
 * the points a table of seconds and metres, and plan_day picks a visiting order on that table,
 * then walks it once with a running clock. Row numbers tie the steps together: the travel table
 * must list the placed stops in input order with the start last, as travel_points lays them out.
 * The link is built afterwards from the finished plan and the same input, because planned stops
 * hold only indexes into it.
 */
#include "domain/routing/plan.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "domain/validation.hpp"

namespace tarvo::routing {
namespace {

std::string hhmm(long minutes_of_day) {
  // Five characters and the terminator fit; 495 gives "08:15".
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld", minutes_of_day / 60 % 24, minutes_of_day % 60);
  return buf;
}

std::string coordinates(LatLng p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f,%.6f", p.lat, p.lng);
  return buf;
}

std::string url_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so bytes from 0x80 up stay valid for isalnum and c >> 4 stays within the 16 hex
  // digits. A space (0x20) becomes %20.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == ',') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::optional<LatLng> parse_position(const std::string& lat, const std::string& lng) {
  const auto a = parse_coordinate(trim_view(lat), 90), b = parse_coordinate(trim_view(lng), 180);
  if (!a || !b) return std::nullopt;
  // Only the pair is refused: a single zero is a real place on the equator or the prime meridian.
  if (*a == 0 && *b == 0) return std::nullopt;
  return LatLng{*a, *b};
}

double great_circle_meters(LatLng a, LatLng b) {
  constexpr double kEarthRadius = 6371008.8;  // mean radius, metres
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double dlat = (b.lat - a.lat) * kRad, dlng = (b.lng - a.lng) * kRad;
  // Haversine formula. Rounding can lift h just above 1 for opposite points, and asin would then
  // give NaN, hence the min below.
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(a.lat * kRad) * std::cos(b.lat * kRad) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

TravelMatrix straight_line_matrix(const std::vector<LatLng>& points) {
  TravelMatrix t;
  t.points = points.size();
  t.seconds.assign(t.points * t.points, 0.0);
  t.meters.assign(t.points * t.points, 0.0);
  for (std::size_t i = 0; i < t.points; ++i)
    for (std::size_t j = 0; j < t.points; ++j) {
      if (i == j) continue;
      const double road = great_circle_meters(points[i], points[j]) * kRoadFactor;
      t.meters[i * t.points + j] = road;
      // Km/h to metres per second: 1000 m in a straight line is 1300 m of road, driven in 117 s.
      t.seconds[i * t.points + j] = road / (kAverageSpeedKmh * 1000.0 / 3600.0);
    }
  return t;
}

std::vector<LatLng> travel_points(const DayInput& in) {
  std::vector<LatLng> out;
  for (const auto& s : in.stops)
    if (s.position) out.push_back(*s.position);
  if (in.start) out.push_back(*in.start);
  return out;
}

DayPlan plan_day(const DayInput& in, const TravelMatrix& travel, const HeuristicOptions& options) {
  std::vector<std::size_t> placed, unplaced;
  for (std::size_t i = 0; i < in.stops.size(); ++i) (in.stops[i].position ? placed : unplaced).push_back(i);
  // Also the start's row in the travel table, when there is a start.
  const std::size_t p = placed.size();

  // Holds indexes into placed, which are travel rows too, not indexes into in.stops.
  Order order(p);
  std::iota(order.begin(), order.end(), 0);
  if (in.optimize && p > 1) {
    CostMatrix cm(p, in.start.has_value());
    for (std::size_t a = 0; a < cm.nodes(); ++a)
      for (std::size_t b = 0; b < cm.nodes(); ++b) cm.at(a, b) = travel.sec(a, b);
    order = order_stops(cm, options);
    // A closed tour and its reverse are often equally long: take the direction that reaches
    // its stops sooner on the whole (the shorter legs first).
    if (in.start) {
      Order reversed(order.rbegin(), order.rend());
      // Sum of the arrival times in seconds. Visit lengths are left out, as they add the same to
      // both directions. Legs of 600, 300 and 1200 s give 600 + 900 = 1500 one way and 1200 + 1500
      // = 2700 the other.
      auto waiting = [&](const Order& o) {
        double clock = 0, sum = 0;
        std::size_t at = p;
        for (int k : o) {
          clock += travel.sec(at, static_cast<std::size_t>(k));
          sum += clock;
          at = static_cast<std::size_t>(k);
        }
        return sum;
      };
      const double cost = order_cost(cm, order), rev_cost = order_cost(cm, reversed);
      // With asymmetric costs the reverse may be longer, so it must first match the cost within
      // rounding; on equal waiting the solver's order stays.
      if (rev_cost <= cost + 1e-9 * (1 + cost) && waiting(reversed) < waiting(order) - 1e-9)
        order = std::move(reversed);
    }
  }

  DayPlan plan;
  double clock = in.startMinutes;
  int sequence = 0;
  auto arrive = [&](std::size_t input) {
    // Only the shown time is rounded; the clock keeps its fractions, so errors don't add up. A
    // clock of 1450 gives the next day at 00:10.
    const auto minutes = std::lround(clock);
    plan.stops.push_back({input, ++sequence, in.day + minutes / 1440, hhmm(minutes % 1440)});
    clock += in.visitMinutes;
  };
  std::optional<std::size_t> at;
  if (in.start) {
    at = p;
    plan.waypoints.push_back(*in.start);
  }
  for (int k : order) {
    const auto point = static_cast<std::size_t>(k);
    // Empty only before the first stop of an open path, which is therefore reached at startMinutes
    // with no drive.
    if (at) {
      clock += travel.sec(*at, point) / 60.0;
      plan.meters += travel.m(*at, point);
    }
    arrive(placed[point]);
    plan.waypoints.push_back(*in.stops[placed[point]].position);
    at = point;
  }
  // The way back adds distance but no time, so the stops without a position follow straight on
  // from the last placed visit.
  if (in.start && p > 0) {
    plan.meters += travel.m(*at, p);
    plan.waypoints.push_back(*in.start);
  }
  for (auto i : unplaced) arrive(i);
  return plan;
}

std::string maps_url(const std::string& base, const DayInput& in, const DayPlan& plan) {
  std::vector<std::string> stops;
  for (const auto& s : plan.stops) {
    const auto& place = in.stops[s.input];
    if (place.position)
      stops.push_back(coordinates(*place.position));
    else if (!place.addressText.empty())
      stops.push_back(place.addressText);
  }
  std::string origin, destination;
  std::vector<std::string> via;
  if (in.start) {
    if (stops.empty()) return "";
    origin = destination = coordinates(*in.start);
    via = stops;
  } else {
    if (stops.empty()) return "";
    destination = stops.back();
    // A lone stop without a start gives a destination only, with no origin.
    if (stops.size() > 1) {
      origin = stops.front();
      via.assign(stops.begin() + 1, stops.end() - 1);
    }
  }
  std::string url = base;
  auto add = [&](const char* key, const std::string& value) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += key;
    url += '=';
    url += value;
  };
  if (!origin.empty()) add("origin", url_encode(origin));
  add("destination", url_encode(destination));
  if (!via.empty()) {
    std::string joined;
    // The separator is added already encoded, after each value is escaped, so a bar inside an
    // address can't split it.
    for (const auto& v : via) joined += (joined.empty() ? "" : "%7C") + url_encode(v);
    add("waypoints", joined);
  }
  add("travelmode", "driving");
  return url;
}

}  // namespace tarvo::routing
