// Routes over HTTP: the record as the UI reads it, the status rules, one active route per
// order, each user's isolation, bad input changing nothing, stop changes replanning, route
// expenses, and the routing engine with its fallback.
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "test_server.hpp"

namespace tarvo::test {
namespace {

struct Fixture {
  // `tune` adjusts the configuration of this test's server. `s` is declared before `a`, so the
  // server exists when the account is registered.
  explicit Fixture(const std::function<void(Config&)>& tune = {}) : s(tune) {
    a = register_account(s, "ana@example.com");
  }
  TestServer s;
  Account a;
};

std::int64_t id_of(const json& record) { return record["id"].get<std::int64_t>(); }
// `rest` is appended as it stands and brings its own leading slash.
std::string route_path(std::int64_t id, const std::string& rest = "") {
  return "/api/routes/" + std::to_string(id) + rest;
}

// An order at `lat`,`lng` (no position when both are empty).
json order(TestServer& s, const Account& a, const std::string& customer, const std::string& lat = "",
           const std::string& lng = "", json changes = json::object()) {
  json body = {{"typologyId", 2},
               {"customer", customer},
               {"customerPhone", "11999990000"},
               {"receiveDate", "2025-03-10"},
               {"customerAddress",
                {{"addressLine1", "Rua " + customer}, {"number", "10"}, {"city", "São Paulo"}, {"state", "SP"}}},
               {"latitude", lat},
               {"longitude", lng}};
  // A merge patch replaces the given keys, goes into nested objects and leaves the rest. A null in
  // `changes` removes the key from the body rather than sending null.
  body.merge_patch(changes);
  auto r = s.post("/api/os", body, a.token);
  // Setup failures throw, since gtest's ASSERT macros cannot be used in a function that returns a
  // value. The server's text ends up in the test's report.
  if (r.status != 201) throw std::runtime_error("order create failed: " + r.text);
  return r.body["data"];
}

// What the route form sends.
json payload(const std::vector<std::int64_t>& ids, json changes = json::object()) {
  // A complete valid body, so a test that changes one field knows what a refusal is about. The
  // start at -23.5650, -46.6520 is the point from which the distances of `Line` are measured.
  json body = {{"startDate", "2025-03-12"},
               {"startTime", "08:00"},
               {"endTime", "18:00"},
               {"visitDurationMinutes", 30},
               {"vehiclePlate", "abc1d23"},
               {"routeDescription", nullptr},
               {"useUserAddress", false},
               {"startAddress",
                {{"addressLine1", "Av. Paulista"},
                 {"number", "1000"},
                 {"neighborhood", "Bela Vista"},
                 {"city", "São Paulo"},
                 {"state", "SP"},
                 {"zipCode", "01310-100"},
                 {"latitude", "-23.5650"},
                 {"longitude", "-46.6520"}}},
               {"serviceOrderIds", ids},
               {"optimizedOrder", true}};
  // Nested objects are merged: a patch with only latitude and longitude in startAddress keeps the
  // street and the city.
  body.merge_patch(changes);
  return body;
}

json create_route(TestServer& s, const Account& a, const json& body) {
  auto r = s.post("/api/routes", body, a.token);
  if (r.status != 201) throw std::runtime_error("route create failed: " + r.text);
  return r.body["data"];
}

json get_route(TestServer& s, const Account& a, std::int64_t id) {
  auto r = s.get(route_path(id), a.token);
  if (r.status != 200) throw std::runtime_error("route get failed: " + r.text);
  return r.body["data"];
}

// Keeps the order of the stops, so that comparing with a list checks the sequence as well as the
// content.
std::vector<std::int64_t> stop_orders(const json& route) {
  std::vector<std::int64_t> out;
  for (const auto& s : route["serviceOrders"]) out.push_back(s["serviceOrderId"].get<std::int64_t>());
  return out;
}

// The same link read from the order's side; null when the order is on no route. Tests use it to
// see that both sides agree.
json route_id_of_order(TestServer& s, const Account& a, std::int64_t order_id) {
  return s.get("/api/os/" + std::to_string(order_id), a.token).body["data"]["routeId"];
}

// Three orders on a north–south line: near (1 km), far (3 km), middle (2 km) from the start.
struct Line {
  // One degree of latitude is about 111 km, so 0.009 is about 1 km: the orders lie 0.009, 0.027
  // and 0.018 north of the start. They are created in this order, so creation order never equals
  // distance order by accident.
  explicit Line(Fixture& f)
      : near(id_of(order(f.s, f.a, "Perto", "-23.5560", "-46.6520"))),
        far(id_of(order(f.s, f.a, "Longe", "-23.5380", "-46.6520"))),
        middle(id_of(order(f.s, f.a, "Meio", "-23.5470", "-46.6520"))) {}
  std::int64_t near, far, middle;
};

TEST(Routes, ACreatedRouteIsOrderedTimedAndReadAsTheUiExpects) {
  Fixture f;
  Line line(f);
  const auto nowhere = id_of(order(f.s, f.a, "Sem Coordenadas"));
  // The order without a position is sent first and the far one before the near one, so the
  // expected sequence cannot come from the input as sent.
  auto r = f.s.post("/api/routes", payload({nowhere, line.far, line.near, line.middle}), f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  const auto route = r.body["data"];
  EXPECT_EQ(route["status"], "Rascunho");
  EXPECT_EQ(route["routeDate"], "2025-03-12");
  EXPECT_EQ(route["startDate"], "2025-03-12");
  EXPECT_EQ(route["startTime"], "08:00");
  EXPECT_EQ(route["visitDurationMinutes"], 30);
  // The plate was sent in lower case and is stored in capitals.
  EXPECT_EQ(route["vehiclePlate"], "ABC1D23");
  EXPECT_EQ(route["startAddress"]["city"], "São Paulo");
  EXPECT_EQ(route["osCount"], 4);
  // Placed stops by distance from the start, the one without a position last.
  EXPECT_EQ(stop_orders(route), (std::vector<std::int64_t>{line.near, line.middle, line.far, nowhere}));
  const auto& stops = route["serviceOrders"];
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // Sequence numbers start at 1, not at 0.
    EXPECT_EQ(stops[i]["sequence"], i + 1);
    EXPECT_EQ(stops[i]["confirmed"], false);
    EXPECT_EQ(stops[i]["plannedVisitDate"], "2025-03-12");
  }
  EXPECT_EQ(stops[0]["plannedVisitTime"], "08:02");  // 1 km × 1.3 at 40 km/h ≈ 2 min
  EXPECT_EQ(stops[0]["serviceOrder"]["customer"], "Perto");
  EXPECT_EQ(stops[0]["serviceOrder"]["customerAddress"]["addressLine1"], "Rua Perto");
  EXPECT_EQ(stops[0]["serviceOrder"]["customerPhone"], "11999990000");
  // Coordinates come back as the text that was sent, with the trailing zero a number would lose.
  EXPECT_EQ(stops[0]["latitude"], "-23.5560");
  EXPECT_TRUE(stops[0]["serviceOrder"].contains("typology"));
  // 3 km out and back, times the road factor.
  EXPECT_NEAR(route["estimatedKm"].get<double>(), 6 * 1.3, 0.1);
  // The start, three placed stops and the return to the start. The order without a position adds
  // no point.
  EXPECT_EQ(route["routeGeometry"]["coordinates"].size(), 5u);
  // The geometry follows GeoJSON, longitude first.
  EXPECT_EQ(route["routeGeometry"]["coordinates"][0], json::array({-46.652, -23.565}));
  const auto url = route["googleMapsUrl"].get<std::string>();
  // The map link puts latitude first, the reverse of the geometry, with six decimals. The
  // waypoints are separated by an encoded bar, %7C.
  EXPECT_EQ(url.rfind("https://www.google.com/maps/dir/?api=1&origin=-23.565000,-46.652000", 0), 0u) << url;
  EXPECT_NE(url.find("waypoints=-23.556000,-46.652000%7C-23.547000"), std::string::npos) << url;

  // The order without a position belongs to the route like the placed ones.
  for (auto id : {line.near, nowhere}) EXPECT_EQ(route_id_of_order(f.s, f.a, id), id_of(route));

  // The list: the same route with its count and stops; the detail reads back what was stored.
  auto list = f.s.get("/api/routes", f.a.token);
  ASSERT_EQ(list.status, 200) << list.text;
  ASSERT_EQ(list.body["data"].size(), 1u);
  EXPECT_EQ(list.body["data"][0]["osCount"], 4);
  // In the list the customer sits directly on the stop, while the detail nests it in serviceOrder.
  // Index 2 is the far stop after planning.
  EXPECT_EQ(list.body["data"][0]["serviceOrders"][2]["customer"], "Longe");
  EXPECT_EQ(get_route(f.s, f.a, id_of(route))["serviceOrders"], stops);
  // dateFrom includes its own day: the route's date is the same 2025-03-12. The dateTo below is
  // the day before and leaves it out.
  EXPECT_EQ(f.s.get("/api/routes?status=Rascunho&dateFrom=2025-03-12", f.a.token).body["data"].size(), 1u);
  EXPECT_EQ(f.s.get("/api/routes?status=Planejada", f.a.token).body["data"].size(), 0u);
  // The search ignores case and reaches the orders on the route: "longe" finds the stop of
  // "Longe".
  EXPECT_EQ(f.s.get("/api/routes?search=longe", f.a.token).body["data"].size(), 1u);
  EXPECT_EQ(f.s.get("/api/routes?dateTo=2025-03-11", f.a.token).body["data"].size(), 0u);
  // An unknown status is refused instead of quietly matching nothing.
  EXPECT_EQ(f.s.get("/api/routes?status=Feita", f.a.token).status, 400);

  // Delete: the orders leave the route.
  auto d = f.s.del(route_path(id_of(route)), f.a.token);
  ASSERT_EQ(d.status, 200) << d.text;
  for (auto id : {line.near, line.far, nowhere}) EXPECT_TRUE(route_id_of_order(f.s, f.a, id).is_null());
  EXPECT_EQ(f.s.get(route_path(id_of(route)), f.a.token).status, 404);
  // With no routes left the list is an empty array, not null.
  EXPECT_EQ(f.s.get("/api/routes", f.a.token).body["data"], json::array());
}

TEST(Routes, UpdateKeepsTheStoredDurationAndReplansTheStops) {
  Fixture f;
  Line line(f);
  const auto route = create_route(f.s, f.a, payload({line.near, line.far}));
  const auto id = id_of(route);
  // The new list drops the near order, keeps the far one and brings in the middle one, sent in the
  // wrong order to show that an update plans again.
  auto r = f.s.put(route_path(id),
                   payload({line.far, line.middle}, {{"visitDurationMinutes", 60}, {"startTime", "09:00"}}), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["visitDurationMinutes"], 60);
  EXPECT_EQ(stop_orders(r.body["data"]), (std::vector<std::int64_t>{line.middle, line.far}));
  EXPECT_EQ(r.body["data"]["serviceOrders"][1]["plannedVisitTime"], "10:06");  // 3.9 min, a 60-minute visit, 1.95 min
  // An order left out of the new list is free again, and the one that came in points to the route.
  EXPECT_TRUE(route_id_of_order(f.s, f.a, line.near).is_null());
  EXPECT_EQ(route_id_of_order(f.s, f.a, line.middle), id);
  EXPECT_EQ(get_route(f.s, f.a, id)["visitDurationMinutes"], 60);

  // A partial update leaves the rest as it was.
  r = f.s.put(route_path(id), {{"routeDescription", "Zona norte"}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["routeDescription"], "Zona norte");
  EXPECT_EQ(r.body["data"]["startTime"], "09:00");
  EXPECT_EQ(stop_orders(r.body["data"]), (std::vector<std::int64_t>{line.middle, line.far}));
}

TEST(Routes, StopChangesRecomputeAndAReorderKeepsTheUsersOrder) {
  Fixture f;
  Line line(f);
  const auto id = id_of(create_route(f.s, f.a, payload({line.far, line.near})));

  // The added order goes to its place between the two others instead of the end, so adding plans
  // the whole route anew.
  auto r = f.s.post(route_path(id, "/os"), {{"serviceOrderId", line.middle}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(stop_orders(r.body["data"]), (std::vector<std::int64_t>{line.near, line.middle, line.far}));
  EXPECT_EQ(route_id_of_order(f.s, f.a, line.middle), id);
  // The planned length, about 7.8 km, kept to compare with the user's order.
  const double km = r.body["data"]["estimatedKm"].get<double>();

  // Start to far, back to near, on to middle and home is 3 + 2 + 1 + 2 = 8 km, times 1.3 about
  // 10.4. That is 2.6 km more than planned, well over the margin of 1 checked below.
  r = f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", {line.far, line.near, line.middle}}}, f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  const auto reordered = r.body["data"];
  EXPECT_EQ(stop_orders(reordered), (std::vector<std::int64_t>{line.far, line.near, line.middle}));
  EXPECT_GT(reordered["estimatedKm"].get<double>(), km + 1);
  EXPECT_EQ(reordered["serviceOrders"][0]["sequence"], 1);
  // 3 km × 1.3 at 40 km/h is 5.85 minutes, shown as 08:06. The times follow the new order too.
  EXPECT_EQ(reordered["serviceOrders"][0]["plannedVisitTime"], "08:06");

  r = f.s.del(route_path(id, "/os/" + std::to_string(line.near)), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["osCount"], 2);
  EXPECT_TRUE(route_id_of_order(f.s, f.a, line.near).is_null());
  // The stop is gone already, so removing it again finds nothing.
  EXPECT_EQ(f.s.del(route_path(id, "/os/" + std::to_string(line.near)), f.a.token).status, 404);
  // Adding an order that is already on this same route is a conflict, not a silent success.
  EXPECT_EQ(f.s.post(route_path(id, "/os"), {{"serviceOrderId", line.far}}, f.a.token).status, 409);
}

TEST(Routes, StatusRulesFromDraftToCompletedAndAFinishedRouteRefusesChanges) {
  Fixture f;
  Line line(f);
  // Without a stop confirmed a draft becomes "Planejada"; with all confirmed, "Confirmada".
  const auto id = id_of(create_route(f.s, f.a, payload({line.near, line.far})));
  // Asks for the list afresh on each call. Index 0 is enough while this is the user's only route,
  // so it is not used once `other` exists.
  const auto listed_status = [&] { return f.s.get("/api/routes", f.a.token).body["data"][0]["status"]; };
  EXPECT_EQ(listed_status(), "Rascunho");
  // A draft cannot be finalized directly.
  EXPECT_EQ(f.s.post(route_path(id, "/finalize"), json::object(), f.a.token).status, 409);
  auto r = f.s.post(route_path(id, "/confirm"), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["status"], "Planejada");
  EXPECT_EQ(listed_status(), "Planejada");  // the list kept before the change is not served again
  // The same request that planned the draft is refused now: from "Planejada" the only way on is
  // "Confirmada", and that needs all stops confirmed.
  r = f.s.post(route_path(id, "/confirm"), json::object(), f.a.token);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["message"], "Confirme todas as OS antes de confirmar a rota");

  // `what` is the last part of the path, "confirm" or "unconfirm".
  const auto stop = [&](std::int64_t order, const char* what) {
    return f.s.patch(route_path(id, "/os/" + std::to_string(order) + "/" + what), json::object(), f.a.token);
  };
  ASSERT_EQ(stop(line.near, "confirm").status, 200);
  r = stop(line.far, "confirm");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["serviceOrders"][1]["confirmed"], true);
  r = f.s.post(route_path(id, "/confirm"), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["status"], "Confirmada");
  // Unconfirming a stop of a confirmed route takes it back to "Planejada".
  EXPECT_EQ(stop(line.far, "unconfirm").body["data"]["status"], "Planejada");
  ASSERT_EQ(stop(line.far, "confirm").status, 200);
  // Confirming the stop again does not bring the route's status back by itself; the route has to
  // be confirmed once more.
  ASSERT_EQ(f.s.post(route_path(id, "/confirm"), json::object(), f.a.token).body["data"]["status"], "Confirmada");
  r = f.s.post(route_path(id, "/finalize"), json::object(), f.a.token);
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["status"], "Concluída");

  // The whole record, compared after the refusals to show that none of them left a partial change.
  const auto before = get_route(f.s, f.a, id);
  // The requests run here, in the order written, as a braced list guarantees. Deleting comes last
  // so that the others meet an existing route.
  const std::vector<Reply> refused = {
      f.s.put(route_path(id), payload({line.near}), f.a.token),
      f.s.post(route_path(id, "/os"), {{"serviceOrderId", line.middle}}, f.a.token),
      f.s.del(route_path(id, "/os/" + std::to_string(line.near)), f.a.token),
      f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", {line.far, line.near}}}, f.a.token),
      stop(line.near, "unconfirm"),
      f.s.post(route_path(id, "/confirm"), json::object(), f.a.token),
      f.s.post(route_path(id, "/finalize"), json::object(), f.a.token),
      f.s.del(route_path(id), f.a.token)};
  // A finished route answers 409 to each of them, with a message the user can be shown.
  for (const auto& x : refused) {
    EXPECT_EQ(x.status, 409) << x.text;
    EXPECT_FALSE(x.body.value("message", "").empty());
  }
  EXPECT_EQ(get_route(f.s, f.a, id), before);

  // A draft with every stop confirmed goes straight to "Confirmada".
  const auto other = id_of(create_route(f.s, f.a, payload({line.middle})));
  ASSERT_EQ(
      f.s.patch(route_path(other, "/os/" + std::to_string(line.middle) + "/confirm"), json::object(), f.a.token).status,
      200);
  EXPECT_EQ(f.s.post(route_path(other, "/confirm"), json::object(), f.a.token).body["data"]["status"], "Confirmada");
}

TEST(Routes, AnOrderSitsOnOneActiveRouteOnly) {
  Fixture f;
  Line line(f);
  const auto first = id_of(create_route(f.s, f.a, payload({line.near, line.far})));
  // The far order is taken and the middle one is free. The request fails as a whole: no route is
  // made and the middle order stays free, as the next checks show.
  auto r = f.s.post("/api/routes", payload({line.middle, line.far}), f.a.token);
  EXPECT_EQ(r.status, 409);
  // The message names the route that holds the order, so the user knows where to remove it.
  EXPECT_NE(r.body["message"].get<std::string>().find("#" + std::to_string(first)), std::string::npos) << r.text;
  EXPECT_EQ(f.s.get("/api/routes", f.a.token).body["data"].size(), 1u);
  EXPECT_TRUE(route_id_of_order(f.s, f.a, line.middle).is_null());

  const auto second = id_of(create_route(f.s, f.a, payload({line.middle})));
  EXPECT_EQ(f.s.post(route_path(second, "/os"), {{"serviceOrderId", line.near}}, f.a.token).status, 409);
  // An update is held to the same rule as creation and adding a stop, and when refused it leaves
  // the stored stops alone.
  EXPECT_EQ(f.s.put(route_path(second), payload({line.middle, line.near}), f.a.token).status, 409);
  EXPECT_EQ(stop_orders(get_route(f.s, f.a, second)), std::vector<std::int64_t>{line.middle});

  // Once it left the first route it may join the second.
  ASSERT_EQ(f.s.del(route_path(first, "/os/" + std::to_string(line.near)), f.a.token).status, 200);
  EXPECT_EQ(f.s.post(route_path(second, "/os"), {{"serviceOrderId", line.near}}, f.a.token).status, 200);
  EXPECT_EQ(route_id_of_order(f.s, f.a, line.near), second);

  // A cancelled order never joins a route.
  const auto cancelled = id_of(order(f.s, f.a, "Cancelada", "-23.55", "-46.65"));
  ASSERT_EQ(f.s.patch("/api/os/" + std::to_string(cancelled) + "/status", {{"status", "Cancelada"}}, f.a.token).status,
            200);
  EXPECT_EQ(f.s.post(route_path(second, "/os"), {{"serviceOrderId", cancelled}}, f.a.token).status, 409);
}

TEST(Routes, EachUserSeesAndChangesOnlyTheirOwn) {
  Fixture f;
  Line line(f);
  const auto id = id_of(create_route(f.s, f.a, payload({line.near})));
  const auto bia = register_account(f.s, "bia@example.com");
  // An order of the second user, needed to try the mix in the other direction.
  const auto hers = id_of(order(f.s, bia, "Dela", "-23.55", "-46.65"));
  EXPECT_EQ(f.s.get("/api/routes", bia.token).body["data"], json::array());
  // Another user's route answers 404, like one that does not exist, so its presence is not
  // revealed.
  EXPECT_EQ(f.s.get(route_path(id), bia.token).status, 404);
  EXPECT_EQ(f.s.put(route_path(id), {{"routeDescription", "x"}}, bia.token).status, 404);
  EXPECT_EQ(f.s.del(route_path(id), bia.token).status, 404);
  EXPECT_EQ(f.s.post(route_path(id, "/confirm"), json::object(), bia.token).status, 404);
  EXPECT_EQ(f.s.get(route_path(id, "/expenses"), bia.token).status, 404);
  // Her own route cannot take Ana's order, nor Ana's route hers.
  EXPECT_EQ(f.s.post("/api/routes", payload({line.far}), bia.token).status, 400);
  // Another user's order is bad input, 400, and not a conflict, which would tell that it exists.
  EXPECT_EQ(f.s.post(route_path(id, "/os"), {{"serviceOrderId", hers}}, f.a.token).status, 400);
  EXPECT_EQ(f.s.get("/api/routes").status, 401);
  // After all the refused requests the route still has its one stop.
  EXPECT_EQ(stop_orders(get_route(f.s, f.a, id)), std::vector<std::int64_t>{line.near});
}

TEST(Routes, BadInputIsRefusedWithAMessageAndChangesNothing) {
  Fixture f;
  Line line(f);
  // The near and far orders are taken and the middle one is left free. The cases that use the
  // middle order alone are thus refused for their bad field, not because the order is on a route.
  const auto id = id_of(create_route(f.s, f.a, payload({line.near, line.far})));
  const auto before = get_route(f.s, f.a, id);
  const auto bia = register_account(f.s, "bia@example.com");
  const auto hers = id_of(order(f.s, bia, "Dela"));

  // Pairs a label with its reply, since the failing line in the loop would be the same for all
  // cases.
  struct Case {
    const char* what;
    Reply reply;
  };
  // All requests are sent while this list is built, in the order written; the loop only checks the
  // replies. A case that went through by mistake could disturb the later ones, so look at the
  // first label that fails.
  const std::vector<Case> cases = {
      {"unknown order", f.s.post("/api/routes", payload({line.near, 999999}), f.a.token)},
      {"another user's order", f.s.post("/api/routes", payload({hers}), f.a.token)},
      {"empty list", f.s.post("/api/routes", payload({}), f.a.token)},
      {"no list", f.s.post("/api/routes", {{"startDate", "2025-03-12"}}, f.a.token)},
      {"repeated order", f.s.post("/api/routes", payload({line.middle, line.middle}), f.a.token)},
      {"bad date", f.s.post("/api/routes", payload({line.middle}, {{"startDate", "12/03/2025"}}), f.a.token)},
      // The dates and coordinates of every family: years 1900–2199, plain decimals in range.
      {"year 9999", f.s.post("/api/routes", payload({line.middle}, {{"startDate", "9999-12-31"}}), f.a.token)},
      {"year 0", f.s.post("/api/routes", payload({line.middle}, {{"startDate", "0000-01-01"}}), f.a.token)},
      {"year 2200", f.s.post("/api/routes", payload({line.middle}, {{"startDate", "2200-01-01"}}), f.a.token)},
      {"time part of text",
       f.s.post("/api/routes", payload({line.middle}, {{"startDate", "2026-12-18Tabc"}}), f.a.token)},
      {"exponent coordinate",
       f.s.post("/api/routes",
                payload({line.middle}, {{"startAddress", {{"latitude", "1e1"}, {"longitude", "-46.6"}}}}), f.a.token)},
      {"comma coordinate",
       f.s.post("/api/routes",
                payload({line.middle}, {{"startAddress", {{"latitude", "-23,5"}, {"longitude", "-46.6"}}}}),
                f.a.token)},
      {"list: year 2200", f.s.get("/api/routes?dateFrom=2200-01-01", f.a.token)},
      {"list: time part of text", f.s.get("/api/routes?dateTo=2026-12-18Tabc", f.a.token)},
      {"update: year 1899", f.s.put(route_path(id), {{"startDate", "1899-12-31"}}, f.a.token)},
      {"bad time", f.s.post("/api/routes", payload({line.middle}, {{"startTime", "8h"}}), f.a.token)},
      {"end before start", f.s.post("/api/routes", payload({line.middle}, {{"endTime", "07:00"}}), f.a.token)},
      {"list of text", f.s.post("/api/routes", payload({}, {{"serviceOrderIds", "1,2"}}), f.a.token)},
      {"not an object", f.s.send("POST", "/api/routes", "[1]", f.a.token)},
      {"update: unknown order", f.s.put(route_path(id), payload({line.near, 999999}), f.a.token)},
      {"update: empty list", f.s.put(route_path(id), payload({}), f.a.token)},
      {"update: bad time", f.s.put(route_path(id), {{"endTime", "25:00"}}, f.a.token)},
      {"update: bad duration", f.s.put(route_path(id), {{"visitDurationMinutes", -5}}, f.a.token)},
      // An emptied number field is no duration at all, which a route cannot have.
      {"update: emptied duration", f.s.put(route_path(id), {{"visitDurationMinutes", ""}}, f.a.token)},
      // PostgreSQL would cut the plate at the NUL where SQLite keeps it whole.
      {"update: NUL in a text", f.s.put(route_path(id), {{"vehiclePlate", std::string("ABC\0", 4)}}, f.a.token)},
      {"update: address of text", f.s.put(route_path(id), {{"startAddress", "Rua X"}}, f.a.token)},
      {"reorder: missing one", f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", {line.near}}}, f.a.token)},
      {"reorder: a stranger",
       f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", {line.near, line.middle}}}, f.a.token)},
      {"reorder: repeated",
       f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", {line.near, line.near}}}, f.a.token)},
      {"reorder: empty", f.s.patch(route_path(id, "/reorder"), {{"serviceOrderIds", json::array()}}, f.a.token)},
      {"add: no order", f.s.post(route_path(id, "/os"), json::object(), f.a.token)},
      {"add: unknown order", f.s.post(route_path(id, "/os"), {{"serviceOrderId", 999999}}, f.a.token)},
      {"confirm a stop not on it", f.s.patch(route_path(id, "/os/999999/confirm"), json::object(), f.a.token)},
  };
  for (const auto& c : cases) {
    // Some cases answer 400 and others 404 or 409, so only the range is checked. A 5xx would mean
    // that the input got past validation.
    EXPECT_GE(c.reply.status, 400) << c.what;
    EXPECT_LT(c.reply.status, 500) << c.what;
    // is_object comes first because value() throws on anything but an object, and a reply that is
    // not JSON should fail the check with its text instead.
    EXPECT_TRUE(c.reply.body.is_object() && c.reply.body.value("message", "") != "") << c.what << ": " << c.reply.text;
  }
  // The record is compared whole, and the count and the free middle order below show that no
  // refused creation left anything behind.
  EXPECT_EQ(get_route(f.s, f.a, id), before);
  EXPECT_EQ(f.s.get("/api/routes", f.a.token).body["data"].size(), 1u);
  EXPECT_TRUE(route_id_of_order(f.s, f.a, line.middle).is_null());
  EXPECT_EQ(f.s.get(route_path(999999), f.a.token).status, 404);
}

TEST(Routes, ExpensesRecordedOnARoute) {
  Fixture f;
  Line line(f);
  const auto id = id_of(create_route(f.s, f.a, payload({line.near})));
  // A route without expenses answers an empty array, while another user's route answers 404.
  EXPECT_EQ(f.s.get(route_path(id, "/expenses"), f.a.token).body["data"], json::array());
  const json expense = {{"name", "Pedágio"},           {"description", nullptr}, {"categoryId", 2},
                        {"expenseDate", "2025-03-12"}, {"amountSpent", "12.50"}, {"currency", "BRL"}};
  auto r = f.s.post(route_path(id, "/expenses"), expense, f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["data"]["routeId"], id);
  EXPECT_TRUE(r.body["data"]["serviceOrderId"].is_null());
  // A copy with an order added: the expense then belongs to the route and to one of its stops at
  // once.
  auto with_order = expense;
  with_order["serviceOrderId"] = line.near;
  r = f.s.post(route_path(id, "/expenses"), with_order, f.a.token);
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["data"]["serviceOrderId"], line.near);
  // It shows in the order's own list too, marked with the route.
  EXPECT_EQ(f.s.get("/api/os/" + std::to_string(line.near) + "/expenses", f.a.token).body["data"][0]["routeId"], id);
  with_order["serviceOrderId"] = line.far;  // not on this route
  EXPECT_EQ(f.s.post(route_path(id, "/expenses"), with_order, f.a.token).status, 400);
  // An empty name is refused here as well, so neither of the two bad requests may show up in the
  // list below.
  EXPECT_EQ(f.s.post(route_path(id, "/expenses"), {{"name", ""}}, f.a.token).status, 400);

  // Exactly the two accepted expenses. Both cost the same, so the check of index 0 does not depend
  // on the order of the list, and the amount keeps its two decimals as text.
  const auto list = f.s.get(route_path(id, "/expenses"), f.a.token).body["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["amountSpent"], "12.50");
  // A route with expenses is not deleted: they would lose their route.
  r = f.s.del(route_path(id), f.a.token);
  // The user has to remove the expenses first; they are not deleted along with the route.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body["message"], "Remova as despesas da rota antes de excluí-la");
}

// A loopback stand-in for an OSRM-compatible engine: durations that keep two neighbouring
// stops apart, and a road path of its own. As strict as the real engine about its path: the
// request target is read as sent, "lng,lat;lng,lat…" in plain decimals, nothing percent-decoded.
class FakeEngine {
 public:
  // Gives the points as longitude and latitude, or nothing when the target is malformed.
  // "/driving/-46.652,-23.565;-46.652,-23.556?x" gives two pairs.
  static std::optional<std::vector<std::pair<double, double>>> strict_points(const std::string& target) {
    const auto from = target.find("/driving/");
    if (from == std::string::npos) return std::nullopt;
    // Nine is the length of "/driving/". Without a question mark find gives npos, and the length
    // is still so large that substr runs to the end.
    const auto coords = target.substr(from + 9, target.find('?') - from - 9);
    // A percent sign is not in the set, so an encoded comma or semicolon is refused, and so is an
    // exponent such as 1e1.
    if (coords.find_first_not_of("0123456789.,;-") != std::string::npos) return std::nullopt;
    std::vector<std::pair<double, double>> pts;
    std::size_t at = 0;
    while (at < coords.size()) {
      auto end = coords.find(';', at);
      // The last point has no semicolon after it and ends with the text.
      if (end == std::string::npos) end = coords.size();
      const auto item = coords.substr(at, end - at);
      const auto comma = item.find(',');
      // Both numbers must be there: "-46.6," and ",-23.5" are refused before stod could throw on
      // an empty text.
      if (comma == std::string::npos || comma == 0 || comma + 1 == item.size()) return std::nullopt;
      pts.emplace_back(std::stod(item.substr(0, comma)), std::stod(item.substr(comma + 1)));
      // Steps over the semicolon. After the last point this lies beyond the end and stops the
      // loop.
      at = end + 1;
    }
    // A table or a route needs at least two points.
    if (pts.size() < 2) return std::nullopt;
    return pts;
  }
  static void invalid_url(httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"code":"InvalidUrl","message":"URL string malformed"})", "application/json");
  }

  // The handlers are registered before the server listens, so no request meets a half-prepared
  // engine. `fail` affects the table only.
  explicit FakeEngine(bool fail) {
    srv_.Get(R"(/osrm/table/v1/driving/(.+))", [this, fail](const httplib::Request& req, httplib::Response& res) {
      // Counted before the failure is decided, so the test can tell a failing engine from one that
      // was never asked.
      ++tables;
      if (fail) {
        res.status = 503;
        return;
      }
      const auto pts = strict_points(req.target);
      if (!pts) return invalid_url(res);
      // Straight-line figures, except that the leg between the near and the middle stop is
      // fifty times dearer (a river without a bridge, say).
      auto is = [](double lat, double want) { return std::abs(lat - want) < 1e-6; };
      json durations = json::array(), distances = json::array();
      // One row for each origin and one column for each destination, in the order of the request.
      for (const auto& a : *pts) {
        json drow = json::array(), mrow = json::array();
        for (const auto& b : *pts) {
          // Only latitudes count, since the test's points share one longitude. A step of 0.009
          // degrees gives 900.
          const double d = std::abs(a.second - b.second) * 100000;
          // Both directions, so the leg costs the same going and coming.
          const bool river =
              (is(a.second, -23.556) && is(b.second, -23.547)) || (is(a.second, -23.547) && is(b.second, -23.556));
          // Only the duration is raised, from 900 to 45000 for this leg; the distance stays plain.
          // A planner that went by distance would still put the two stops side by side.
          drow.push_back(river ? d * 50 : d);
          mrow.push_back(d);
        }
        durations.push_back(drow);
        distances.push_back(mrow);
      }
      res.set_content(json{{"code", "Ok"}, {"durations", durations}, {"distances", distances}}.dump(),
                      "application/json");
    });
    srv_.Get(R"(/osrm/route/v1/driving/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++routes;
      if (!strict_points(req.target)) return invalid_url(res);
      // A path that no stop lies on, so finding it in the answer proves that the geometry came
      // from the engine.
      res.set_content(
          json{{"code", "Ok"},
               {"routes",
                {{{"distance", 1}, {"geometry", {{"type", "LineString"}, {"coordinates", {{1, 2}, {3, 4}}}}}}}}}
              .dump(),
          "application/json");
    });
    // The port is known as soon as this returns, so url() can be used right after construction.
    port = srv_.bind_to_any_port("127.0.0.1");
    // Bound and listening already: requests wait in the backlog until the loop runs.
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  // Stopping ends the listening loop, without which the join would wait for good; the thread must
  // be joined before it is destroyed.
  ~FakeEngine() {
    srv_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/osrm"; }
  // Atomic because the handlers run on the engine's own threads while the test reads the counts.
  std::atomic<int> tables{0}, routes{0};
  int port = 0;

 private:
  httplib::Server srv_;
  std::thread thread_;
};

TEST(Routes, ARoutingEngineOrdersAndDrawsTheRouteAndAFailingOneFallsBack) {
  // Outside the block, so that the engine outlives the server that calls it.
  FakeEngine engine(false);
  {
    Fixture f([&](Config& c) { c.routingUrl = engine.url(); });
    Line line(f);
    // With the river, near, middle, far and home costs 900 + 45000 + 900 + 2700 = 49500. Near,
    // far, middle and home costs 900 + 1800 + 900 + 1800 = 5400, which is why the far stop comes
    // second.
    const auto route = create_route(f.s, f.a, payload({line.near, line.middle, line.far}));
    // One request for the whole table and one for the path: the engine is not asked leg by leg.
    EXPECT_EQ(engine.tables, 1);
    EXPECT_EQ(engine.routes, 1);
    // The engine's figures, not the straight line, decided: near and middle are not neighbours.
    EXPECT_EQ(stop_orders(route), (std::vector<std::int64_t>{line.near, line.far, line.middle}));
    EXPECT_EQ(route["routeGeometry"]["coordinates"], json::parse("[[1,2],[3,4]]"));
    // The answer says the engine's figures were used.
    EXPECT_EQ(route["travelModel"], "engine");
  }
  FakeEngine broken(true);
  // The engine answers 503 at once, so it is the status, not the timeout, that brings the fallback
  // here.
  Fixture f([&](Config& c) {
    c.routingUrl = broken.url();
    c.routingTimeoutMs = 500;
  });
  Line line(f);
  const auto route = create_route(f.s, f.a, payload({line.far, line.near, line.middle}));
  // Asked once and not retried. With no table there is no request for a path either, hence the
  // zero below.
  EXPECT_EQ(broken.tables, 1);
  EXPECT_EQ(broken.routes, 0);
  EXPECT_EQ(stop_orders(route), (std::vector<std::int64_t>{line.near, line.middle, line.far}));
  // The straight-line drawing again: the start, three stops and the return, instead of the
  // engine's two points.
  EXPECT_EQ(route["routeGeometry"]["coordinates"].size(), 5u);
  EXPECT_NEAR(route["estimatedKm"].get<double>(), 6 * 1.3, 0.1);
  // The engine failed: the answer says the straight line stood in, and the list says it too.
  EXPECT_EQ(route["travelModel"], "straightLineFallback");
  // The model is stored with the route; the list does not ask the engine again.
  EXPECT_EQ(f.s.get("/api/routes", f.a.token).body["data"][0]["travelModel"], "straightLineFallback");
}

TEST(Routes, WithoutAnEngineThePlanSaysItUsedTheStraightLine) {
  Fixture f;
  Line line(f);
  // A different value from the fallback's, so a reader can tell "no engine configured" from "the
  // engine failed".
  EXPECT_EQ(create_route(f.s, f.a, payload({line.near, line.far}))["travelModel"], "straightLine");
}

}  // namespace
}  // namespace tarvo::test
