#pragma once
// Instances shared by the stop-ordering benchmarks: random towns (stops and start over a 30 km
// square, straight-line costs) and the geographic TSPLIB instances with published optima, read
// at run time from their folder (its README says how to compare with the optimum).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "domain/routing/ordering.hpp"

namespace bench {

inline tarvo::routing::CostMatrix town(std::mt19937& rng, std::size_t stops) {
  std::uniform_real_distribution<double> coord(0, 30);
  tarvo::routing::CostMatrix m(stops, true);
  std::vector<std::pair<double, double>> p(m.nodes());
  for (auto& q : p) q = {coord(rng), coord(rng)};
  for (std::size_t a = 0; a < m.nodes(); ++a)
    for (std::size_t b = 0; b < m.nodes(); ++b)
      m.at(a, b) = std::hypot(p[a].first - p[b].first, p[a].second - p[b].second);
  return m;
}

// TSPLIB's GEO distance between two points given as DDD.MM.
struct Geo {
  double lat, lng;
};
inline double tsplib_rad(double x) {
  const double deg = std::trunc(x);
  return 3.141592 * (deg + 5.0 * (x - deg) / 3.0) / 180.0;
}
inline long geo_distance(Geo a, Geo b) {
  constexpr double kRadius = 6378.388;
  const double q1 = std::cos(b.lng - a.lng), q2 = std::cos(a.lat - b.lat), q3 = std::cos(a.lat + b.lat);
  return static_cast<long>(kRadius * std::acos(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)) + 1.0);
}

// The points of a .tsp file; empty when it cannot be read.
inline std::vector<Geo> read_tsplib(const std::string& path) {
  std::ifstream in(path);
  std::vector<Geo> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    int index;
    double lat, lng;
    if (s >> index >> lat >> lng) out.push_back({tsplib_rad(lat), tsplib_rad(lng)});
  }
  return out;
}

// The first point is the start of the round trip; the others are the stops.
inline tarvo::routing::CostMatrix geo_matrix(const std::vector<Geo>& pts) {
  tarvo::routing::CostMatrix m(pts.size() - 1, true);
  auto node = [&](std::size_t k) { return k == m.stops() ? pts[0] : pts[k + 1]; };
  for (std::size_t a = 0; a < m.nodes(); ++a)
    for (std::size_t b = 0; b < m.nodes(); ++b)
      m.at(a, b) = a == b ? 0.0 : static_cast<double>(geo_distance(node(a), node(b)));
  return m;
}

struct KnownOptimum {
  const char* name;
  long optimum;
};
// Published optimal tour lengths (the folder's README).
inline const std::vector<KnownOptimum>& tsplib_optima() {
  static const std::vector<KnownOptimum> known = {{"burma14", 3323}, {"ulysses16", 6859}, {"ulysses22", 7013},
                                                  {"gr96", 55209},   {"gr137", 69853},    {"gr202", 40160}};
  return known;
}

// The folder of the instances: the argument, else TARVO_TSPLIB_DIR, else the shared data folder.
inline std::string tsplib_dir(const char* given) {
  if (given && *given) return given;
  if (const char* env = std::getenv("TARVO_TSPLIB_DIR"); env && *env) return env;
  return "/work/shared/data/tsplib";
}

}  // namespace bench
