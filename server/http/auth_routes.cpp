// POST /auth/register, /auth/login, /auth/refresh, /auth/logout, /auth/forgot-password,
// /auth/reset-password; GET /auth/me, /auth/validate-reset-token/{token}.
#include "http/address_codec.hpp"
#include "http/json_codec.hpp"
#include "http/request.hpp"
#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

// The body that registration and login share. The access token and its expiry sit inside session,
// while the refresh token stays beside it; the refresh route answers with flat names instead, so
// clients read two shapes.
json signed_in_json(const SignedIn& s) {
  return {{"user", user_json(s.user)},
          {"session", {{"token", s.accessToken}, {"expiresAt", iso_time(s.accessExpiresAt)}}},
          {"refreshToken", s.refreshToken}};
}

// Moves the body into a RegistrationRequest; the formats and sizes of the texts are not judged
// here.
RegistrationRequest decode_registration(const json& body) {
  Fields f(body);
  RegistrationRequest r;
  r.name = f.text("name");
  r.email = f.text("email");
  r.password = f.text("password");
  r.phone = f.text("phone");
  r.cpf = f.text("cpf");
  r.cnpj = f.text("cnpj");
  r.companyName = f.text("companyName");
  r.professionId = f.integer("professionId");
  // hasAddress records that the object was there, so an address made of empty texts can be told
  // from no address.
  if (auto a = f.object("address")) {
    r.hasAddress = true;
    // The keys are the body's names but the result has the codec's: "street" arrives as
    // addressLine1 and "complement" as addressLine2, and the moves below cross them back.
    auto t = decode_address(*a, address_text, kRegistrationAddressKeys);
    r.street = std::move(t.addressLine1);
    r.number = std::move(t.number);
    r.complement = std::move(t.addressLine2);
    r.neighborhood = std::move(t.neighborhood);
    r.city = std::move(t.city);
    r.state = std::move(t.state);
    r.zipCode = std::move(t.zipCode);
  }
  return r;
}

}  // namespace

// Puts a token check in front of h: the user id comes from authenticate, not from anything the
// body claims, and h does not run if authenticate throws. h is moved into the handler, but
// accounts is held by reference and must outlive it.
SessionHandler authenticated(const AccountsService& accounts, UserHandler h) {
  return {guarded([&accounts, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    h(accounts.authenticate(bearer_token(req)), req, res);
  })};
}

// The handlers capture accounts by reference, so it must live as long as they do. Routes that act
// for a signed-in user go through authenticated; the rest use guarded by itself, since their
// callers may hold no access token.
void register_auth_routes(RouteTable& srv, AccountsService& accounts) {
  srv.Post("/api/auth/register", guarded([&](const httplib::Request& req, httplib::Response& res) {
             // The answer already carries a session, so a new user needs no separate login.
             auto s = accounts.register_user(decode_registration(read_object(req)), client_address(req));
             send_data(res, signed_in_json(s), "Conta criada com sucesso", 201);
           }));

  srv.Post("/api/auth/login", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             Fields f(body);
             auto s = accounts.login(f.text("email"), f.text("password"), client_address(req));
             send_data(res, signed_in_json(s), "Login realizado com sucesso");
           }));

  srv.Get("/api/auth/me", authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
            send_data(res, user_json(accounts.me(user)));
          }));

  srv.Post("/api/auth/refresh", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             // The refresh token in the body is what identifies the caller, so an expired access
             // token does not get in the way.
             const auto r = accounts.refresh(Fields(body).text("refreshToken"));
             send_data(res, {{"accessToken", r.accessToken},
                             {"expiresAt", iso_time(r.accessExpiresAt)},
                             {"refreshToken", r.refreshToken},
                             // The token sent is spent: clients keep this one for next time.
                             {"refreshTokenRotated", true}});
           }));

  srv.Post("/api/auth/logout", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             // Takes the refresh token from the body, unlike logout-all, which finds the account
             // through the access token.
             accounts.logout(Fields(body).text("refreshToken"));
             send_data(res, nullptr, "Sessão encerrada");
           }));

  // Ends every session of the account, this one included.
  srv.Post("/api/auth/logout-all",
           authenticated(accounts, [&](UserId user, const httplib::Request&, httplib::Response& res) {
             accounts.logout_everywhere(user);
             send_data(res, nullptr, "Todas as sessões foram encerradas");
           }));

  srv.Post("/api/auth/forgot-password", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             // Nothing this call returns is used: unless it throws, known and unknown e-mails get
             // the same conditional sentence. An answer that differed would reveal who has an
             // account.
             accounts.forgot_password(Fields(body).text("email"), client_address(req));
             send_data(res, nullptr, "Se o e-mail estiver cadastrado, você receberá um código de recuperação.");
           }));

  srv.Post("/api/auth/reset-password", guarded([&](const httplib::Request& req, httplib::Response& res) {
             const auto body = read_object(req);
             Fields f(body);
             // The first three arguments are all texts, so swapping two would still compile; the
             // order is code, new password, e-mail.
             accounts.reset_password(f.text("code"), f.text("newPassword"), f.text("email"), client_address(req));
             const std::string done = "Senha redefinida com sucesso";
             send_data(res, {{"message", done}}, done);
           }));

  // The group captures one non-empty path segment as matches[1]; matches[0] is the whole path.
  srv.Get(R"(/api/auth/validate-reset-token/([^/]+))",
          guarded([&](const httplib::Request& req, httplib::Response& res) {
            // A token that does not hold is a normal answer with valid set to false, not a
            // refusal.
            if (accounts.validate_reset_token(req.matches[1].str(), client_address(req)))
              send_data(res, {{"valid", true}});
            else
              send_data(res, {{"valid", false}, {"message", "Token inválido ou expirado."}});
          }));
}

}  // namespace tarvo::http
