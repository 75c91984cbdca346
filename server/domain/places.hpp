#pragma once
// Where a service order is: the one rule every reader of its place follows (the route planner,
// the route's answers). Pure.
#include <optional>
#include <string>

#include "domain/service_orders.hpp"

namespace tarvo {

struct Place {
  std::string latitude, longitude;  // decimal text, both non-empty
};

// The order's own coordinates when it has both, else its address's when that has both, else
// none: one coordinate alone is no place, and the two are never mixed across records.
std::optional<Place> order_place(const std::string& latitude, const std::string& longitude,
                                 const std::string& address_latitude, const std::string& address_longitude);
std::optional<Place> order_place(const ServiceOrderFields& f);

}  // namespace tarvo
