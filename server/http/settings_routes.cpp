// GET/PUT /settings and GET/PUT /settings/profile, always of the signed-in user.
#include "http/address_codec.hpp"
#include "http/json_codec.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

// A PUT replaces the record: the UI leaves emptied fields out, so absent means empty.
Settings decode_settings(const json& body) {
  Fields f(body);
  return {f.text("companyName"), f.text("defaultOsPath"), f.text("whatsappMessage")};
}

ProfileUpdate decode_profile(const json& body) {
  Fields f(body);
  ProfileUpdate p;
  p.name = f.optional_text("name");
  p.companyName = f.text("companyName");
  p.cpf = f.text("cpf");
  p.cnpj = f.text("cnpj");
  p.contractNumber = f.text("contractNumber");
  // hasGmailIntegration is the server's to set; a value sent here is ignored.
  if (auto a = f.object("address")) {
    auto t = decode_address(*a, address_text);
    p.address = {std::move(t.addressLine1), std::move(t.number), std::move(t.addressLine2), std::move(t.neighborhood),
                 std::move(t.city),         std::move(t.state),  std::move(t.zipCode)};
  }
  return p;
}

}  // namespace

void register_settings_routes(RouteTable& srv, AccountsService& accounts, SettingsService& settings) {
  srv.Get("/api/settings", authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            send_data(res, settings_json(settings.get(user)));
          }));

  srv.Put("/api/settings",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            auto s = decode_settings(read_object(req));
            send_data(res, settings_json(settings.put(user, std::move(s))), "Configurações salvas");
          }));

  srv.Get("/api/settings/profile",
          authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            send_data(res, profile_json(settings.get_profile(user)));
          }));

  srv.Put("/api/settings/profile",
          authenticated(accounts, [&](UserId user, const httplib::Request& req, httplib::Response& res) {
            auto p = decode_profile(read_object(req));
            const auto saved = settings.put_profile(user, std::move(p));
            accounts.record_changed(user);  // the name and address /auth/me answers
            send_data(res, profile_json(saved), "Perfil atualizado");
          }));
}

}  // namespace tarvo::http
