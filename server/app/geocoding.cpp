/*
 * Turns addresses into coordinates through a web provider and writes them to service orders in the
 * background. Orders handed to orders_written() become rows in geocode_jobs through consider();
 * the worker thread in run() takes due rows one by one through work_one(), which asks the provider
 * and updates order and job. Provider requests go through ask(), which tries the geocode_cache
 * table first and then waits for a turn, so interactive lookups and the queue share one pace.
 * mutex_ guards the in-memory queues and the stop flag, pace_mutex_ the request timing; where both
 * are held, pace_mutex_ is taken first.
 */
#include "app/geocoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "domain/places.hpp"
#include "domain/search.hpp"

namespace tarvo {
namespace {

using json = nlohmann::json;
using store::Null;
using store::Params;
using store::SqlValue;

// A search answer is one place with its address: far below this.
constexpr std::size_t kMaxAnswerBytes = 2 * 1024 * 1024;
// How long kept answers count: places move seldom; a "not found" may be mapped next week.
constexpr std::int64_t kFoundTtl = 180LL * 24 * 3600;
constexpr std::int64_t kNotFoundTtl = 7LL * 24 * 3600;
// Orders read per pass of the queue's bookkeeping.
constexpr std::size_t kConsiderBatch = 200;

const char* const kReasonIncomplete = "Endereço incompleto: informe rua e cidade, ou o CEP";
const char* const kReasonNotFound = "Endereço não encontrado pelo serviço de localização";

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Eight digits or nothing, whatever the punctuation: "01310-100" gives "01310100", while
// "1310-100" has seven digits and gives an empty string, which callers take as no usable CEP.
std::string cep_digits(const std::string& text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  return d.size() == 8 ? d : "";
}

// Nominatim reads states by name; the forms keep the two-letter code.
const std::map<std::string, std::string>& state_names() {
  static const std::map<std::string, std::string> names = {{"AC", "Acre"},
                                                           {"AL", "Alagoas"},
                                                           {"AP", "Amapá"},
                                                           {"AM", "Amazonas"},
                                                           {"BA", "Bahia"},
                                                           {"CE", "Ceará"},
                                                           {"DF", "Distrito Federal"},
                                                           {"ES", "Espírito Santo"},
                                                           {"GO", "Goiás"},
                                                           {"MA", "Maranhão"},
                                                           {"MT", "Mato Grosso"},
                                                           {"MS", "Mato Grosso do Sul"},
                                                           {"MG", "Minas Gerais"},
                                                           {"PA", "Pará"},
                                                           {"PB", "Paraíba"},
                                                           {"PR", "Paraná"},
                                                           {"PE", "Pernambuco"},
                                                           {"PI", "Piauí"},
                                                           {"RJ", "Rio de Janeiro"},
                                                           {"RN", "Rio Grande do Norte"},
                                                           {"RS", "Rio Grande do Sul"},
                                                           {"RO", "Rondônia"},
                                                           {"RR", "Roraima"},
                                                           {"SC", "Santa Catarina"},
                                                           {"SP", "São Paulo"},
                                                           {"SE", "Sergipe"},
                                                           {"TO", "Tocantins"}};
  return names;
}

// Two-character input is returned as it is, without a look in the table. A longer name is compared
// with the state names after both are folded, and one that matches none comes back unchanged
// instead of being dropped.
std::string state_code(const std::string& name_or_code) {
  if (name_or_code.size() == 2) return name_or_code;
  const auto folded = fold_for_search(name_or_code);
  for (const auto& [code, name] : state_names())
    if (fold_for_search(name) == folded) return code;
  return name_or_code;
}

// Returns the first of the names that holds a non-empty string or a number, so callers list their
// preferred member first. Empty strings, nulls and other types are passed over, numbers come back
// as their JSON text, and anything but an object gives an empty string.
std::string text_of(const json& obj, std::initializer_list<const char*> names) {
  if (!obj.is_object()) return "";
  for (const char* n : names) {
    auto it = obj.find(n);
    if (it == obj.end()) continue;
    if (it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
  }
  return "";
}

bool valid_position(double lat, double lng) {
  return std::isfinite(lat) && std::isfinite(lng) && std::abs(lat) <= 90 && std::abs(lng) <= 180;
}

// http(s)://host[:port][/prefix] → origin and path prefix.
std::pair<std::string, std::string> split_base(const std::string& base) {
  const auto scheme_end = base.find("://");
  // The search for the path starts after "://" so that those slashes aren't taken for it. A base
  // ending in host:8080/geo/ gives an origin ending in host:8080 and the prefix /geo; the trailing
  // slash goes because request paths bring their own.
  const auto path_at = base.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  std::string origin = path_at == std::string::npos ? base : base.substr(0, path_at);
  std::string prefix = path_at == std::string::npos ? "" : base.substr(path_at);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return {origin, prefix};
}

// Shared HTTP side of the providers: fetch() sends one GET and sorts the result into a JSON body,
// a plain "nothing there" or a failure with its reason. Subclasses build the parameters and read
// the body.
class HttpProvider : public GeoProvider {
 public:
  HttpProvider(std::string name, const GeocoderOptions& o, const std::string& default_base)
      : name_(std::move(name)), options_(o) {
    std::tie(origin_, prefix_) = split_base(o.baseUrl.empty() ? default_base : o.baseUrl);
  }
  const std::string& name() const override { return name_; }

 protected:
  struct Fetched {
    std::optional<json> body;
    bool notFound = false;  // the provider answered, with nothing
    std::string detail;
  };

  Fetched fetch(const std::string& path, const httplib::Params& params, const std::function<void()>& pace) {
    // Blocks until it is this caller's turn. The turn isn't given back here: ask() ends it at the
    // next pace() call or once the search is over.
    pace();
    httplib::Client client(origin_);
    // httplib takes seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. Connecting,
    // reading and writing each get the full timeout, so one call can last longer than the setting.
    const auto ms = options_.timeout.count();
    client.set_connection_timeout(ms / 1000, (ms % 1000) * 1000);
    client.set_read_timeout(ms / 1000, (ms % 1000) * 1000);
    client.set_write_timeout(ms / 1000, (ms % 1000) * 1000);
    httplib::Headers headers = {{"User-Agent", options_.userAgent}, {"Accept", "application/json"}};
    // The key goes in a header: a query string ends up in logs along the way.
    if (!options_.apiKey.empty()) headers.emplace("Authorization", options_.apiKey);
    const auto target = httplib::append_query_params(prefix_ + path, params);
    std::string body;
    bool too_large = false;
    auto res = client.Get(target, headers, [&](const char* data, std::size_t len) {
      if (body.size() + len > kMaxAnswerBytes) return !(too_large = true);
      body.append(data, len);
      return true;
    });
    Fetched out;
    // Tested before res, because the cancelled transfer also comes back as an error and would hide
    // the real reason.
    if (too_large) return fail("answer too large");
    if (!res) return fail(httplib::to_string(res.error()));
    if (res->status == 404) {
      out.notFound = true;
      return out;
    }
    if (res->status != 200) return fail("HTTP " + std::to_string(res->status));
    auto j = json::parse(body, nullptr, false);
    if (j.is_discarded()) return fail("answer is not JSON");
    out.body = std::move(j);
    return out;
  }

  Fetched fail(const std::string& why) const {
    std::cerr << "[geocoder] " << name_ << " at " << origin_ << prefix_ << " failed (" << why << ")\n";
    Fetched f;
    f.detail = why;
    return f;
  }

  std::string name_;
  GeocoderOptions options_;
  std::string origin_, prefix_;
};

// OpenStreetMap's Nominatim search API, structured queries.
class NominatimProvider final : public HttpProvider {
 public:
  explicit NominatimProvider(const GeocoderOptions& o)
      : HttpProvider("nominatim", o, "https://nominatim.openstreetmap.org") {}

  // Makes up to two requests, each waiting for its own turn. Only a not-found street answer leads
  // on to the CEP; a found place or an unavailable provider returns at once, so an outage isn't
  // covered up by a coarser CEP result that would then be cached.
  GeoAnswer search(const GeoQuery& q, const std::function<void()>& pace) override {
    const auto cep = cep_digits(q.zipCode);
    std::string detail;
    // The street first (a CEP alone places the street at best); then the CEP.
    if (!q.street.empty() && !q.city.empty()) {
      httplib::Params p = base_params();
      p.emplace("street", trim(q.number.empty() ? q.street : q.number + " " + q.street));
      p.emplace("city", q.city);
      if (auto it = state_names().find(q.state); it != state_names().end()) p.emplace("state", it->second);
      auto a = one(fetch("/search", p, pace));
      if (a.kind != GeoAnswer::Kind::notFound) return a;
    }
    if (!cep.empty()) {
      httplib::Params p = base_params();
      p.emplace("postalcode", cep.substr(0, 5) + "-" + cep.substr(5));
      return one(fetch("/search", p, pace));
    }
    return {GeoAnswer::Kind::notFound, {}, ""};
  }

 private:
  static httplib::Params base_params() {
    return {{"format", "jsonv2"}, {"addressdetails", "1"}, {"limit", "1"}, {"countrycodes", "br"}};
  }

  // Reads the single result asked for. An empty list is a real answer and is cached as not found,
  // while a body of another shape, or a place without usable coordinates, counts as unavailable
  // and is asked again.
  static GeoAnswer one(const Fetched& f) {
    if (f.notFound) return {GeoAnswer::Kind::notFound, {}, ""};
    if (!f.body) return {GeoAnswer::Kind::unavailable, {}, f.detail};
    if (!f.body->is_array()) return {GeoAnswer::Kind::unavailable, {}, "answer is not a list"};
    if (f.body->empty()) return {GeoAnswer::Kind::notFound, {}, ""};
    const auto& first = (*f.body)[0];
    GeoPlace p;
    try {
      // A missing lat or lon reaches std::stod as an empty string, which throws; the catch also
      // covers numbers outside a double's range.
      p.latitude = std::stod(text_of(first, {"lat"}));
      p.longitude = std::stod(text_of(first, {"lon"}));
    } catch (const std::exception&) {
      return {GeoAnswer::Kind::unavailable, {}, "place without coordinates"};
    }
    if (!valid_position(p.latitude, p.longitude))
      return {GeoAnswer::Kind::unavailable, {}, "place without coordinates"};
    p.label = text_of(first, {"display_name"});
    const auto address = first.value("address", json::object());
    p.street = text_of(address, {"road", "pedestrian", "footway"});
    p.number = text_of(address, {"house_number"});
    p.neighborhood = text_of(address, {"suburb", "neighbourhood", "quarter", "city_district"});
    p.city = text_of(address, {"city", "town", "village", "municipality"});
    const auto iso = text_of(address, {"ISO3166-2-lvl4"});
    // "BR-SP" gives "SP". Without a code of that form, the state's name is looked up in the table.
    p.state = iso.size() == 5 && iso.rfind("BR-", 0) == 0 ? iso.substr(3) : state_code(text_of(address, {"state"}));
    p.zipCode = text_of(address, {"postcode"});
    p.country = text_of(address, {"country"});
    return {GeoAnswer::Kind::found, p, ""};
  }
};

// openrouteservice's geocoder (structured search), for operators who hold its key.
class OpenRouteServiceProvider final : public HttpProvider {
 public:
  explicit OpenRouteServiceProvider(const GeocoderOptions& o)
      : HttpProvider("openrouteservice", o, "https://api.openrouteservice.org") {}

  GeoAnswer search(const GeoQuery& q, const std::function<void()>& pace) override {
    httplib::Params p = {{"country", "BR"}, {"size", "1"}};
    if (!q.street.empty()) p.emplace("address", trim(q.street + " " + q.number));
    if (!q.neighborhood.empty()) p.emplace("neighbourhood", q.neighborhood);
    if (!q.city.empty()) p.emplace("locality", q.city);
    if (!q.state.empty()) p.emplace("region", q.state);
    if (const auto cep = cep_digits(q.zipCode); !cep.empty()) p.emplace("postalcode", cep);
    const auto f = fetch("/geocode/search/structured", p, pace);
    if (f.notFound) return {GeoAnswer::Kind::notFound, {}, ""};
    if (!f.body) return {GeoAnswer::Kind::unavailable, {}, f.detail};
    const auto features = f.body->is_object() ? f.body->value("features", json()) : json();
    if (!features.is_array()) return {GeoAnswer::Kind::unavailable, {}, "answer without features"};
    if (features.empty()) return {GeoAnswer::Kind::notFound, {}, ""};
    const auto& first = features[0];
    const auto coords = first.is_object() && first.value("geometry", json::object()).is_object()
                            ? first.value("geometry", json::object()).value("coordinates", json())
                            : json();
    if (!coords.is_array() || coords.size() < 2 || !coords[0].is_number() || !coords[1].is_number())
      return {GeoAnswer::Kind::unavailable, {}, "place without coordinates"};
    GeoPlace place;
    // GeoJSON puts longitude first, so index 0 is the longitude.
    place.longitude = coords[0].get<double>();
    place.latitude = coords[1].get<double>();
    if (!valid_position(place.latitude, place.longitude))
      return {GeoAnswer::Kind::unavailable, {}, "place without coordinates"};
    const auto props = first.value("properties", json::object());
    place.label = text_of(props, {"label"});
    place.street = text_of(props, {"street", "name"});
    place.number = text_of(props, {"housenumber"});
    place.neighborhood = text_of(props, {"neighbourhood", "local_admin"});
    place.city = text_of(props, {"city", "county", "locality"});
    place.state = state_code(text_of(props, {"region_a", "region", "state"}));
    place.zipCode = text_of(props, {"postcode"});
    place.country = text_of(props, {"country"});
    return {GeoAnswer::Kind::found, place, ""};
  }
};

json place_json(const GeoPlace& p) {
  return {{"latitude", p.latitude}, {"longitude", p.longitude}, {"label", p.label},
          {"street", p.street},     {"number", p.number},       {"neighborhood", p.neighborhood},
          {"city", p.city},         {"state", p.state},         {"zipCode", p.zipCode},
          {"country", p.country}};
}

std::optional<GeoPlace> place_of(const std::string& text) {
  auto j = json::parse(text, nullptr, false);
  // The object test comes first: a failed parse isn't an object, and operator[] with a name throws
  // on arrays and plain values. On an object it inserts null for a missing member, which then
  // fails the number test, so a damaged cache row reads as no place.
  if (!j.is_object() || !j["latitude"].is_number() || !j["longitude"].is_number()) return std::nullopt;
  GeoPlace p;
  p.latitude = j["latitude"].get<double>();
  p.longitude = j["longitude"].get<double>();
  p.label = text_of(j, {"label"});
  p.street = text_of(j, {"street"});
  p.number = text_of(j, {"number"});
  p.neighborhood = text_of(j, {"neighborhood"});
  p.city = text_of(j, {"city"});
  p.state = text_of(j, {"state"});
  p.zipCode = text_of(j, {"zipCode"});
  p.country = text_of(j, {"country"});
  return p;
}

// Coordinates as the orders keep them: plain decimals, six places (about 10 cm).
std::string decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

}  // namespace

// Identity of an address, for the cache and for the jobs. The bars keep the parts apart, so street
// "A" with number "12" doesn't match street "A1" with number "2". A change of this format would
// miss the answers already cached and make queued jobs look as if their address had changed.
std::string GeoQuery::key() const {
  std::string k;
  for (const auto* part : {&street, &number, &neighborhood, &city, &state}) {
    k += fold_for_search(trim(*part));
    k += '|';
  }
  k += cep_digits(zipCode);
  return k;
}

bool GeoQuery::enough() const { return (!trim(street).empty() && !trim(city).empty()) || !cep_digits(zipCode).empty(); }

GeoQuery query_of(const ServiceOrderAddress& a) {
  return {a.addressLine1, a.number, a.neighborhood, a.city, a.state, a.zipCode};
}
GeoQuery query_of(const Address& a) { return {a.addressLine1, a.number, a.neighborhood, a.city, a.state, a.zipCode}; }

// "none" and unknown names both give a null provider, which turns the service off: start(),
// orders_written() and warm() do nothing and locate() reports unavailable.
std::unique_ptr<GeoProvider> make_geo_provider(const GeocoderOptions& options) {
  if (options.provider == "nominatim") return std::make_unique<NominatimProvider>(options);
  if (options.provider == "openrouteservice") return std::make_unique<OpenRouteServiceProvider>(options);
  return nullptr;
}

GeocodingService::GeocodingService(store::Store& store, Clock clock, GeocoderOptions options)
    : store_(store), clock_(std::move(clock)), options_(std::move(options)), provider_(make_geo_provider(options_)) {}

// The thread must be joined before it is destroyed, or std::terminate is called.
GeocodingService::~GeocodingService() { stop(); }

void GeocodingService::start() {
  // A worker already running is left alone. After stop() has joined it a new one may start, which
  // is why the stop flag is cleared below.
  if (!provider_ || worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  worker_ = std::thread([this] { run(); });
}

// Raises the flag, wakes both places where the worker may be waiting, then joins. A request
// already sent is waited for, so this can take as long as that request does.
void GeocodingService::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  { std::lock_guard lock(pace_mutex_); }
  // A waiter holds pace_mutex_ from its test of stopping_ until it sleeps. Locking that mutex once
  // before this call therefore means a waiter that still saw false is already asleep and gets the
  // notification.
  pace_cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Blocks until this caller may send a request, then takes the single request slot; done_turn()
// must follow a successful return, or nobody else gets a turn. People go before the queue: the
// worker's jobs hold back while people_waiting_ isn't zero, even if the interval has passed.
void GeocodingService::wait_turn(bool person) {
  std::unique_lock lock(pace_mutex_);
  if (person) ++people_waiting_;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const bool free = !in_flight_ && now >= next_request_ && (person || people_waiting_ == 0);
    if (free) break;
    if (!person) {
      std::lock_guard stop_lock(mutex_);
      // Only the queue's own requests give up on stop. The exception travels through search() and
      // ask() back to run(), and the job stays pending for the next start.
      if (stopping_) throw std::runtime_error("stopping");
    }
    // With the slot free, the time of the next turn is known and can be waited for. Otherwise the
    // wait depends on another thread, so the state is tested again after 200 ms at the latest.
    if (!in_flight_ && now < next_request_)
      pace_cv_.wait_until(lock, next_request_);
    else
      pace_cv_.wait_for(lock, std::chrono::milliseconds(200));
  }
  if (person) --people_waiting_;
  in_flight_ = true;
}

void GeocodingService::done_turn() {
  {
    std::lock_guard lock(pace_mutex_);
    in_flight_ = false;
    // Counted from the answer: the provider never sees two requests closer than the interval.
    next_request_ = std::chrono::steady_clock::now() + options_.interval;
  }
  pace_cv_.notify_all();
}

std::optional<GeoAnswer> GeocodingService::cache_lookup(const GeoQuery& q) {
  auto s = store_.database().session();
  auto rows = s->query("SELECT found, answer, created_at FROM geocode_cache WHERE provider = $1 AND query = $2",
                       {provider_->name(), q.key()});
  if (rows.empty()) return std::nullopt;
  const bool found = rows[0].integer(0) != 0;
  const auto age = clock_() - rows[0].integer(2);
  if (age > (found ? kFoundTtl : kNotFoundTtl)) return std::nullopt;
  if (!found) return GeoAnswer{GeoAnswer::Kind::notFound, {}, ""};
  auto place = place_of(rows[0].text(1));
  if (!place) return std::nullopt;
  return GeoAnswer{GeoAnswer::Kind::found, *place, ""};
}

void GeocodingService::store_answer(const GeoQuery& q, const GeoAnswer& a) {
  if (a.kind == GeoAnswer::Kind::unavailable) return;  // asked again next time
  const bool found = a.kind == GeoAnswer::Kind::found;
  auto s = store_.database().session();
  s->execute(
      "INSERT INTO geocode_cache (provider, query, found, answer, created_at) VALUES ($1, $2, $3, $4, $5) "
      "ON CONFLICT (provider, query) DO UPDATE SET found = excluded.found, answer = excluded.answer, "
      "created_at = excluded.created_at",
      {provider_->name(), q.key(), std::int64_t{found ? 1 : 0}, found ? place_json(a.place).dump() : std::string(),
       clock_()});
}

GeoAnswer GeocodingService::ask(const GeoQuery& q, bool person) {
  if (auto kept = cache_lookup(q)) return *kept;
  // Tells whether a turn is held. A search may ask for several: the earlier turn ends before the
  // next is awaited, since wait_turn() would otherwise wait for a slot that this very call
  // occupies.
  bool holding = false;
  GeoAnswer a;
  try {
    a = provider_->search(q, [&] {
      if (holding) done_turn();
      wait_turn(person);
      holding = true;
    });
  } catch (...) {
    if (holding) done_turn();
    throw;
  }
  if (holding) done_turn();
  store_answer(q, a);
  return a;
}

// For callers who need the result now: it runs on their thread and with people's priority. An
// address with too little to search for is answered as not found, without a request or a cache
// row.
GeoAnswer GeocodingService::locate(const GeoQuery& q) {
  if (!provider_) return {GeoAnswer::Kind::unavailable, {}, "no geocoder"};
  if (!q.enough()) return {GeoAnswer::Kind::notFound, {}, ""};
  return ask(q, true);
}

// Looks only in the cache, so it never waits for the provider; expired and not-found entries count
// as nothing.
std::optional<GeoPlace> GeocodingService::cached(const GeoQuery& q) {
  if (!provider_ || !q.enough()) return std::nullopt;
  auto a = cache_lookup(q);
  if (!a || a->kind != GeoAnswer::Kind::found) return std::nullopt;
  return a->place;
}

void GeocodingService::orders_written(UserId user, std::vector<std::int64_t> ids) {
  if (!provider_ || ids.empty()) return;
  {
    std::lock_guard lock(mutex_);
    written_.emplace_back(user, std::move(ids));
  }
  wake_.notify_all();
}

// Has the worker look an address up ahead of need. The worker drops the answer, which survives
// only in the cache for a later cached() or locate().
void GeocodingService::warm(const Address& address) {
  if (!provider_ || !query_of(address).enough()) return;
  {
    std::lock_guard lock(mutex_);
    warm_.push_back(address);
  }
  wake_.notify_all();
}

// Brings the job rows in line with orders just written. Each batch of up to 200 has its own
// transaction, so 450 ids take three: 200, 200 and 50.
void GeocodingService::consider(UserId user, const std::vector<std::int64_t>& ids) {
  const auto now = clock_();
  for (std::size_t from = 0; from < ids.size(); from += kConsiderBatch) {
    auto s = store_.database().session();
    store::Transaction tx(*s, true);
    for (std::size_t i = from; i < std::min(ids.size(), from + kConsiderBatch); ++i) {
      const auto id = ids[i];
      auto order = store_.service_orders().find(user, id);
      if (!order) continue;
      const auto address = order->fields.customerAddress.value_or(ServiceOrderAddress{});
      const auto q = query_of(address);
      const auto key = q.key();
      auto job = s->query("SELECT query, state, latitude, longitude FROM geocode_jobs WHERE order_id = $1", {id});
      const auto place = order_place(order->fields);
      // Coordinates the queue wrote are its own to replace; any others were typed by a person.
      const bool auto_place = place && !job.empty() && job[0].text(1) == "found" && place->latitude == job[0].text(2) &&
                              place->longitude == job[0].text(3);
      if (place && !auto_place) continue;
      // The same address needs no new job while its job is pending or has failed, nor while the
      // found coordinates are still on the order. If those were cleared, the address is queued
      // again.
      if (!job.empty() && job[0].text(0) == key && (job[0].text(1) != "found" || auto_place)) continue;
      const bool incomplete = !q.enough();
      const Params p = {id,
                        user,
                        key,
                        std::string(incomplete ? "failed" : "pending"),
                        std::string(incomplete ? kReasonIncomplete : ""),
                        now,
                        now};
      // On conflict, latitude and longitude are left as they were: they hold the coordinates the
      // queue wrote last, by which work_one() recognises them as its own to replace.
      s->execute(
          "INSERT INTO geocode_jobs (order_id, user_id, query, state, reason, attempts, next_at, queued_at, latitude, "
          "longitude) VALUES ($1, $2, $3, $4, $5, 0, $6, $7, '', '') ON CONFLICT (order_id) DO UPDATE SET "
          "query = excluded.query, state = excluded.state, reason = excluded.reason, attempts = 0, "
          "next_at = excluded.next_at, queued_at = excluded.queued_at",
          p);
    }
    tx.commit();
  }
}

// Handles the longest-queued job that is due and returns true if there was one, even when it
// failed or was put off; false tells run() that it may sleep.
bool GeocodingService::work_one() {
  const auto now = clock_();
  std::int64_t order_id = 0, user = 0, attempts = 0;
  std::string key;
  {
    auto s = store_.database().session();
    auto rows = s->query(
        "SELECT order_id, user_id, query, attempts FROM geocode_jobs WHERE state = 'pending' AND next_at <= $1 "
        "ORDER BY queued_at, order_id LIMIT 1",
        {now});
    if (rows.empty()) return false;
    order_id = rows[0].integer(0);
    user = rows[0].integer(1);
    key = rows[0].text(2);
    attempts = rows[0].integer(3);
  }
  auto order = store_.service_orders().find(user, order_id);
  const auto address = order && order->fields.customerAddress ? *order->fields.customerAddress : ServiceOrderAddress{};
  const auto q = query_of(address);
  auto s = store_.database().session();
  // A key that no longer matches means the row describes an earlier address. If the new one can be
  // searched for, the row takes its key and stays pending for the next pass; otherwise it fails. A
  // missing order's job fails too, so it isn't picked again.
  if (!order || q.key() != key) {
    // Changed meanwhile: its new address has its own turn.
    if (!order || !q.enough())
      s->execute("UPDATE geocode_jobs SET state = 'failed', reason = $2 WHERE order_id = $1 AND query = $3",
                 {order_id, std::string(kReasonIncomplete), key});
    else
      s->execute("UPDATE geocode_jobs SET query = $2 WHERE order_id = $1 AND query = $3", {order_id, q.key(), key});
    return true;
  }
  std::string prev_lat, prev_lng;
  {
    auto job = s->query("SELECT latitude, longitude FROM geocode_jobs WHERE order_id = $1", {order_id});
    if (!job.empty()) prev_lat = job[0].text(0), prev_lng = job[0].text(1);
  }
  // True when the queue may write the order's coordinates: it has none, or they equal, as text,
  // what the queue last wrote. With nothing recorded, coordinates already present count as typed.
  const auto ours = [&](const ServiceOrderFields& f) {
    const auto place = order_place(f);
    return !place || (!prev_lat.empty() && place->latitude == prev_lat && place->longitude == prev_lng);
  };
  if (!ours(order->fields)) {
    s->execute("UPDATE geocode_jobs SET state = 'typed', reason = '' WHERE order_id = $1", {order_id});
    return true;
  }
  const auto answer = ask(q, false);
  if (answer.kind == GeoAnswer::Kind::unavailable) {
    // With attempts at 3 and retrySeconds at 300, the first failure puts the job off by 300 s, the
    // second by 600 s, and the third marks it failed.
    const auto tries = attempts + 1;
    if (tries >= options_.attempts) {
      s->execute(
          "UPDATE geocode_jobs SET state = 'failed', reason = $2, attempts = $3 WHERE order_id = $1",
          {order_id, "Serviço de localização indisponível (" + answer.detail + "); tente de novo mais tarde", tries});
    } else {
      s->execute("UPDATE geocode_jobs SET attempts = $2, next_at = $3 WHERE order_id = $1",
                 {order_id, tries, clock_() + options_.retrySeconds * tries});
    }
    return true;
  }
  if (answer.kind == GeoAnswer::Kind::notFound) {
    // The query condition spares a job that was given a new address while the provider was being
    // asked; its row stays as it is.
    s->execute("UPDATE geocode_jobs SET state = 'failed', reason = $2 WHERE order_id = $1 AND query = $3",
               {order_id, std::string(kReasonNotFound), key});
    return true;
  }
  // Formatted once, so that the order and the job get the very same text; later checks compare
  // these strings for equality.
  const auto lat = decimal(answer.place.latitude), lng = decimal(answer.place.longitude);
  // Set only once the callback accepts the write. If it refuses, the job is closed as typed, not
  // as found.
  bool written = false;
  store_.service_orders().modify(
      user, order_id,
      [&](ServiceOrder& o) {
        // Checked again in the write: a person may have typed coordinates or a new address meanwhile.
        const auto addr = o.fields.customerAddress.value_or(ServiceOrderAddress{});
        if (query_of(addr).key() != key || !ours(o.fields)) return false;
        o.fields.latitude = lat;
        o.fields.longitude = lng;
        written = true;
        return true;
      },
      clock_());
  if (written)
    s->execute(
        "UPDATE geocode_jobs SET state = 'found', reason = '', latitude = $2, longitude = $3 "
        "WHERE order_id = $1 AND query = $4",
        {order_id, lat, lng, key});
  else
    s->execute("UPDATE geocode_jobs SET state = 'typed', reason = '' WHERE order_id = $1 AND query = $2",
               {order_id, key});
  return true;
}

void GeocodingService::catch_up() {
  // Orders written while no queue ran (before this version, or when a stop came between a
  // write and its bookkeeping) and still without coordinates: each gets its job row, so the
  // scan ends.
  for (int round = 0; round < 100; ++round) {
    // One start covers at most 100 rounds of 1,000 orders, and a stop is noticed after each round.
    std::vector<std::pair<UserId, std::int64_t>> found;
    {
      auto s = store_.database().session();
      for (const auto& r :
           s->query("SELECT user_id, id FROM service_orders o WHERE (o.latitude = '' OR o.longitude = '') AND "
                    "(o.address_latitude = '' OR o.address_longitude = '') AND NOT EXISTS "
                    "(SELECT 1 FROM geocode_jobs j WHERE j.order_id = o.id) ORDER BY o.id LIMIT 1000"))
        found.emplace_back(r.integer(0), r.integer(1));
    }
    if (found.empty()) return;
    std::map<UserId, std::vector<std::int64_t>> by_user;
    for (const auto& [user, id] : found) by_user[user].push_back(id);
    for (const auto& [user, ids] : by_user) consider(user, ids);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
}

bool GeocodingService::pace_ready() {
  std::lock_guard lock(pace_mutex_);
  return !in_flight_ && std::chrono::steady_clock::now() >= next_request_;
}

// The worker's loop. Written orders come first, warm addresses second, and only then a pending
// job. An item handled leads back to the top, so new writes are noticed between jobs.
void GeocodingService::run() {
  try {
    catch_up();
  } catch (const std::exception& e) {
    std::cerr << "[geocoder] queue: " << e.what() << "\n";
  }
  for (;;) {
    std::optional<std::pair<UserId, std::vector<std::int64_t>>> written;
    std::optional<Address> warm;
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      if (!written_.empty()) {
        written = std::move(written_.front());
        written_.pop_front();
      } else if (!warm_.empty()) {
        warm = std::move(warm_.front());
        warm_.pop_front();
      }
    }
    try {
      if (written) {
        consider(written->first, written->second);
        continue;
      }
      if (warm) {
        locate(query_of(*warm));
        continue;
      }
      // While the provider's pace holds the next request back, written orders are still taken
      // in (and a restart finds them queued).
      if (!pace_ready()) {
        std::chrono::steady_clock::time_point until;
        {
          std::lock_guard lock(pace_mutex_);
          // The floor of 20 ms matters while a request is in flight: next_request_ may then lie in
          // the past, and the loop would spin without it.
          until = std::max(next_request_, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        }
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, until, [&] { return stopping_ || !written_.empty() || !warm_.empty(); });
        continue;
      }
      if (work_one()) continue;
    } catch (const std::exception& e) {
      {
        std::lock_guard lock(mutex_);
        // Stopping can surface here as the exception from wait_turn(), so the flag is tested
        // before anything is logged as an error.
        if (stopping_) return;
      }
      std::cerr << "[geocoder] queue: " << e.what() << "\n";
    }
    // Nothing due: sleep until something is written or a retry falls due.
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    // A retry that falls due doesn't signal wake_, so the table is looked at again after five
    // seconds at most.
    wake_.wait_for(lock, std::chrono::seconds(5), [&] { return stopping_ || !written_.empty() || !warm_.empty(); });
  }
}

// Reports one user's run under way and the orders that could not be placed. With no job pending,
// total, found and done keep their initial values; the list of unplaced orders is filled either
// way.
GeocodingProgress GeocodingService::progress(UserId user) {
  GeocodingProgress p;
  auto s = store_.database().session();
  auto pending =
      s->query("SELECT COUNT(*), MIN(queued_at) FROM geocode_jobs WHERE user_id = $1 AND state = 'pending'", {user});
  p.pending = pending.empty() ? 0 : pending[0].integer(0);
  if (p.pending > 0) {
    // The run under way: everything queued since its oldest pending order.
    auto total = s->query(
        "SELECT COUNT(*), SUM(CASE WHEN state = 'found' THEN 1 ELSE 0 END) FROM geocode_jobs "
        "WHERE user_id = $1 AND queued_at >= $2",
        {user, pending[0].integer(1)});
    p.total = total[0].integer(0);
    p.found = total[0].is_null(1) ? 0 : total[0].integer(1);
    // Done means no longer pending, failures included: ten jobs queued together, with four
    // pending, five found and one failed, give total 10, found 5 and done 6.
    p.done = p.total - p.pending;
  }
  auto failed = s->query(
      "SELECT order_id, reason FROM geocode_jobs WHERE user_id = $1 AND state = 'failed' ORDER BY order_id LIMIT 500",
      {user});
  for (const auto& r : failed) {
    auto o = store_.service_orders().find(user, r.integer(0));
    // Orders removed since, or given coordinates by other means, are left out although their job
    // row still says failed.
    if (!o || order_place(o->fields)) continue;
    GeocodingProgress::Unplaced u;
    u.serviceOrderId = o->id;
    u.identifierNumber = o->fields.identifierNumber;
    u.customer = o->fields.customer;
    if (o->fields.customerAddress) {
      const auto& a = *o->fields.customerAddress;
      // Empty parts take their separator with them: "Rua A, 10 - Campinas/SP", or "Rua A -
      // Campinas" without number and state.
      u.address = trim(a.addressLine1 + (a.number.empty() ? "" : ", " + a.number) +
                       (a.city.empty() ? "" : " - " + a.city) + (a.state.empty() ? "" : "/" + a.state));
    }
    u.reason = r.text(1);
    p.unplaced.push_back(std::move(u));
  }
  return p;
}

}  // namespace tarvo
