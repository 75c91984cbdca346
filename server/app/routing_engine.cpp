/*
 * Asks an HTTP engine for travel times, distances and road paths, and hands back a result only
 * when the answer passes its checks. Both public methods work the same way: the points become a
 * URL path, fetch() gets and parses the answer, and the method checks its shape before copying
 * numbers out. Failures on the way are logged through fail() and end as nullopt, so the caller can
 * fall back to its own model. The object keeps only the split base URL and the timeout between
 * calls.
 */
#include "app/routing_engine.hpp"

#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <iostream>
#include <nlohmann/json.hpp>

namespace tarvo {
namespace {

using json = nlohmann::json;

// The engine's answers are bounded: a route of the most stops gives a matrix of about 40,000
// numbers and a road path of some thousands of points.
constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

class OsrmSource final : public TravelSource {
 public:
  OsrmSource(const std::string& base_url, std::chrono::milliseconds timeout) : timeout_(timeout) {
    // "http://host:port/prefix" → origin and path prefix.
    const auto scheme_end = base_url.find("://");
    const auto path_at = base_url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    origin_ = path_at == std::string::npos ? base_url : base_url.substr(0, path_at);
    prefix_ = path_at == std::string::npos ? "" : base_url.substr(path_at);
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
  }

  std::optional<routing::TravelMatrix> matrix(const std::vector<routing::LatLng>& points) override {
    const auto body = fetch("/table/v1/driving/" + coordinates(points) + "?annotations=duration,distance");
    if (!body) return std::nullopt;
    const auto n = points.size();
    const auto& durations = (*body)["durations"];
    const auto& distances = (*body)["distances"];
    routing::TravelMatrix t;
    // Both tables are stored flat, row by row: with n = 3, the trip from point 1 to point 2 is at
    // 1 * 3 + 2 = 5.
    t.points = n;
    t.seconds.resize(n * n);
    t.meters.resize(n * n);
    if (!durations.is_array() || durations.size() != n || !distances.is_array() || distances.size() != n)
      return fail("table answer without a full matrix");
    for (std::size_t i = 0; i < n; ++i) {
      if (!durations[i].is_array() || durations[i].size() != n || !distances[i].is_array() || distances[i].size() != n)
        return fail("table answer without a full matrix");
      for (std::size_t j = 0; j < n; ++j) {
        // null: no road between the two points.
        if (!durations[i][j].is_number() || !distances[i][j].is_number())
          return fail("table answer with an unreachable point");
        t.seconds[i * n + j] = durations[i][j].get<double>();
        t.meters[i * n + j] = distances[i][j].get<double>();
        if (!std::isfinite(t.seconds[i * n + j]) || !std::isfinite(t.meters[i * n + j]) || t.seconds[i * n + j] < 0 ||
            t.meters[i * n + j] < 0)
          return fail("table answer with a negative or infinite figure");
      }
    }
    return t;
  }

  std::optional<std::vector<std::array<double, 2>>> path(const std::vector<routing::LatLng>& points) override {
    // A single point has no path, so no request is sent and nothing is logged.
    if (points.size() < 2) return std::nullopt;
    const auto body = fetch("/route/v1/driving/" + coordinates(points) + "?overview=full&geometries=geojson");
    if (!body) return std::nullopt;
    const auto& routes = (*body)["routes"];
    if (!routes.is_array() || routes.empty() || !routes[0].is_object()) {
      fail("route answer without a route");
      return std::nullopt;
    }
    // value() throws on anything but an object, hence the checks before each use. A geometry that
    // is missing or not an object ends as a null `coords` and is refused below.
    const auto geometry = routes[0].value("geometry", json::object());
    const auto coords = geometry.is_object() ? geometry.value("coordinates", json()) : json();
    if (!coords.is_array()) {
      fail("route answer without a geometry");
      return std::nullopt;
    }
    std::vector<std::array<double, 2>> out;
    out.reserve(coords.size());
    for (const auto& c : coords) {
      if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) {
        fail("route answer with a malformed point");
        return std::nullopt;
      }
      out.push_back({c[0].get<double>(), c[1].get<double>()});
    }
    return out;
  }

 private:
  // Longitude goes before latitude, the reverse of the usual spoken order: lat -23.55, lng -46.633
  // becomes "-46.633000,-23.550000". Points are joined by ";".
  static std::string coordinates(const std::vector<routing::LatLng>& points) {
    std::string out;
    char buf[64];
    for (const auto& p : points) {
      std::snprintf(buf, sizeof buf, "%s%.6f,%.6f", out.empty() ? "" : ";", p.lng, p.lat);
      out += buf;
    }
    return out;
  }

  // Returns nullopt_t rather than an optional, so `return fail(...)` fits methods with different
  // result types.
  std::nullopt_t fail(const std::string& why) const {
    std::cerr << "[routing] engine at " << origin_ << prefix_ << " failed (" << why
              << "); this request uses the straight-line model\n";
    return std::nullopt;
  }

  std::optional<json> fetch(const std::string& path) {
    httplib::Client client(origin_);
    // The coordinate list goes as the engine's API writes it: "," and ";" are its own
    // separators, not to be percent-encoded (the path holds nothing else that would need it).
    client.set_url_encode(false);
    // Splits the timeout into whole seconds and the rest in microseconds: 2500 ms gives 2 and
    // 500000. The limit applies to connecting, reading and writing separately, not to the call as
    // a whole.
    const auto secs = timeout_.count() / 1000, usecs = (timeout_.count() % 1000) * 1000;
    client.set_connection_timeout(secs, usecs);
    client.set_read_timeout(secs, usecs);
    client.set_write_timeout(secs, usecs);
    std::string body;
    bool too_large = false;
    auto res = client.Get((prefix_ + path).c_str(), [&](const char* data, std::size_t len) {
      // Sets the flag and returns false, which makes the client abandon the download before the
      // oversized chunk is stored.
      if (body.size() + len > kMaxAnswerBytes) return !(too_large = true);
      body.append(data, len);
      return true;
    });
    // Tested before `res`, since an abandoned download also leaves `res` in error and the log
    // would then give the wrong cause.
    if (too_large) return fail("answer too large");
    if (!res) return fail(httplib::to_string(res.error()));
    if (res->status != 200) return fail("HTTP " + std::to_string(res->status));
    // With exceptions off, malformed text gives a discarded value, which the object check below
    // refuses.
    auto j = json::parse(body, nullptr, false);
    if (!j.is_object()) return fail("answer is not a JSON object");
    if (j.value("code", "") != "Ok") return fail("code " + j.value("code", std::string("missing")));
    return j;
  }

  std::chrono::milliseconds timeout_;
  std::string origin_, prefix_;
};

}  // namespace

// Nothing is contacted here; an engine that cannot be reached shows only at the first matrix() or
// path() call.
std::unique_ptr<TravelSource> make_osrm_source(const std::string& base_url, std::chrono::milliseconds timeout) {
  return std::make_unique<OsrmSource>(base_url, timeout);
}

}  // namespace tarvo
