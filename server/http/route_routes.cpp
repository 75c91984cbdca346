// GET/POST /routes, GET/PUT/DELETE /routes/{id}, POST /routes/{id}/confirm and /finalize,
// POST /routes/{id}/os, DELETE /routes/{id}/os/{orderId}, PATCH /routes/{id}/os/{orderId}/confirm
// and /unconfirm, PATCH /routes/{id}/reorder, POST and GET /routes/{id}/expenses: the
// signed-in user's routes.
#include <cmath>

#include "app/routes_service.hpp"
#include "domain/places.hpp"
#include "http/expense_codec.hpp"
#include "http/json_codec.hpp"
#include "http/list_cache.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"

namespace tarvo::http {
namespace {

constexpr const char* kOrderList = "uma lista de números de OS";

// The route's order list, which this call needs.
std::vector<std::int64_t> required_id_list(const Fields& f, const char* key) {
  // The outer optional is empty when the member is absent and the inner one when it is null; both
  // are refused here as a missing list. The length is not looked at, so this check does not stop
  // an empty list.
  auto ids = f.given_id_list(key, kOrderList);
  if (!ids || !*ids) throw invalid("Informe a lista " + std::string(key), {{key, "Lista obrigatória"}});
  return std::move(**ids);
}

// Used for both POST and PUT, so nothing is demanded here: a member the body leaves out stays
// unset in the input, and what that means is up to create or update.
RouteInput decode_route(const json& body) {
  const Fields f(body);
  RouteInput in;
  // Texts may come as JSON numbers (coordinates, house numbers, a pasted time).
  in.startDate = f.given_text_or_number("startDate");
  // routeDate is a second name for the same day, read only when startDate gave nothing. If both
  // are sent, startDate wins. route_json writes the day under both names too.
  if (!in.startDate) in.startDate = f.given_text_or_number("routeDate");
  in.startTime = f.given_text_or_number("startTime");
  in.endTime = f.given_text_or_number("endTime");
  in.vehiclePlate = f.given_text_or_number("vehiclePlate");
  in.routeDescription = f.given_text_or_number("routeDescription");
  in.visitDurationMinutes = f.given_id("visitDurationMinutes");
  // value_or flattens the two optionals into one, so for this flag and the next a null counts the
  // same as an absent member.
  in.useUserAddress = f.given_boolean("useUserAddress").value_or(std::nullopt);
  in.optimizedOrder = f.given_boolean("optimizedOrder").value_or(std::nullopt);
  if (const auto address = f.given_object("startAddress", "um endereço")) {
    // Set for a null as well, which keeps three cases apart: no member (flag false), null (flag
    // true, startAddress empty) and an object (flag true, startAddress filled).
    in.startAddressGiven = true;
    if (*address) {
      const Fields& a = **address;
      RouteAddressInput r;
      r.addressLine1 = a.given_text_or_number("addressLine1");
      r.number = a.given_text_or_number("number");
      r.neighborhood = a.given_text_or_number("neighborhood");
      r.city = a.given_text_or_number("city");
      r.state = a.given_text_or_number("state");
      r.zipCode = a.given_text_or_number("zipCode");
      r.latitude = a.given_text_or_number("latitude");
      r.longitude = a.given_text_or_number("longitude");
      in.startAddress = r;
    }
  }
  // The list may be left out of a route's body, but once the member is found it goes through the
  // same check as the one that reorder demands.
  if (f.raw("serviceOrderIds")) in.serviceOrderIds = required_id_list(f, "serviceOrderIds");
  return in;
}

json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The part shared by a listing's item and a single route's view. list_item_json and view_json each
// add their own "serviceOrders" to it, since the stops carry different details in the two answers.
json route_json(const Route& r) {
  const auto& f = r.fields;
  const auto day = format_date(f.routeDate);
  json out = {{"id", r.id},
              {"status", r.status},
              {"routeDate", day},
              {"startDate", day},
              {"startTime", f.startTime},
              {"endTime", f.endTime},
              {"visitDurationMinutes", f.visitDurationMinutes},
              {"vehiclePlate", opt_text(f.vehiclePlate)},
              {"routeDescription", opt_text(f.routeDescription)},
              {"useUserAddress", f.useUserAddress},
              {"optimizedOrder", f.optimizedOrder},
              {"osCount", r.stops.size()},
              {"googleMapsUrl", r.plan.googleMapsUrl},
              {"createdAt", iso_time(r.createdAt)},
              {"updatedAt", iso_time(r.updatedAt)}};
  // The names sent are part of the answer's format and differ from the enum in one case: fallback
  // goes out as "straightLineFallback". There is no default, so a value without a case here would
  // leave the member out altogether.
  switch (r.plan.travelModel) {
    case TravelModel::engine: out["travelModel"] = "engine"; break;
    case TravelModel::straightLine: out["travelModel"] = "straightLine"; break;
    case TravelModel::fallback: out["travelModel"] = "straightLineFallback"; break;
    case TravelModel::unknown: out["travelModel"] = nullptr; break;
  }
  // Kilometres to the metre.
  out["estimatedKm"] = r.plan.estimatedKm ? json(std::round(*r.plan.estimatedKm * 1000.0) / 1000.0) : json(nullptr);
  // Without a start address the member is missing from the answer, whereas an empty vehiclePlate
  // or estimatedKm is sent as null.
  if (f.startAddress) {
    const auto& a = *f.startAddress;
    out["startAddress"] = {{"addressLine1", a.addressLine1},
                           {"number", a.number},
                           {"neighborhood", a.neighborhood},
                           {"city", a.city},
                           {"state", a.state},
                           {"zipCode", a.zipCode},
                           {"latitude", a.latitude},
                           {"longitude", a.longitude}};
  }
  return out;
}

// Holds what the stop itself knows. The callers add the order's details, from the listing's own
// columns or from the full order.
json stop_json(const RouteStop& s) {
  return {{"id", s.id},
          {"serviceOrderId", s.serviceOrderId},
          {"sequence", s.sequence},
          {"confirmed", s.confirmed},
          {"plannedVisitDate", s.plannedVisitDate ? json(format_date(*s.plannedVisitDate)) : json(nullptr)},
          {"plannedVisitTime", s.plannedVisitTime.empty() ? json(nullptr) : json(s.plannedVisitTime)}};
}

// Builds on the flat values that came with the listing, so no whole service order is written or
// parsed for a stop, as view_json does.
json list_item_json(const RouteListItem& item) {
  auto out = route_json(item.route);
  json stops = json::array();
  for (const auto& x : item.stops) {
    auto s = stop_json(x.stop);
    s["identifierNumber"] = x.identifierNumber;
    s["number"] = x.number;
    s["customer"] = x.customer;
    s["status"] = x.status;
    s["latitude"] = x.latitude;
    s["longitude"] = x.longitude;
    stops.push_back(std::move(s));
  }
  // Replaces the count route_json took from route.stops with that of the stops listed here. It has
  // to come before the next line, which moves the array away and leaves nothing to count.
  out["osCount"] = stops.size();
  out["serviceOrders"] = std::move(stops);
  return out;
}

json view_json(const RouteView& v) {
  auto out = route_json(v.route);
  json stops = json::array();
  // The two lists are read in step: orders[i] must be the order of stops[i], so the view needs at
  // least as many orders as stops, in the same order.
  for (std::size_t i = 0; i < v.route.stops.size(); ++i) {
    auto s = stop_json(v.route.stops[i]);
    // The order goes through append_service_order and is parsed back, so that it has the same
    // members here as wherever else that function writes it. The text is declared inside the loop
    // because the function appends: a string kept from the last stop would hold two objects, which
    // is not valid JSON.
    std::string text;
    append_service_order(text, v.orders[i]);
    auto order = json::parse(text);
    // Flat copies for readers that look at the stop itself.
    for (const char* key : {"identifierNumber", "number", "customer", "status", "customerPhone"})
      s[key] = order.value(key, json(nullptr));
    const auto& f = v.orders[i].order.fields;
    const auto place = order_place(f);
    // A stop without a place gets empty strings here, while the nested order writes null for its
    // own empty coordinates.
    s["latitude"] = place ? place->latitude : "";
    s["longitude"] = place ? place->longitude : "";
    // Null means the order has no contact at all; a contact without a phone gives an empty string.
    s["contactPhone"] = f.contact ? json(f.contact->phone) : json(nullptr);
    // Moved only after the flat copies above were taken from it.
    s["serviceOrder"] = std::move(order);
    stops.push_back(std::move(s));
  }
  out["serviceOrders"] = std::move(stops);
  json coords = json::array();
  // Each point becomes a two-number array in the order the plan holds it, with no swap. GeoJSON
  // puts longitude first, so the geometry has to be stored that way.
  for (const auto& p : v.route.plan.geometry) coords.push_back({p[0], p[1]});
  out["routeGeometry"] = {{"type", "LineString"}, {"coordinates", std::move(coords)}};
  return out;
}

// What a listing's answer depends on besides the stored rows.
std::string list_key(UserId user, const ServiceOrderQuery& q) {
  // The user's id leads the key because one cache serves all users: the same filters from two
  // users must not meet in one entry.
  std::string key = std::to_string(user);
  auto field = [&](const std::string& v) {
    key += '\x1f';
    key += v;
  };
  for (const auto& s : q.statuses) field("s" + s);
  field("t" + q.typologyId.value_or("*"));
  field("m" + q.referenceMonth);
  field("q" + q.search);
  field("f" + q.dateFrom);
  field("u" + q.dateTo);
  return key;
}

constexpr const char* kNoRoute = "Rota não encontrada";

// The second id of a path such as /routes/{id}/os/{orderId}.
std::int64_t second_id(const httplib::Request& req) {
  // Group 0 is the whole path and group 1 the route's id, so the order's id is group 2.
  const std::string s = req.matches.size() > 2 ? req.matches[2].str() : "";
  // Eighteen digits fit a 64-bit integer, whose largest value, 9223372036854775807, has nineteen.
  // A longer id is thus answered as not found, where stoll could throw out_of_range and end as a
  // 500.
  if (s.empty() || s.size() > 18) throw not_found("Esta OS não está na rota");
  return std::stoll(s);
}

}  // namespace

// The handlers run long after this call returns and refer to the services themselves, so accounts
// and routes must live as long as the server.
void register_route_routes(httplib::Server& srv, AccountsService& accounts, RoutesService& routes) {
  // A local of this function, so the listing's handler holds it by value: the shared pointer keeps
  // the cache alive between requests, where a reference would dangle.
  auto cache = std::make_shared<ListCache>(32u << 20);
  srv.Get("/api/routes",
          authenticated(accounts, [&routes, cache](UserId user, const httplib::Request& req, httplib::Response& res) {
            const auto query = decode_list_query(req);
            // Read before the rows: a write in between leaves an answer newer than its version,
            // which is only ever made again, never served stale.
            const auto version = routes.list_version(user);
            const auto key = list_key(user, query);
            auto answer = cache->find(key, version);
            if (!answer) {
              const auto items = routes.list(user, query);  // refuses a bad query before anything is kept
              // The envelope is written by hand because the cache keeps finished text. It must
              // match what send_data gives; with no items it reads {"data":[],"message":""}.
              std::string body = "{\"data\":[";
              for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) body += ',';
                body += list_item_json(items[i]).dump();
              }
              body += "],\"message\":\"\"}";
              // put hands back the entry to send, so a fresh answer and a kept one take the same
              // way out below.
              answer = cache->put(key, version, std::move(body));
            }
            const bool gzip = accepts_gzip(req.get_header_value("Accept-Encoding"));
            res.status = 200;
            // Sent with the plain form too: a cache between server and client must not give one
            // client's gzip bytes to another that did not ask for them.
            res.set_header("Vary", "Accept-Encoding");
            if (gzip) res.set_header("Content-Encoding", "gzip");
            // The bytes are passed as a shared pointer, so they stay valid while being sent even
            // if the cache lets go of the entry meanwhile.
            send_shared_bytes(res, gzip ? answer->gzip() : answer->body(), "application/json; charset=utf-8");
          }));

  srv.Post("/api/routes",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             // The body is decoded in full first, so a malformed one is refused before create is
             // called.
             const auto input = decode_route(read_object(req));
             send_data(res, view_json(routes.create(user, input)), "Rota criada com sucesso", 201);
           }));

  srv.Get(R"(/api/routes/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            send_data(res, view_json(routes.get(user, path_id(req, kNoRoute))));
          }));

  srv.Put(R"(/api/routes/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            const auto id = path_id(req, kNoRoute);
            const auto input = decode_route(read_object(req));
            send_data(res, view_json(routes.update(user, id, input)), "Rota atualizada com sucesso");
          }));

  srv.Delete(R"(/api/routes/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               routes.remove(user, path_id(req, kNoRoute));
               // The route is gone, so "data" is sent as null and only the message tells the
               // outcome.
               send_data(res, nullptr, "Rota excluída com sucesso");
             }));

  srv.Post(R"(/api/routes/(\d+)/confirm)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             send_data(res, view_json(routes.confirm(user, path_id(req, kNoRoute))), "Rota confirmada");
           }));

  srv.Post(R"(/api/routes/(\d+)/finalize)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             send_data(res, view_json(routes.finalize(user, path_id(req, kNoRoute))), "Rota finalizada");
           }));

  srv.Patch(R"(/api/routes/(\d+)/os/(\d+)/(confirm|unconfirm))",
            authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
              const auto id = path_id(req, kNoRoute);
              // One handler serves both actions. The pattern admits just these two words, so
              // anything but "confirm" is "unconfirm".
              const bool confirm = req.matches[3].str() == "confirm";
              send_data(res, view_json(routes.set_stop_confirmed(user, id, second_id(req), confirm)),
                        confirm ? "Visita confirmada" : "Confirmação removida");
            }));

  srv.Post(R"(/api/routes/(\d+)/os)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto id = path_id(req, kNoRoute);
             const auto body = read_object(req);
             const auto order = Fields(body).given_id("serviceOrderId");
             // Absent and null are refused alike. Past this check both optionals are filled, which
             // the double dereference below relies on.
             if (!order || !*order)
               throw invalid("Informe a OS a incluir na rota", {{"serviceOrderId", "Informe a OS"}});
             send_data(res, view_json(routes.add_stop(user, id, **order)), "OS adicionada à rota");
           }));

  srv.Delete(R"(/api/routes/(\d+)/os/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               const auto id = path_id(req, kNoRoute);
               send_data(res, view_json(routes.remove_stop(user, id, second_id(req))), "OS removida da rota");
             }));

  srv.Patch(R"(/api/routes/(\d+)/reorder)",
            authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
              const auto id = path_id(req, kNoRoute);
              const auto body = read_object(req);
              // Only the list's presence is settled here; whether it fits the route's stops is
              // left to reorder.
              const auto ids = required_id_list(Fields(body), "serviceOrderIds");
              send_data(res, view_json(routes.reorder(user, id, ids)), "Ordem das OSs atualizada");
            }));

  srv.Post(R"(/api/routes/(\d+)/expenses)",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             const auto id = path_id(req, kNoRoute);
             const auto body = read_object(req);
             const auto input = decode_expense(body);
             const auto order = Fields(body).given_id("serviceOrderId");
             // An absent and a null serviceOrderId both arrive as nullopt: the expense is then
             // added to the route without naming an order.
             send_data(res, expense_json(routes.add_expense(user, id, input, order ? *order : std::nullopt)),
                       "Despesa adicionada com sucesso", 201);
           }));

  srv.Get(R"(/api/routes/(\d+)/expenses)",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            // Made an array from the start, because a default json is null and a route without
            // expenses would otherwise answer null in place of [].
            json out = json::array();
            for (const auto& e : routes.expenses(user, path_id(req, kNoRoute))) out.push_back(expense_json(e));
            send_data(res, out);
          }));
}

}  // namespace tarvo::http
