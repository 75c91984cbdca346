#pragma once
// The geocoder's settings (app/geocoding.hpp), apart so the configuration needs no more.
#include <chrono>
#include <cstdint>
#include <string>

namespace tarvo {

struct GeocoderOptions {
  // "nominatim" (needs no key), "openrouteservice" (needs key) or "none" (nothing is located).
  std::string provider = "nominatim";
  std::string baseUrl;  // empty: the provider's public service
  std::string apiKey;   // openrouteservice only; never logged
  std::string userAgent = "Tarvo/1.0 (property-appraisal desktop; server geocoder)";
  std::chrono::milliseconds interval{1000};  // pause after each answer before the next request
  std::chrono::milliseconds timeout{8000};
  std::int64_t retrySeconds = 300;  // a provider that failed is asked again after this, times the attempts
  int attempts = 3;                 // then the order is listed as not placed
};

}  // namespace tarvo
