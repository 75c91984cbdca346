// GET/PUT /settings and GET/PUT /settings/profile, always of the signed-in user.
#include "http/json_codec.hpp"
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
    p.address = {a->text("addressLine1"), a->text("number"), a->text("addressLine2"), a->text("neighborhood"),
                 a->text("city"),         a->text("state"),  a->text("zipCode")};
  }
  return p;
}

}  // namespace

void register_settings_routes(httplib::Server& srv, AccountsService& accounts, SettingsService& settings) {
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
