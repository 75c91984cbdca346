// The server's geocoder over HTTP, against a loopback stand-in of a search API: orders placed by
// the queue at the provider's pace, typed coordinates left alone, unplaceable addresses listed,
// the queue resumed after a restart, the forms' lookup (found, not found, slow, refusing, kept),
// and a route that starts at the profile's address.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Answers structured searches as the public search API does: a list with the first place, an
// empty list when nothing matches. Places are looked up by street (or by CEP alone).
class FakeGeocoder {
 public:
  enum class Mode { answer, slow, refuse };

  FakeGeocoder() {
    srv_.Get("/geo/search", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(Clock::now());
        queries_.push_back(req.has_param("street") ? req.get_param_value("street")
                                                   : "cep:" + req.get_param_value("postalcode"));
        agents_.push_back(req.get_header_value("User-Agent"));
      }
      if (mode == Mode::slow) {
        // Answers only when the fake ends: slower than any time limit the server keeps.
        std::unique_lock lock(mutex_);
        held_.wait(lock, [this] { return ending_; });
      }
      if (mode == Mode::refuse) {
        res.status = 503;
        return;
      }
      const auto key = req.has_param("street") ? req.get_param_value("street") : req.get_param_value("postalcode");
      json out = json::array();
      if (auto it = places.find(key); it != places.end())
        out.push_back({{"lat", it->second.first},
                       {"lon", it->second.second},
                       {"display_name", key + ", Belo Horizonte, Minas Gerais, Brasil"},
                       {"address",
                        {{"road", "Rua da Bahia"},
                         {"suburb", "Centro"},
                         {"city", "Belo Horizonte"},
                         {"state", "Minas Gerais"},
                         {"ISO3166-2-lvl4", "BR-MG"},
                         {"postcode", "30160-011"}}}});
      res.set_content(out.dump(), "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeGeocoder() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    held_.notify_all();
    srv_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/geo"; }
  std::vector<std::string> queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  std::vector<Clock::time_point> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  std::vector<std::string> agents() {
    std::lock_guard lock(mutex_);
    return agents_;
  }

  // street as sent ("{number} {street}") or CEP → latitude, longitude (as the API writes them: text).
  std::map<std::string, std::pair<std::string, std::string>> places = {
      {"1000 Rua da Bahia", {"-19.9191", "-43.9386"}}, {"200 Avenida Afonso Pena", {"-19.9245", "-43.9352"}},
      {"50 Rua Sergipe", {"-19.9320", "-43.9330"}},    {"500 Avenida Amazonas", {"-19.9170", "-43.9450"}},
      {"30160-011", {"-19.9200", "-43.9400"}},
  };
  std::atomic<Mode> mode{Mode::answer};

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable held_;
  bool ending_ = false;
  std::vector<Clock::time_point> arrivals_;
  std::vector<std::string> queries_, agents_;
};

std::function<void(Config&)> with_geocoder(const FakeGeocoder& g, long interval_ms) {
  return [url = g.url(), interval_ms](Config& c) {
    c.geocoder.provider = "nominatim";
    c.geocoder.baseUrl = url;
    c.geocoder.interval = std::chrono::milliseconds(interval_ms);
    // Far above a loopback answer on a busy machine; the slow stand-in never answers in time.
    c.geocoder.timeout = std::chrono::seconds(5);
    c.geocoder.retrySeconds = 0;
    c.geocoder.attempts = 2;
  };
}

json address(const std::string& street, const std::string& number) {
  return {{"addressLine1", street}, {"number", number}, {"city", "Belo Horizonte"}, {"state", "MG"}};
}

std::int64_t make_order(TestServer& s, const Account& a, const std::string& customer, json addr, json extra = {}) {
  json body = {{"customer", customer}, {"receiveDate", "2025-03-10"}, {"typologyId", 2}};
  if (!addr.is_null()) body["customerAddress"] = std::move(addr);
  if (extra.is_object()) body.merge_patch(extra);
  auto r = s.post("/api/os", body, a.token);
  if (r.status != 201) throw std::runtime_error("order create failed: " + r.text);
  return r.body["data"]["id"].get<std::int64_t>();
}

json order_of(TestServer& s, const Account& a, std::int64_t id) {
  return s.get("/api/os/" + std::to_string(id), a.token).body["data"];
}

// Polls the progress until the queue has nothing pending (a generous bound: never a speed test).
json settled(TestServer& s, const Account& a) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto p = s.get("/api/geocoding/progress", a.token).body["data"];
    if (p["pending"] == 0) return p;
    if (Clock::now() > until) throw std::runtime_error("queue never settled: " + p.dump());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Waits for the queue to have read what was just written (it reads in its own thread).
void wait_for(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (Clock::now() > until) throw std::runtime_error("condition never met");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(Geocoding, OrdersArePlacedByThemselvesAtTheProvidersPaceAndTypedCoordinatesStay) {
  FakeGeocoder g;
  TestServer s(with_geocoder(g, 150));
  auto a = register_account(s, "ana@example.com");

  const auto bahia = make_order(s, a, "Bahia", address("Rua da Bahia", "1000"));
  const auto pena = make_order(s, a, "Pena", address("Avenida Afonso Pena", "200"));
  const auto typed = make_order(s, a, "Typed", address("Rua Sergipe", "50"),
                                {{"latitude", "-20.000000"}, {"longitude", "-44.000000"}});
  const auto nowhere = make_order(s, a, "Nowhere", address("Rua Inexistente", "1"));
  const auto bare = make_order(s, a, "Bare", json());
  // An import goes to the queue as well.
  ASSERT_EQ(s.post("/api/os/import",
                   {{"content",
                     "OS: 9001\nCliente: Amazonas\nEndereço: Avenida Amazonas\nNúmero: 500\n"
                     "Cidade/UF: Belo Horizonte/MG\n"},
                    {"sourceType", "copy_paste"}},
                   a.token)
                .status,
            200);
  wait_for([&] { return g.queries().size() >= 4; });
  auto p = settled(s, a);

  EXPECT_EQ(order_of(s, a, bahia)["latitude"], "-19.919100");
  EXPECT_EQ(order_of(s, a, pena)["longitude"], "-43.935200");
  // A person's coordinates are never replaced, nor is the provider asked for them.
  EXPECT_EQ(order_of(s, a, typed)["latitude"], "-20.000000");
  const auto asked = g.queries();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "50 Rua Sergipe"), 0);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "500 Avenida Amazonas"), 1);

  // What cannot be placed is listed with its reason.
  std::map<std::int64_t, std::string> reasons;
  for (const auto& u : p["unplaced"]) reasons[u["serviceOrderId"].get<std::int64_t>()] = u["reason"];
  EXPECT_EQ(reasons.size(), 2u) << p.dump();
  EXPECT_EQ(reasons[nowhere], "Endereço não encontrado pelo serviço de localização");
  EXPECT_EQ(reasons[bare], "Endereço incompleto: informe rua e cidade, ou o CEP");

  // One request at a time, the interval between an answer and the next request, a named client.
  const auto times = g.arrivals();
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(150)) << "requests " << i - 1 << " and " << i;
  for (const auto& agent : g.agents()) EXPECT_EQ(agent.rfind("Tarvo/", 0), 0u) << agent;

  // A new address replaces coordinates the queue found...
  ASSERT_EQ(
      s.put("/api/os/" + std::to_string(bahia), {{"customerAddress", address("Rua Sergipe", "50")}}, a.token).status,
      200);
  wait_for([&] { return order_of(s, a, bahia)["latitude"] == "-19.932000"; });
  // ...but never coordinates a person typed.
  ASSERT_EQ(s.put("/api/os/" + std::to_string(pena),
                  {{"latitude", "-19.5"}, {"longitude", "-43.5"}, {"customerAddress", address("Rua da Bahia", "1000")}},
                  a.token)
                .status,
            200);
  const auto before = g.queries().size();
  // The queue reads written orders in turn: once this later one is placed, the change above was seen.
  const auto marker = make_order(s, a, "Marker", address("Avenida Amazonas", "500"));
  wait_for([&] { return !order_of(s, a, marker)["latitude"].is_null(); });
  settled(s, a);
  EXPECT_EQ(order_of(s, a, pena)["latitude"], "-19.5");
  EXPECT_EQ(g.queries().size(), before);  // the marker's address was kept from the import: no request
}

TEST(Geocoding, TheQueueResumesAfterARestartAndAsksEachAddressOnce) {
  FakeGeocoder g;
  // A minute between requests: the first order is asked, the others wait their turn.
  TestServer s(with_geocoder(g, 60000));
  auto a = register_account(s, "ana@example.com");
  std::vector<std::int64_t> ids = {make_order(s, a, "A", address("Rua da Bahia", "1000")),
                                   make_order(s, a, "B", address("Avenida Afonso Pena", "200")),
                                   make_order(s, a, "C", address("Rua Sergipe", "50"))};
  wait_for([&] { return g.queries().size() == 1; });
  wait_for([&] { return !order_of(s, a, ids[0])["latitude"].is_null(); });
  // The queue takes the later orders in while the pace holds its next request back.
  wait_for([&] { return s.get("/api/geocoding/progress", a.token).body["data"]["total"] == 3; });
  auto p = s.get("/api/geocoding/progress", a.token).body["data"];
  EXPECT_EQ(p["pending"], 2);
  EXPECT_EQ(p["total"], 3);
  EXPECT_EQ(p["done"], 1);

  s.restart([](Config& c) { c.geocoder.interval = std::chrono::milliseconds(0); });
  wait_for([&] {
    return std::all_of(ids.begin(), ids.end(), [&](auto id) { return !order_of(s, a, id)["latitude"].is_null(); });
  });
  EXPECT_EQ(settled(s, a)["unplaced"].size(), 0u);
  EXPECT_EQ(g.queries().size(), 3u);
}

TEST(Geocoding, TheFormsLookupAnswersFoundNotFoundAndAProviderThatFails) {
  FakeGeocoder g;
  TestServer s(with_geocoder(g, 0));
  auto a = register_account(s, "ana@example.com");

  auto r = s.get("/api/geocode?cep=30160-011", a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_DOUBLE_EQ(r.body["data"]["latitude"].get<double>(), -19.92);
  EXPECT_EQ(r.body["data"]["state"], "MG");
  EXPECT_EQ(r.body["data"]["street"], "Rua da Bahia");
  // Asked again: from what the server kept.
  EXPECT_EQ(s.get("/api/geocode?cep=30160011", a.token).status, 200);
  EXPECT_EQ(g.queries().size(), 1u);

  struct Case {
    const char* name;
    FakeGeocoder::Mode mode;
    std::string query;
    int status;
  };
  const Case cases[] = {
      {"unknown street", FakeGeocoder::Mode::answer, "street=Rua%20Nenhuma&number=1&city=Belo%20Horizonte", 404},
      {"nothing to look for", FakeGeocoder::Mode::answer, "city=Belo%20Horizonte", 400},
      {"no sign in", FakeGeocoder::Mode::answer, "", 401},
      {"slow provider", FakeGeocoder::Mode::slow, "cep=30110-000", 503},
      {"refusing provider", FakeGeocoder::Mode::refuse, "cep=30120-000", 503},
      {"street too long", FakeGeocoder::Mode::answer, "street=" + std::string(201, 'a') + "&city=BH", 400},
  };
  for (const auto& c : cases) {
    g.mode = c.mode;
    auto reply = s.get("/api/geocode?" + c.query, c.status == 401 ? "" : a.token);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.text;
    if (c.status == 503)
      EXPECT_EQ(reply.body["message"], "O serviço de localização não respondeu. Tente novamente em instantes.");
  }
  // A failure is not kept: the provider is asked again once it answers.
  g.mode = FakeGeocoder::Mode::answer;
  g.places["30120-000"] = {"-19.93", "-43.94"};
  EXPECT_EQ(s.get("/api/geocode?cep=30120-000", a.token).status, 200);
}

TEST(Geocoding, ARouteFromTheProfileAddressIsARoundTripFromIt) {
  FakeGeocoder g;
  TestServer s(with_geocoder(g, 0));
  auto a = register_account(s, "ana@example.com");
  json profile = {{"name", "Ana"}, {"address", address("Avenida Amazonas", "500")}};
  ASSERT_EQ(s.put("/api/settings/profile", profile, a.token).status, 200);
  const auto one = make_order(s, a, "Um", address("Rua da Bahia", "1000"));
  const auto two = make_order(s, a, "Dois", address("Avenida Afonso Pena", "200"));
  wait_for([&] { return !order_of(s, a, one)["latitude"].is_null() && !order_of(s, a, two)["latitude"].is_null(); });

  auto r = s.post("/api/routes",
                  {{"startDate", "2025-03-12"},
                   {"startTime", "08:00"},
                   {"endTime", "18:00"},
                   {"visitDurationMinutes", 45},
                   {"useUserAddress", true},
                   {"serviceOrderIds", {one, two}},
                   {"optimizedOrder", true}},
                  a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  const auto route = r.body["data"];
  EXPECT_EQ(route["startAddress"]["latitude"], "-19.917000");
  EXPECT_EQ(route["startAddress"]["longitude"], "-43.945000");
  const auto url = route["googleMapsUrl"].get<std::string>();
  EXPECT_NE(url.find("origin=-19.917000,-43.945000"), std::string::npos) << url;
  EXPECT_NE(url.find("destination=-19.917000,-43.945000"), std::string::npos) << url;
  // The first arrival counts the drive from the office.
  const auto first = route["serviceOrders"][0]["plannedVisitTime"].get<std::string>();
  EXPECT_GT(first, "08:00");
  // The geometry starts and ends there.
  const auto geometry = route["routeGeometry"]["coordinates"];
  ASSERT_GE(geometry.size(), 3u);
  EXPECT_DOUBLE_EQ(geometry.front()[1].get<double>(), -19.917);
  EXPECT_DOUBLE_EQ(geometry.back()[1].get<double>(), -19.917);
}

}  // namespace
}  // namespace tarvo::test
