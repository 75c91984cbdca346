#pragma once
// Travel figures for a route: from a routing engine (an OSRM-compatible HTTP service) when
// one is configured, else, and whenever it fails, from the straight-line model.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/routing/plan.hpp"

namespace tarvo {

class TravelSource {
 public:
  virtual ~TravelSource() = default;
  // Durations and distances between every pair of points; nullopt when unavailable.
  virtual std::optional<routing::TravelMatrix> matrix(const std::vector<routing::LatLng>& points) = 0;
  // The road path through the points in order, as [longitude, latitude] pairs; nullopt when
  // unavailable.
  virtual std::optional<std::vector<std::array<double, 2>>> path(const std::vector<routing::LatLng>& points) = 0;
};

// An OSRM-compatible engine at `base_url` (http://host:port, optionally with a path prefix):
// its table service for the matrix, its route service for the path. Each failure is logged
// in one line and answered with nullopt.
std::unique_ptr<TravelSource> make_osrm_source(const std::string& base_url, std::chrono::milliseconds timeout);

}  // namespace tarvo
