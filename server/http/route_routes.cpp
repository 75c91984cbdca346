// GET/POST /routes, GET/PUT/DELETE /routes/{id}, POST /routes/{id}/confirm and /finalize,
// POST /routes/{id}/os, DELETE /routes/{id}/os/{orderId}, PATCH /routes/{id}/os/{orderId}/confirm
// and /unconfirm, PATCH /routes/{id}/reorder, POST and GET /routes/{id}/expenses: the
// signed-in user's routes.
#include <cmath>

#include "app/routes_service.hpp"
#include "http/expense_codec.hpp"
#include "http/json_codec.hpp"
#include "http/list_cache.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"

namespace tarvo::http {
namespace {

[[noreturn]] void wrong_type(const std::string& name, const char* what) {
  const auto msg = "O campo " + name + " deve ser " + what + ".";
  throw invalid(msg, {{name, msg}});
}

Given<std::string> text(const json& body, const char* key, const std::string& prefix = "") {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (it->is_string()) return it->get<std::string>();
  // Coordinates and numbers may come as JSON numbers.
  if (it->is_number()) return it->dump();
  wrong_type(prefix + key, "um texto");
}

std::optional<std::int64_t> as_id(const json& v) {
  if (v.is_number_integer() &&
      !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
    return v.get<std::int64_t>();
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos) return std::stoll(s);
  }
  return std::nullopt;
}

Given<std::int64_t> integer(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::int64_t>();
  if (auto v = as_id(*it)) return v;
  wrong_type(key, "um número inteiro");
}

std::optional<bool> flag(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) wrong_type(key, "verdadeiro ou falso");
  return it->get<bool>();
}

std::vector<std::int64_t> id_list(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null())
    throw invalid("Informe a lista " + std::string(key), {{key, "Lista obrigatória"}});
  if (!it->is_array()) wrong_type(key, "uma lista de números de OS");
  std::vector<std::int64_t> out;
  for (const auto& v : *it) {
    auto id = as_id(v);
    if (!id) wrong_type(key, "uma lista de números de OS");
    out.push_back(*id);
  }
  return out;
}

RouteInput decode_route(const json& body) {
  RouteInput in;
  in.startDate = text(body, "startDate");
  if (!in.startDate) in.startDate = text(body, "routeDate");
  in.startTime = text(body, "startTime");
  in.endTime = text(body, "endTime");
  in.vehiclePlate = text(body, "vehiclePlate");
  in.routeDescription = text(body, "routeDescription");
  in.visitDurationMinutes = integer(body, "visitDurationMinutes");
  in.useUserAddress = flag(body, "useUserAddress");
  in.optimizedOrder = flag(body, "optimizedOrder");
  if (auto it = body.find("startAddress"); it != body.end()) {
    in.startAddressGiven = true;
    if (it->is_object()) {
      const std::string p = "startAddress.";
      RouteAddressInput a;
      a.addressLine1 = text(*it, "addressLine1", p);
      a.number = text(*it, "number", p);
      a.neighborhood = text(*it, "neighborhood", p);
      a.city = text(*it, "city", p);
      a.state = text(*it, "state", p);
      a.zipCode = text(*it, "zipCode", p);
      a.latitude = text(*it, "latitude", p);
      a.longitude = text(*it, "longitude", p);
      in.startAddress = a;
    } else if (!it->is_null()) {
      wrong_type("startAddress", "um endereço");
    }
  }
  if (body.contains("serviceOrderIds")) in.serviceOrderIds = id_list(body, "serviceOrderIds");
  return in;
}

json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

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
  // Kilometres to the metre.
  out["estimatedKm"] = r.plan.estimatedKm ? json(std::round(*r.plan.estimatedKm * 1000.0) / 1000.0) : json(nullptr);
  if (f.startAddress) {
    const auto& a = *f.startAddress;
    out["startAddress"] = {{"addressLine1", a.addressLine1}, {"number", a.number},   {"neighborhood", a.neighborhood},
                           {"city", a.city},                 {"state", a.state},     {"zipCode", a.zipCode},
                           {"latitude", a.latitude},         {"longitude", a.longitude}};
  }
  return out;
}

json stop_json(const RouteStop& s) {
  return {{"id", s.id},
          {"serviceOrderId", s.serviceOrderId},
          {"sequence", s.sequence},
          {"confirmed", s.confirmed},
          {"plannedVisitDate", s.plannedVisitDate ? json(format_date(*s.plannedVisitDate)) : json(nullptr)},
          {"plannedVisitTime", s.plannedVisitTime.empty() ? json(nullptr) : json(s.plannedVisitTime)}};
}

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
  out["osCount"] = stops.size();
  out["serviceOrders"] = std::move(stops);
  return out;
}

json view_json(const RouteView& v) {
  auto out = route_json(v.route);
  json stops = json::array();
  for (std::size_t i = 0; i < v.route.stops.size(); ++i) {
    auto s = stop_json(v.route.stops[i]);
    std::string text;
    append_service_order(text, v.orders[i]);
    auto order = json::parse(text);
    // Flat copies for readers that look at the stop itself.
    for (const char* key : {"identifierNumber", "number", "customer", "status", "customerPhone"})
      s[key] = order.value(key, json(nullptr));
    const auto& f = v.orders[i].order.fields;
    const bool own = !f.latitude.empty() && !f.longitude.empty();
    s["latitude"] = own ? f.latitude : f.customerAddress ? f.customerAddress->latitude : "";
    s["longitude"] = own ? f.longitude : f.customerAddress ? f.customerAddress->longitude : "";
    s["contactPhone"] = f.contact ? json(f.contact->phone) : json(nullptr);
    s["serviceOrder"] = std::move(order);
    stops.push_back(std::move(s));
  }
  out["serviceOrders"] = std::move(stops);
  json coords = json::array();
  for (const auto& p : v.route.plan.geometry) coords.push_back({p[0], p[1]});
  out["routeGeometry"] = {{"type", "LineString"}, {"coordinates", std::move(coords)}};
  return out;
}

// What a listing's answer depends on besides the stored rows.
std::string list_key(UserId user, const ServiceOrderQuery& q) {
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
  const std::string s = req.matches.size() > 2 ? req.matches[2].str() : "";
  if (s.empty() || s.size() > 18) throw ApiError(404, "not_found", "Esta OS não está na rota");
  return std::stoll(s);
}

}  // namespace

void register_route_routes(httplib::Server& srv, AccountsService& accounts, RoutesService& routes) {
  auto cache = std::make_shared<ListCache>(32u << 20);
  srv.Get("/api/routes", guarded([&routes, &accounts, cache](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            const auto query = decode_list_query(req);
            // Read before the rows: a write in between leaves an answer newer than its version,
            // which is only ever made again, never served stale.
            const auto version = routes.list_version(user);
            const auto key = list_key(user, query);
            auto answer = cache->find(key, version);
            if (!answer) {
              const auto items = routes.list(user, query);  // refuses a bad query before anything is kept
              std::string body = "{\"data\":[";
              for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) body += ',';
                body += list_item_json(items[i]).dump();
              }
              body += "],\"message\":\"\"}";
              answer = cache->put(key, version, std::move(body));
            }
            const bool gzip = accepts_gzip(req.get_header_value("Accept-Encoding"));
            res.status = 200;
            res.set_header("Vary", "Accept-Encoding");
            if (gzip) res.set_header("Content-Encoding", "gzip");
            send_shared_bytes(res, gzip ? answer->gzip() : answer->body(), "application/json; charset=utf-8");
          }));

  srv.Post("/api/routes", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             const auto input = decode_route(read_object(req));
             send_data(res, view_json(routes.create(user, input)), "Rota criada com sucesso", 201);
           }));

  srv.Get(R"(/api/routes/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            send_data(res, view_json(routes.get(user, path_id(req, kNoRoute))));
          }));

  srv.Put(R"(/api/routes/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            const auto id = path_id(req, kNoRoute);
            const auto input = decode_route(read_object(req));
            send_data(res, view_json(routes.update(user, id, input)), "Rota atualizada com sucesso");
          }));

  srv.Delete(R"(/api/routes/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
               const auto user = accounts.authenticate(bearer_token(req));
               routes.remove(user, path_id(req, kNoRoute));
               send_data(res, nullptr, "Rota excluída com sucesso");
             }));

  srv.Post(R"(/api/routes/(\d+)/confirm)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             send_data(res, view_json(routes.confirm(user, path_id(req, kNoRoute))), "Rota confirmada");
           }));

  srv.Post(R"(/api/routes/(\d+)/finalize)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             send_data(res, view_json(routes.finalize(user, path_id(req, kNoRoute))), "Rota finalizada");
           }));

  srv.Patch(R"(/api/routes/(\d+)/os/(\d+)/(confirm|unconfirm))",
            guarded([&](const httplib::Request& req, httplib::Response& res) {
              const auto user = accounts.authenticate(bearer_token(req));
              const auto id = path_id(req, kNoRoute);
              const bool confirm = req.matches[3].str() == "confirm";
              send_data(res, view_json(routes.set_stop_confirmed(user, id, second_id(req), confirm)),
                        confirm ? "Visita confirmada" : "Confirmação removida");
            }));

  srv.Post(R"(/api/routes/(\d+)/os)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             const auto id = path_id(req, kNoRoute);
             const auto body = read_object(req);
             const auto order = integer(body, "serviceOrderId");
             if (!order || !*order)
               throw invalid("Informe a OS a incluir na rota", {{"serviceOrderId", "Informe a OS"}});
             send_data(res, view_json(routes.add_stop(user, id, **order)), "OS adicionada à rota");
           }));

  srv.Delete(R"(/api/routes/(\d+)/os/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
               const auto user = accounts.authenticate(bearer_token(req));
               const auto id = path_id(req, kNoRoute);
               send_data(res, view_json(routes.remove_stop(user, id, second_id(req))), "OS removida da rota");
             }));

  srv.Patch(R"(/api/routes/(\d+)/reorder)", guarded([&](const httplib::Request& req, httplib::Response& res) {
              const auto user = accounts.authenticate(bearer_token(req));
              const auto id = path_id(req, kNoRoute);
              const auto ids = id_list(read_object(req), "serviceOrderIds");
              send_data(res, view_json(routes.reorder(user, id, ids)), "Ordem das OSs atualizada");
            }));

  srv.Post(R"(/api/routes/(\d+)/expenses)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             const auto id = path_id(req, kNoRoute);
             const auto body = read_object(req);
             const auto input = decode_expense(body);
             const auto order = integer(body, "serviceOrderId");
             send_data(res, expense_json(routes.add_expense(user, id, input, order ? *order : std::nullopt)),
                       "Despesa adicionada com sucesso", 201);
           }));

  srv.Get(R"(/api/routes/(\d+)/expenses)", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            json out = json::array();
            for (const auto& e : routes.expenses(user, path_id(req, kNoRoute))) out.push_back(expense_json(e));
            send_data(res, out);
          }));
}

}  // namespace tarvo::http
