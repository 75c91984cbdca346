// GET /typologies (search, all=true), GET /typologies/user, POST /typologies,
// PUT and DELETE /typologies/{id}: the signed-in user's typologies.
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"

namespace tarvo::http {
namespace {

// Keeps the order of the entries as the service returned them. No entries give an empty array, not
// null.
json list_json(const std::vector<TypologyEntry>& entries) {
  json out = json::array();
  for (const auto& e : entries) out.push_back(typology_json(e));
  return out;
}

}  // namespace

// The handlers keep accounts and typologies by reference, so both services must outlive the routes
// registered here.
void register_typology_routes(RouteTable& srv, AccountsService& accounts, TypologiesService& typologies) {
  srv.Get("/api/typologies",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            const auto query = query_pairs(req);
            // all=true asks for every typology, whatever the search says.
            const bool all = query_value(query, "all") == "true";
            // Only the exact text "true" counts: ?search=abc&all=true drops the search, while
            // ?search=abc&all=1 still searches for abc.
            send_data(res, list_json(typologies.list(user, all ? "" : query_value(query, "search"))));
          }));

  srv.Get("/api/typologies/user",
          authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            send_data(res, list_json(typologies.list(user)));
          }));

  srv.Post("/api/typologies",
           authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
             // The body is decoded before the service is called, so input that decode_typology
             // refuses creates nothing.
             const auto input = decode_typology(read_object(req));
             send_data(res, typology_json(typologies.create(user, input)), "Tipologia criada com sucesso", 201);
           }));

  srv.Put(R"(/api/typologies/(\d+))",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            // Id first, then body: a path that path_id refuses is answered without decoding the
            // typology.
            const auto id = path_id(req, "Tipologia não encontrada");
            const auto input = decode_typology(read_object(req));
            send_data(res, typology_json(typologies.update(user, id, input)), "Tipologia atualizada com sucesso");
          }));

  srv.Delete(R"(/api/typologies/(\d+))",
             authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
               // remove() tells whether a default typology came back in place of the removed one.
               // The data is null either way, so only the message shows the client which of the
               // two happened.
               const bool restored = typologies.remove(user, path_id(req, "Tipologia não encontrada"));
               send_data(res, nullptr, restored ? "Tipologia padrão restaurada" : "Tipologia removida com sucesso");
             }));
}

}  // namespace tarvo::http
