// GET/POST /os, GET/PUT/DELETE /os/{id}, PATCH /os/{id}/status,
// POST /os/{id}/pause-deadline and /os/{id}/resume-deadline: the signed-in user's orders.
#include "http/respond.hpp"
#include "http/routes.hpp"
#include "http/service_order_codec.hpp"

namespace tarvo::http {
namespace {

ServiceOrderQuery decode_query(const httplib::Request& req) {
  ServiceOrderQuery q;
  for (auto& [key, value] : query_pairs(req)) {
    if (key == "status")
      q.statuses.push_back(std::move(value));  // repeated for a list of statuses
    else if (key == "typologyId")
      q.typologyId = std::move(value);
    else if (key == "referenceMonth")
      q.referenceMonth = std::move(value);
    else if (key == "search")
      q.search = std::move(value);
    else if (key == "dateFrom")
      q.dateFrom = std::move(value);
    else if (key == "dateTo")
      q.dateTo = std::move(value);
  }
  return q;
}

void send_order(httplib::Response& res, const ServiceOrderView& order, const std::string& message = "",
                int status = 200) {
  send_data_text(res, [&](std::string& out) { append_service_order(out, order); }, message, status);
}

}  // namespace

void register_service_order_routes(httplib::Server& srv, AccountsService& accounts, ServiceOrdersService& orders) {
  srv.Get("/api/os", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            auto listing = orders.prepare_list(user, decode_query(req));
            send_data_stream(res, [&orders, listing](std::string& out, const std::function<void()>& flush) {
              out += '[';
              bool first = true;
              orders.list(listing, [&](const ServiceOrderView& order) {
                if (!first) out += ',';
                first = false;
                append_service_order(out, order);
                flush();
              });
              out += ']';
            });
          }));

  srv.Post("/api/os", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             const auto input = decode_service_order(read_object(req));
             send_order(res, orders.create(user, input), "OS criada com sucesso", 201);
           }));

  srv.Get(R"(/api/os/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            send_order(res, orders.get(user, path_id(req, "OS não encontrada")));
          }));

  srv.Put(R"(/api/os/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
            const auto user = accounts.authenticate(bearer_token(req));
            const auto id = path_id(req, "OS não encontrada");
            const auto input = decode_service_order(read_object(req));
            send_order(res, orders.update(user, id, input), "OS atualizada com sucesso");
          }));

  srv.Delete(R"(/api/os/(\d+))", guarded([&](const httplib::Request& req, httplib::Response& res) {
               const auto user = accounts.authenticate(bearer_token(req));
               orders.remove(user, path_id(req, "OS não encontrada"));
               send_data(res, nullptr, "OS excluída com sucesso");
             }));

  srv.Patch(R"(/api/os/(\d+)/status)", guarded([&](const httplib::Request& req, httplib::Response& res) {
              const auto user = accounts.authenticate(bearer_token(req));
              const auto id = path_id(req, "OS não encontrada");
              const auto body = read_object(req);
              const auto status = Fields(body).text("status");
              if (status.empty()) throw invalid("Informe o novo status", {{"status", "Status é obrigatório"}});
              send_order(res, orders.change_status(user, id, status), "Status atualizado");
            }));

  srv.Post(R"(/api/os/(\d+)/pause-deadline)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             send_order(res, orders.pause_deadline(user, path_id(req, "OS não encontrada")),
                       "Prazo pausado");
           }));

  srv.Post(R"(/api/os/(\d+)/resume-deadline)", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto user = accounts.authenticate(bearer_token(req));
             send_order(res, orders.resume_deadline(user, path_id(req, "OS não encontrada")),
                       "Prazo retomado");
           }));
}

}  // namespace tarvo::http
