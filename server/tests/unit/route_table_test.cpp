// The route table: which request paths wait for a good token before their body is read, derived
// from the routes themselves, and the refusal of a table where an open route would be gated.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdexcept>
#include <string>

#include "http/respond.hpp"
#include "http/routes.hpp"

namespace tarvo::http {
namespace {

const httplib::Server::Handler kOpen = [](const httplib::Request&, httplib::Response&) {};
// Both handlers do nothing; the SessionHandler type alone tells the table that a route needs a
// session.
const SessionHandler kSession{kOpen};

// The head ends before the first capture group: /api/routes/(\d+) gives /api/routes, so
// /api/routes/3 and /api/routes itself both need a session.
TEST(RouteTable, APathNeedsASessionWhenItLiesUnderASessionRoutesHead) {
  httplib::Server srv;
  RouteTable table(srv);
  table.Post("/api/auth/login", kOpen)
      .Post("/api/auth/logout", kOpen)
      .Get(R"(/api/auth/validate-reset-token/([^/]+))", kOpen)
      .Get("/api/auth/me", kSession)
      .Post("/api/auth/logout-all", kSession)
      .Get("/api/os", kSession)
      .Patch(R"(/api/os/(\d+)/status)", kSession)
      .Put(R"(/api/routes/(\d+))", kSession)
      .Post("/api/system/backups/restore", kSession);
  // Heads match by whole segments: /api/os covers /api/os/import but not /api/osx, and
  // /api/auth/logout-all leaves /api/auth/logout alone. Nor do they reach upwards, so
  // /api/system/backups needs no session although restore below it does.
  const struct {
    const char* path;
    bool session;
  } cases[] = {
      {"/api/os", true},
      {"/api/os/7/status", true},
      {"/api/os/import", true},
      {"/api/osx", false},
      {"/api/routes/3", true},
      {"/api/routes", true},
      {"/api/system/backups/restore", true},
      {"/api/system/backups", false},
      {"/api/auth/me", true},
      {"/api/auth/logout-all", true},
      {"/api/auth/logout", false},
      {"/api/auth/login", false},
      {"/api/auth/validate-reset-token/abc", false},
      {"/api/unknown", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(table.needs_session(c.path), c.session) << c.path;
}

TEST(RouteTable, RefusesAnOpenRouteUnderASessionRouteInEitherOrder) {
  {
    httplib::Server srv;
    RouteTable table(srv);
    table.Get("/api/os", kSession);
    EXPECT_THROW(table.Post("/api/os/public", kOpen), std::logic_error);
  }
  {
    httplib::Server srv;
    RouteTable table(srv);
    // This pattern lies under /api/settings, so the session route added next would gate it; adding
    // a session route must therefore check the open routes already registered.
    table.Post(R"(/api/settings/(\w+))", kOpen);
    EXPECT_THROW(table.Get("/api/settings", kSession), std::logic_error);
  }
  httplib::Server srv;
  RouteTable table(srv);
  table.Get("/api/auth/me", kSession);
  // Sharing the parent /api/auth is no conflict, as /api/auth/login does not lie under
  // /api/auth/me.
  EXPECT_NO_THROW(table.Post("/api/auth/login", kOpen));
}

}  // namespace
}  // namespace tarvo::http
