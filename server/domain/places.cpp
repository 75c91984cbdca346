/*
 * Picks one complete coordinate pair, trying the order before its address; the ServiceOrderFields
 * overload only unpacks the fields and delegates to the four-string one.
 */
#include "domain/places.hpp"

namespace tarvo {

std::optional<Place> order_place(const std::string& latitude, const std::string& longitude,
                                 const std::string& address_latitude, const std::string& address_longitude) {
  if (!latitude.empty() && !longitude.empty()) return Place{latitude, longitude};
  if (!address_latitude.empty() && !address_longitude.empty()) return Place{address_latitude, address_longitude};
  return std::nullopt;
}

std::optional<Place> order_place(const ServiceOrderFields& f) {
  // Stands in for both coordinates when there is no address, so that pair fails the non-empty
  // test.
  static const std::string none;
  const auto& a = f.customerAddress;
  return order_place(f.latitude, f.longitude, a ? a->latitude : none, a ? a->longitude : none);
}

}  // namespace tarvo
