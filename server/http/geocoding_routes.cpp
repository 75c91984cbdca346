// GET /geocode (an address or a CEP to coordinates, for the forms) and GET /geocoding/progress
// (the queue that places the user's orders, and the orders it could not place).
#include "app/geocoding.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {

// The handlers are stored in srv and hold accounts and geocoding by reference, so both services
// must outlive the server. Locals such as q and the answer belong to one request, so this code
// shares no state of its own between calls.
void register_geocoding_routes(httplib::Server& srv, AccountsService& accounts, GeocodingService& geocoding) {
  srv.Get("/api/geocode", authenticated(accounts, [&](UserId, const httplib::Request& req, httplib::Response& res) {
            const auto pairs = query_pairs(req);
            GeoQuery q;
            // Each pair ties a query name to the field of q it fills, through a pointer, so the
            // loop writes straight into q. The zipCode field is read from "cep", and that same
            // name marks the field in a refusal.
            const std::pair<const char*, std::string*> parts[] = {
                {"street", &q.street}, {"number", &q.number}, {"neighborhood", &q.neighborhood},
                {"city", &q.city},     {"state", &q.state},   {"cep", &q.zipCode}};
            for (const auto& [name, slot] : parts) {
              *slot = query_value(pairs, name);
              // Measured in bytes per field, before the service sees the text: 200 pass, 201 are
              // refused. The first field over the limit ends the request, so later ones are not
              // reported.
              if (slot->size() > 200) throw invalid("Endereço longo demais", {{name, "Até 200 caracteres"}});
            }
            // Comes before the enabled() check, so an incomplete form gets its field error even
            // where geocoding is off.
            if (!q.enough()) throw invalid("Informe o CEP, ou a rua e a cidade", {{"cep", "Informe o CEP"}});
            if (!geocoding.enabled())
              throw Refusal(RefusalKind::unavailable, "geocoder_off",
                            "A localização de endereços está desligada neste servidor", {}, 0);
            const auto a = geocoding.locate(q);
            // Both failure kinds must leave here, because the code below reads a.place as a found
            // address. An address that does not exist is a plain not-found; a service that did not
            // respond invites another attempt.
            if (a.kind == GeoAnswer::Kind::notFound) throw not_found("Endereço não encontrado");
            if (a.kind == GeoAnswer::Kind::unavailable)
              throw Refusal(RefusalKind::unavailable, "geocoder_unavailable",
                            "O serviço de localização não respondeu. Tente novamente em instantes.", {}, 5);
            const auto& p = a.place;
            send_data(res, {{"latitude", p.latitude},
                            {"longitude", p.longitude},
                            {"label", p.label},
                            {"street", p.street},
                            {"number", p.number},
                            {"neighborhood", p.neighborhood},
                            {"city", p.city},
                            {"state", p.state},
                            {"zipCode", p.zipCode},
                            {"country", p.country}});
          }));

  srv.Get("/api/geocoding/progress",
          authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            const auto p = geocoding.progress(user);
            // Built as an array from the start: with no unplaced orders the answer carries [],
            // where a default json value would be null.
            json unplaced = json::array();
            for (const auto& u : p.unplaced)
              unplaced.push_back({{"serviceOrderId", u.serviceOrderId},
                                  {"identifierNumber", u.identifierNumber},
                                  {"customer", u.customer},
                                  {"address", u.address},
                                  {"reason", u.reason}});
            send_data(res, {{"enabled", geocoding.enabled()},
                            {"pending", p.pending},
                            {"total", p.total},
                            {"done", p.done},
                            {"found", p.found},
                            {"unplaced", unplaced}});
          }));
}

}  // namespace tarvo::http
