#pragma once
// Addresses to coordinates: a geocoding provider asked at its own pace (one request at a time,
// a pause between them), its answers kept in the database, and a queue that places the users'
// orders by themselves after they are written.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/geocoder_options.hpp"
#include "domain/clock.hpp"
#include "domain/records.hpp"
#include "store/store.hpp"

namespace tarvo {

// The parts of an address a provider is asked with.
struct GeoQuery {
  std::string street, number, neighborhood, city, state, zipCode;
  // The key of the cache and of a job: the parts folded, so spelling of case and spaces match.
  std::string key() const;
  bool enough() const;  // a street with a city, or a CEP
};

struct GeoPlace {
  double latitude = 0, longitude = 0;
  std::string label, street, number, neighborhood, city, state, zipCode, country;
};

struct GeoAnswer {
  enum class Kind { found, notFound, unavailable } kind = Kind::unavailable;
  GeoPlace place;
  std::string detail;  // why the provider could not answer (for the log and the reason)
};

// One provider's search API.
class GeoProvider {
 public:
  virtual ~GeoProvider() = default;
  virtual const std::string& name() const = 0;
  // May make several requests; `pace` is called before each.
  virtual GeoAnswer search(const GeoQuery& q, const std::function<void()>& pace) = 0;
};
std::unique_ptr<GeoProvider> make_geo_provider(const GeocoderOptions& options);

struct GeocodingProgress {
  std::int64_t pending = 0, total = 0, done = 0, found = 0;
  struct Unplaced {
    std::int64_t serviceOrderId = 0;
    std::string identifierNumber, customer, address, reason;
  };
  std::vector<Unplaced> unplaced;
};

class GeocodingService {
 public:
  GeocodingService(store::Store& store, Clock clock, GeocoderOptions options);
  ~GeocodingService();
  GeocodingService(const GeocodingService&) = delete;
  GeocodingService& operator=(const GeocodingService&) = delete;

  bool enabled() const { return provider_ != nullptr; }
  // For a person waiting: the cache, else the provider (ahead of the queue's requests).
  GeoAnswer locate(const GeoQuery& q);
  // Only what the cache holds: no request.
  std::optional<GeoPlace> cached(const GeoQuery& q);
  // The orders were written (created, imported, changed): those whose address needs locating
  // are queued. Returns at once; the queue's own thread reads the orders.
  void orders_written(UserId user, std::vector<std::int64_t> ids);
  // An address to have in the cache soon (the profile's, when saved).
  void warm(const Address& address);
  GeocodingProgress progress(UserId user);

  // The queue's thread: started by the server, stopped by the destructor.
  void start();
  void stop();

 private:
  void run();
  void catch_up();
  bool pace_ready();
  void consider(UserId user, const std::vector<std::int64_t>& ids);
  bool work_one();  // false when no job is due
  GeoAnswer ask(const GeoQuery& q, bool person);
  void store_answer(const GeoQuery& q, const GeoAnswer& a);
  std::optional<GeoAnswer> cache_lookup(const GeoQuery& q);
  void wait_turn(bool person);
  void done_turn();

  store::Store& store_;
  Clock clock_;
  GeocoderOptions options_;
  std::unique_ptr<GeoProvider> provider_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::pair<UserId, std::vector<std::int64_t>>> written_;
  std::deque<Address> warm_;
  std::thread worker_;

  // The provider's pace, shared by people and the queue; people go first.
  std::mutex pace_mutex_;
  std::condition_variable pace_cv_;
  bool in_flight_ = false;
  int people_waiting_ = 0;
  std::chrono::steady_clock::time_point next_request_{};
};

GeoQuery query_of(const ServiceOrderAddress& a);
GeoQuery query_of(const Address& a);

}  // namespace tarvo
