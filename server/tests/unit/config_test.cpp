/*
 * Checks how command-line arguments and environment variables become the server's configuration,
 * and which values are refused. The tests pass parse_args a list of arguments and a lookup
 * function built from a map, so the real environment plays no part. A value comes from its flag
 * first, then from its variable, then from the default. The result holds either a config or an
 * error message, which is why tests look at the config before reading through it. One test also
 * writes a short-lived key file.
 */
#include "app/config.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tarvo {
namespace {

// The map is captured by value, so the lookup stays usable after the argument is gone. An unlisted
// name gives nullopt, which keeps an unset variable apart from one set to an empty string.
EnvLookup env(std::map<std::string, std::string> vars) {
  return [vars](const std::string& k) -> std::optional<std::string> {
    auto it = vars.find(k);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Config, DefaultsLiveInTheUsersDataFolder) {
  auto p = parse_args({}, env({{"HOME", "/home/ana"}}));
  ASSERT_TRUE(p.config) << p.error;
  EXPECT_EQ(p.config->listenHost, "127.0.0.1");
  EXPECT_EQ(p.config->listenPort, 8787);
  EXPECT_EQ(p.config->database, "sqlite:/home/ana/.local/share/com.tarvo.desktop/tarvo.db");
  EXPECT_EQ(p.config->outboxDir, "/home/ana/.local/share/com.tarvo.desktop/outbox");
  EXPECT_EQ(p.config->publicUrl, "");  // taken from the bound address
  EXPECT_EQ(default_public_url("127.0.0.1", 8787), "http://127.0.0.1:8787");
  // XDG_DATA_HOME replaces the whole $HOME/.local/share part, even when HOME is set too.
  auto x = parse_args({}, env({{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}}));
  EXPECT_EQ(x.config->database, "sqlite:/data/com.tarvo.desktop/tarvo.db");
}

// Covers both spellings, "--flag value" and "--flag=value". Where flag and variable are both given
// the flag wins, as with a token lifetime of 5 over 60; variables without a matching flag, such as
// the reset lifetime of 120, still apply.
TEST(Config, FlagsOverTheEnvironment) {
  auto p = parse_args(
      {"--listen", "0.0.0.0:9000", "--database=postgresql://u:p@db/tarvo", "--ui", "/srv/ui", "--access-token-ttl", "5",
       "--allow-origin", "https://a.example", "--allow-origin", "https://b.example"},
      env({{"TARVO_LISTEN", "127.0.0.1:1"},
           {"TARVO_ACCESS_TOKEN_TTL", "60"},
           {"TARVO_ALLOW_ORIGINS", "https://env.example"},
           {"TARVO_RESET_TTL", "120"},
           {"TARVO_SMTP_PASSWORD", "pw"}}));
  ASSERT_TRUE(p.config) << p.error;
  const auto& c = *p.config;
  EXPECT_EQ(c.listenHost, "0.0.0.0");
  EXPECT_EQ(c.listenPort, 9000);
  EXPECT_EQ(c.database, "postgresql://u:p@db/tarvo");
  EXPECT_EQ(c.uiDir, "/srv/ui");
  EXPECT_EQ(c.accessTokenTtl, 5);
  EXPECT_EQ(c.resetTtl, 120);
  EXPECT_EQ(c.smtp.password, "pw");
  // Repeating the flag adds to the list in the order given, but the flags as a group replace the
  // variable's list: the origin from the environment is gone.
  EXPECT_EQ(c.allowedOrigins, (std::vector<std::string>{"https://a.example", "https://b.example"}));
  EXPECT_EQ(default_public_url(c.listenHost, 9000), "http://127.0.0.1:9000");  // a wildcard is reached on loopback
  // An IPv6 host needs brackets, or its colons would run into the one before the port. The port is
  // written even when it is HTTP's default.
  EXPECT_EQ(default_public_url("::1", 80), "http://[::1]:80");
  // The closing slash of the public address is dropped, as it is for the routing and geocoder
  // addresses.
  EXPECT_EQ(parse_args({"--public-url", "https://tarvo.example.com/"}, env({})).config->publicUrl,
            "https://tarvo.example.com");

  // One variable holds several origins separated by commas, where the command line repeats the
  // flag.
  auto e = parse_args({}, env({{"TARVO_ALLOW_ORIGINS", "https://a.example,https://b.example"}}));
  EXPECT_EQ(e.config->allowedOrigins.size(), 2u);
}

TEST(Config, RefusesBadValuesWithAMessage) {
  // Among the refusals: a listen value without a host, a port above 65535, sqlite without a path,
  // a zero lifetime, and an origin with a closing slash, since an origin is just scheme, host and
  // port. The last flag of a line must still have its value. Naming openrouteservice fails here
  // because no key comes with it.
  const std::vector<std::vector<std::string>> bad = {{"--listen", "8787"},
                                                     {"--listen", "host:99999"},
                                                     {"--database", "mysql://x"},
                                                     {"--database", "sqlite:"},
                                                     {"--access-token-ttl", "0"},
                                                     {"--access-token-ttl", "ten"},
                                                     {"--smtp-url", "http://x"},
                                                     {"--allow-origin", "example.com"},
                                                     {"--allow-origin", "https://a.example/"},
                                                     {"--threads", "1"},
                                                     {"--no-such-flag"},
                                                     {"--listen"},
                                                     {"--smtp-password-file", "/nonexistent/tarvo"},
                                                     {"--utc-offset", "-3"},
                                                     {"--utc-offset", "+15:00"},
                                                     {"--routing-url", "osrm:5000"},
                                                     {"--routing-timeout", "10"},
                                                     {"--maps-url", "maps.example"},
                                                     {"--parent-pid", "0"},
                                                     {"--parent-pid", "-5"},
                                                     {"--parent-pid", "12ab"},
                                                     {"--geocoder", "google"},
                                                     {"--geocoder", "openrouteservice"},
                                                     {"--geocoder-url", "nominatim.example"},
                                                     {"--geocoder-key-file", "/nonexistent/tarvo"},
                                                     {"--geocoder-interval", "-1"},
                                                     {"--geocoder-timeout", "10"}};
  // The environment is empty, so a refusal can come from the arguments alone. Both halves of the
  // result are checked: no config, and a message to show.
  for (const auto& args : bad) {
    auto p = parse_args(args, env({}));
    EXPECT_FALSE(p.config) << args[0];
    EXPECT_FALSE(p.error.empty()) << args[0];
  }
}

TEST(Config, DeadlinesCountInTheOfficesTimeZone) {
  EXPECT_EQ(parse_args({}, env({})).config->utcOffsetMinutes, -180);  // Brasília
  EXPECT_EQ(parse_args({"--utc-offset", "-04:00"}, env({})).config->utcOffsetMinutes, -240);
  // Zero is a real offset and must not be taken for "not set", which would give -180.
  EXPECT_EQ(parse_args({}, env({{"TARVO_UTC_OFFSET", "+00:00"}})).config->utcOffsetMinutes, 0);
}

TEST(Config, RoutingEngineAndMapsLink) {
  const auto d = parse_args({}, env({})).config;
  EXPECT_EQ(d->routingUrl, "");
  EXPECT_EQ(d->routingTimeoutMs, 4000);
  EXPECT_EQ(d->mapsUrl, "https://www.google.com/maps/dir/?api=1");
  const auto c = parse_args({"--routing-url", "http://127.0.0.1:5000/osrm/", "--routing-timeout", "800", "--maps-url",
                             "https://maps.example/dir"},
                            env({}))
                     .config;
  // The closing slash is cut while the path before it stays.
  EXPECT_EQ(c->routingUrl, "http://127.0.0.1:5000/osrm");
  EXPECT_EQ(c->routingTimeoutMs, 800);
  EXPECT_EQ(c->mapsUrl, "https://maps.example/dir");
  EXPECT_EQ(parse_args({}, env({{"TARVO_ROUTING_URL", "http://osrm:5000"}})).config->routingUrl, "http://osrm:5000");
}

// No key is needed for the default provider. Giving a key file without naming a provider switches
// to openrouteservice, and an interval of 0 is accepted although -1 is refused.
TEST(Config, GeocoderNeedsNoKeyAndTakesOpenrouteserviceWithOne) {
  const auto d = parse_args({}, env({})).config;
  EXPECT_EQ(d->geocoder.provider, "nominatim");
  EXPECT_EQ(d->geocoder.baseUrl, "");  // the provider's public address
  EXPECT_EQ(d->geocoder.interval.count(), 1000);
  EXPECT_EQ(d->geocoder.apiKey, "");

  const auto key = std::filesystem::temp_directory_path() / "tarvo-config-test-geokey";
  // The temporary stream closes at the end of this statement, so the key is on disk before
  // parse_args reads it. The line end written here must not become part of the key.
  std::ofstream(key) << "secret-key\n";
  const auto c = parse_args({"--geocoder-key-file", key.string(), "--geocoder-url", "http://127.0.0.1:9/ors/",
                             "--geocoder-interval", "0"},
                            env({}))
                     .config;
  // Removed before the assertions, so that a failing one leaves no key file behind; parse_args has
  // already read it.
  std::filesystem::remove(key);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->geocoder.provider, "openrouteservice");
  EXPECT_EQ(c->geocoder.apiKey, "secret-key");
  EXPECT_EQ(c->geocoder.baseUrl, "http://127.0.0.1:9/ors");
  EXPECT_EQ(c->geocoder.interval.count(), 0);
  EXPECT_EQ(parse_args({}, env({{"TARVO_GEOCODER", "none"}})).config->geocoder.provider, "none");
}

TEST(Config, HelpNamesEveryFlag) {
  auto p = parse_args({"--help"}, env({}));
  EXPECT_TRUE(p.help);
  const auto h = help_text();
  // This list is kept by hand: a new flag is checked against the help only once it is added here.
  for (const char* flag :
       {"--listen", "--database", "--ui", "--token-secret-file", "--access-token-ttl", "--smtp-url", "--outbox",
        "--allow-origin", "--utc-offset", "--routing-url", "--maps-url", "--parent-pid", "TARVO_DATABASE"})
    EXPECT_NE(h.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace tarvo
